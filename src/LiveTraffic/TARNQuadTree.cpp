#include <LiveTraffic/TARNQuadTree.h>
#include <LiveTraffic/TARNQuadTreeBulk.h>

#include <LiveTraffic/TARNAnnotation.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <new>

// Nodes and items are carved out of large blocks: a rebuild of 25,000 markers then costs a
// handful of allocations instead of one per item, and freeing the tree frees the blocks.
struct QuadTreePool {
    // Blocks stay below the allocator's default mapping threshold, so that a rebuild reuses
    // heap memory instead of mapping (and faulting in) fresh pages every time.
    static constexpr size_t kBlockItems = 2048;
    static constexpr size_t kBlockNodes = 512;

    std::vector<std::unique_ptr<QuadTreeItem[]>> itemBlocks;
    std::vector<std::unique_ptr<QuadTreeNode[]>> nodeBlocks;
    size_t itemsUsedInBlock = kBlockItems;
    size_t nodesUsedInBlock = kBlockNodes;
    QuadTreeItem* freeItems = nullptr;
    QuadTreeNode* freeNodes = nullptr; // linked through children[0]
    size_t liveNodes = 0;

    QuadTreeItem* newItem()
    {
        if (freeItems) {
            QuadTreeItem* item = freeItems;
            freeItems = item->next;
            *item = QuadTreeItem {};
            return item;
        }
        if (itemsUsedInBlock == kBlockItems) {
            std::unique_ptr<QuadTreeItem[]> block(new (std::nothrow) QuadTreeItem[kBlockItems]);
            if (!block)
                return nullptr;
            itemBlocks.push_back(std::move(block));
            itemsUsedInBlock = 0;
        }
        return &itemBlocks.back()[itemsUsedInBlock++];
    }

    void releaseItem(QuadTreeItem* item)
    {
        item->next = freeItems;
        freeItems = item;
    }

    QuadTreeNode* newNode()
    {
        ++liveNodes;
        if (freeNodes) {
            QuadTreeNode* node = freeNodes;
            freeNodes = node->children[0];
            *node = QuadTreeNode {};
            return node;
        }
        if (nodesUsedInBlock == kBlockNodes) {
            std::unique_ptr<QuadTreeNode[]> block(new (std::nothrow) QuadTreeNode[kBlockNodes]);
            if (!block) {
                --liveNodes;
                return nullptr;
            }
            nodeBlocks.push_back(std::move(block));
            nodesUsedInBlock = 0;
        }
        return &nodeBlocks.back()[nodesUsedInBlock++];
    }

    void releaseNode(QuadTreeNode* node)
    {
        --liveNodes;
        *node = QuadTreeNode {};
        node->children[0] = freeNodes;
        freeNodes = node;
    }
};

_TARNQuadTree::_TARNQuadTree() = default;
_TARNQuadTree::~_TARNQuadTree() = default;

namespace {

double centreX(const QuadTreeBox& box)
{
    return box.x + box.width * 0.5;
}
double centreY(const QuadTreeBox& box)
{
    return box.y + box.height * 0.5;
}

using quadTreeDetail::boxesMeet;
using quadTreeDetail::pointInBox;

// Splits a node into four quarters. False when a quarter cannot be had; the node then
// stays a leaf, which a node at any depth may be.
bool splitNode(_TARNQuadTree* tree, QuadTreeNode* node)
{
    QuadTreeNode* made[4] = {};
    const double halfWidth = node->box.width * 0.5;
    const double halfHeight = node->box.height * 0.5;
    for (int i = 0; i < 4; ++i) {
        const QuadTreeBox quarter { node->box.x + ((i & 1) ? halfWidth : 0), node->box.y + ((i >= 2) ? halfHeight : 0),
            halfWidth, halfHeight };
        made[i] = quadTreeNodeCreate(tree, quarter, node->depth + 1);
        if (!made[i]) {
            for (int j = 0; j < i; ++j)
                tree->pool->releaseNode(made[j]);
            return false;
        }
    }
    for (int i = 0; i < 4; ++i)
        node->children[i] = made[i];
    return true;
}

} // namespace

_TARNQuadTree* quadTreeCreate(const QuadTreeBox& box, bool extentMode, uint32_t maxDepth, uint32_t capacity)
{
    auto* tree = new (std::nothrow) _TARNQuadTree;
    if (!tree)
        return nullptr;
    tree->pool.reset(new (std::nothrow) QuadTreePool);
    if (!tree->pool) {
        delete tree;
        return nullptr;
    }
    tree->extentMode = extentMode ? 1 : 0;
    tree->maxDepth = maxDepth;
    tree->capacity = capacity;
    tree->root = quadTreeNodeCreate(tree, box, 0);
    if (!tree->root) {
        delete tree;
        return nullptr;
    }
    return tree;
}

QuadTreeNode* quadTreeNodeCreate(_TARNQuadTree* tree, const QuadTreeBox& box, uint32_t depth)
{
    QuadTreeNode* node = tree->pool->newNode();
    if (!node)
        return nullptr;
    node->box = box;
    node->depth = depth;
    return node;
}

QuadTreeNode* quadTreeNodeChildContainingBox(const QuadTreeNode* node, const QuadTreeBox& box)
{
    if (!node->children[0])
        return nullptr;
    const double cx = centreX(node->box);
    const double cy = centreY(node->box);
    int column;
    if (box.x + box.width < cx)
        column = 0;
    else if (box.x >= cx)
        column = 1;
    else
        return nullptr;
    int row;
    if (box.y + box.height < cy)
        row = 0;
    else if (box.y >= cy)
        row = 1;
    else
        return nullptr;
    return node->children[row * 2 + column];
}

QuadTreeItem* quadTreeInsert(_TARNQuadTree* tree, const QuadTreeBox& box, TARNAnnotation* payload)
{
    if (!tree || !tree->root)
        return nullptr;
    return quadTreeNodeInsert(tree, tree->root, box, payload);
}

namespace {

// Links an item (box and payload set) into the subtree of a node, splitting where the
// capacity is passed. Items only ever move between lists, so their addresses stay valid.
// False, with the item untouched, when a point-mode descent finds it outside a node.
// Goes down from a node to where a box belongs: the leaf a point falls in, or, with extents, the
// deepest node whose child cannot hold the whole box. Null when a point lies outside a node on the way.
QuadTreeNode* descendForBox(const _TARNQuadTree* tree, QuadTreeNode* node, const QuadTreeBox& box)
{
    while (node->children[0]) {
        if (tree->extentMode) {
            QuadTreeNode* child = quadTreeNodeChildContainingBox(node, box);
            if (!child)
                break;
            node = child;
        } else {
            const QuadTreeBox& b = node->box;
            if (box.x < b.x || box.y > b.y + b.height || box.y < b.y || box.x > b.x + b.width)
                return nullptr;
            node = node->children[2 * (box.y > centreY(b) ? 1 : 0) + (box.x > centreX(b) ? 1 : 0)];
        }
    }
    return node;
}

bool linkItem(_TARNQuadTree* tree, QuadTreeNode* node, QuadTreeItem* item)
{
    node = descendForBox(tree, node, item->box);
    if (!node)
        return false;

    item->next = node->items;
    node->items = item;
    ++node->count;

    if (node->depth >= tree->maxDepth || node->count <= tree->capacity)
        return true;
    if (!node->children[0] && !splitNode(tree, node))
        return true;

    if (!tree->extentMode) {
        QuadTreeItem* detached = node->items;
        node->items = nullptr;
        node->count = 0;
        while (detached) {
            QuadTreeItem* next = detached->next;
            if (!linkItem(tree, node, detached))
                tree->pool->releaseItem(detached);
            detached = next;
        }
        return true;
    }

    QuadTreeItem** link = &node->items;
    while (*link) {
        QuadTreeItem* current = *link;
        QuadTreeNode* child = quadTreeNodeChildContainingBox(node, current->box);
        if (!child) {
            link = &current->next;
            continue;
        }
        *link = current->next;
        --node->count;
        linkItem(tree, child, current);
    }
    if (node->count == 0)
        node->items = nullptr;
    return true;
}

void unlinkItem(QuadTreeNode* node, QuadTreeItem* item)
{
    for (QuadTreeItem** link = &node->items; *link; link = &(*link)->next) {
        if (*link == item) {
            *link = item->next;
            --node->count;
            break;
        }
    }
    item->next = nullptr;
}

} // namespace

QuadTreeNode* quadTreeNodeForBox(const _TARNQuadTree* tree, const QuadTreeBox& box)
{
    // An item is linked where this descent stops, and splits only ever move it further along it.
    return tree->root ? descendForBox(tree, tree->root, box) : nullptr;
}

QuadTreeItem* quadTreeNodeInsert(
    _TARNQuadTree* tree, QuadTreeNode* node, const QuadTreeBox& box, TARNAnnotation* payload)
{
    QuadTreeItem* item = tree->pool->newItem();
    if (!item)
        return nullptr;
    item->box = box;
    item->payload = payload;
    if (linkItem(tree, node, item))
        return item;
    tree->pool->releaseItem(item);
    return nullptr;
}

void quadTreeRemoveItem(_TARNQuadTree* tree, QuadTreeItem* item)
{
    unlinkItem(quadTreeNodeOfItem(tree, item), item);
    tree->pool->releaseItem(item);
}

QuadTreeItem* quadTreeMoveItem(_TARNQuadTree* tree, QuadTreeItem* item, const QuadTreeBox& box)
{
    // An item whose new box leads to the node that holds it stays in its list.
    QuadTreeNode* node = quadTreeNodeOfItem(tree, item);
    if (node == quadTreeNodeForBox(tree, box)) {
        item->box = box;
        return item;
    }
    unlinkItem(node, item);
    item->box = box;
    if (linkItem(tree, tree->root, item))
        return item;
    tree->pool->releaseItem(item);
    return nullptr;
}

uint32_t quadTreeQuery(const _TARNQuadTree* tree, const QuadTreeBox& query, QuadTreeCallback callback, void* context)
{
    if (!tree || !tree->root)
        return 0;
    return quadTreeNodeQuery(tree, tree->root, query, callback, context);
}

uint32_t quadTreeQueryItems(
    const _TARNQuadTree* tree, const QuadTreeBox& query, QuadTreeItemCallback callback, void* context)
{
    if (!tree || !tree->root)
        return 0;
    auto found = [&](const QuadTreeItem* item) {
        if (callback)
            callback(item, context);
    };
    return quadTreeDetail::queryNode(tree, tree->root, query, found);
}

uint32_t quadTreeNodeQuery(const _TARNQuadTree* tree, const QuadTreeNode* node, const QuadTreeBox& query,
    QuadTreeCallback callback, void* context)
{
    auto found = [&](const QuadTreeItem* item) {
        if (callback)
            callback(item->payload, context);
    };
    return quadTreeDetail::queryNode(tree, node, query, found);
}

void QuadTree::bulkInsert(QuadTreeBulkEntry* begin, QuadTreeBulkEntry* end)
{
    quadTreeBulkInsert(m_tree.get(), begin, end);
}

void quadTreeNodeFree(_TARNQuadTree* tree, QuadTreeNode* node)
{
    if (!node)
        return;
    if (node->children[0]) {
        for (QuadTreeNode* child : node->children)
            quadTreeNodeFree(tree, child);
    }
    for (QuadTreeItem* item = node->items; item;) {
        QuadTreeItem* next = item->next;
        tree->pool->releaseItem(item);
        item = next;
    }
    tree->pool->releaseNode(node);
}

namespace {

// Makes an entry's item and puts it at the head of a leaf's list; the entry's item stays null
// when memory runs out.
void linkNewItem(_TARNQuadTree* tree, QuadTreeNode* node, QuadTreeBulkEntry& entry)
{
    QuadTreeItem* item = tree->pool->newItem();
    entry.item = item;
    if (!item)
        return;
    item->box = entry.box;
    item->payload = entry.payload;
    item->next = node->items;
    node->items = item;
    ++node->count;
}

// Whether a node that this many entries reach splits, as a single insertion splits a leaf.
bool splitsWith(_TARNQuadTree* tree, QuadTreeNode* node, size_t count)
{
    return node->depth < tree->maxDepth && count > tree->capacity && splitNode(tree, node);
}

// The entries of a node lie at [begin, end); `other` is as long and lies at the same place of
// the second buffer. Each level sorts the entries into the other buffer once and the children
// carry on from there, so that no level copies them back; `inOriginal` says whether [begin,
// end) lies in the caller's array, where every entry (with its item) must be in the end.
void partitionInsert(_TARNQuadTree* tree, QuadTreeNode* node, QuadTreeBulkEntry* begin, QuadTreeBulkEntry* end,
    QuadTreeBulkEntry* other, bool inOriginal, std::vector<int8_t>& quarters)
{
    const auto count = size_t(end - begin);
    if (!splitsWith(tree, node, count)) {
        for (QuadTreeBulkEntry* entry = begin; entry != end; ++entry)
            linkNewItem(tree, node, *entry);
        if (!inOriginal)
            std::copy(begin, end, other);
        return;
    }
    // Into the quarters, by the rule a single insertion descends by.
    const QuadTreeBox& b = node->box;
    const double cx = centreX(b);
    const double cy = centreY(b);
    size_t sizes[4] = { 0, 0, 0, 0 };
    if (quarters.size() < count)
        quarters.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const QuadTreeBox& box = begin[i].box;
        int8_t quarter = -1;
        if (!(box.x < b.x || box.y > b.y + b.height || box.y < b.y || box.x > b.x + b.width))
            quarter = int8_t(2 * (box.y > cy ? 1 : 0) + (box.x > cx ? 1 : 0));
        quarters[i] = quarter;
        if (quarter < 0)
            begin[i].item = nullptr;
        else
            ++sizes[quarter];
    }
    const size_t starts[4] = { 0, sizes[0], sizes[0] + sizes[1], sizes[0] + sizes[1] + sizes[2] };
    const size_t kept = starts[3] + sizes[3];
    size_t dropped = kept;
    size_t next[4] = { starts[0], starts[1], starts[2], starts[3] };
    for (size_t i = 0; i < count; ++i) {
        const int8_t quarter = quarters[i];
        other[quarter < 0 ? dropped++ : next[quarter]++] = begin[i];
    }
    // Dropped entries end here: they belong in the caller's array too.
    if (inOriginal)
        std::copy(other + kept, other + count, begin + kept);
    for (int i = 0; i < 4; ++i) {
        partitionInsert(tree, node->children[i], other + starts[i], other + starts[i] + sizes[i], begin + starts[i],
            !inOriginal, quarters);
    }
}

// The cell keys below have 16 levels of quarters.
constexpr uint32_t kKeyLevels = 16;

bool isPowerOfTwo(double length)
{
    int exponent = 0;
    // Far from the ends of the double range, so that halving it 17 times stays exact.
    return std::frexp(length, &exponent) == 0.5 && exponent > -900 && exponent < 900;
}

// Whether every node's box and centre are exact binary fractions of a root box at the origin
// whose sides are powers of two, so that a point's cell at the deepest level tells every
// quarter a descent would choose for it.
bool cellKeysFollowDescent(const _TARNQuadTree* tree)
{
    const QuadTreeBox& root = tree->root->box;
    return tree->root->depth == 0 && tree->maxDepth <= kKeyLevels && root.x == 0 && root.y == 0
        && isPowerOfTwo(root.width) && isPowerOfTwo(root.height);
}

// The column (or row) of the deepest-level cell a coordinate inside [0, length] falls in. Cell k
// holds (k, k + 1] cell widths: a point on a centre line belongs to the quarter before it, as a
// descent sends it west or north. A NaN fails every comparison of the descent and so goes
// where 0 goes.
uint32_t cellOf(double coordinate, double cellsPerUnit)
{
    const double scaled = coordinate * cellsPerUnit;
    if (!(scaled > 0))
        return 0;
    const auto below = uint32_t(scaled);
    return double(below) == scaled ? below - 1 : below;
}

// Each bit of a byte moved to every other bit of 16.
constexpr std::array<uint16_t, 256> kSpreadBits = [] {
    std::array<uint16_t, 256> spread {};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        for (uint32_t bit = 0; bit < 8; ++bit)
            spread[byte] |= uint16_t(((byte >> bit) & 1) << (2 * bit));
    }
    return spread;
}();

// Bits 2l+1 and 2l of the key, counted from the top, are the quarter (2 * south + east) a point
// takes at depth l.
uint32_t interleave(uint32_t column, uint32_t row)
{
    const auto spread
        = [](uint32_t v) { return uint32_t(kSpreadBits[v & 0xff]) | uint32_t(kSpreadBits[v >> 8]) << 16; };
    return spread(row) << 1 | spread(column);
}

// Sorts (key << 32 | entry index) values by key, keeping equal keys in the order of their
// indices: an LSD radix sort, a byte at a time, that skips the bytes all keys share.
void sortByKey(std::vector<uint64_t>& values, std::vector<uint64_t>& scratch)
{
    constexpr int kBytes = 4;
    uint32_t counts[kBytes][256] = {};
    for (const uint64_t value : values) {
        for (int b = 0; b < kBytes; ++b)
            ++counts[b][(value >> (32 + 8 * b)) & 0xff];
    }
    scratch.resize(values.size());
    for (int b = 0; b < kBytes; ++b) {
        uint32_t* count = counts[b];
        if (count[(values.front() >> (32 + 8 * b)) & 0xff] == values.size())
            continue;
        uint32_t offset = 0;
        for (int digit = 0; digit < 256; ++digit) {
            const uint32_t here = count[digit];
            count[digit] = offset;
            offset += here;
        }
        for (const uint64_t value : values)
            scratch[count[(value >> (32 + 8 * b)) & 0xff]++] = value;
        values.swap(scratch);
    }
}

// The build below the root: the nodes split by the key-sorted entries, then each leaf's items
// made in the entries' order.
class KeyedBuild {
public:
    KeyedBuild(_TARNQuadTree* tree, QuadTreeBulkEntry* entries, size_t count)
        : m_tree(tree)
        , m_entries(entries)
        , m_leafOfEntry(count, kDropped)
    {
    }

    // Entries outside the root's box are dropped, as the root's split drops them.
    void run()
    {
        takeKeys();
        if (m_values.empty())
            return;
        std::vector<uint64_t> scratch;
        sortByKey(m_values, scratch);
        handDown(m_tree->root, 0, uint32_t(m_values.size()));
        makeItems();
    }

private:
    static constexpr uint32_t kDropped = UINT32_MAX;

    struct Leaf {
        QuadTreeNode* node;
        uint32_t first; // where its entries lie in the sorted order
        uint32_t last;
    };

    void takeKeys()
    {
        const QuadTreeBox& root = m_tree->root->box;
        const double columnsPerUnit = double(1u << kKeyLevels) / root.width;
        const double rowsPerUnit = double(1u << kKeyLevels) / root.height;
        m_values.reserve(m_leafOfEntry.size());
        for (uint32_t i = 0; i < m_leafOfEntry.size(); ++i) {
            const QuadTreeBox& box = m_entries[i].box;
            if (box.x < 0 || box.y > root.height || box.y < 0 || box.x > root.width) {
                m_entries[i].item = nullptr;
                continue;
            }
            const uint32_t key = interleave(cellOf(box.x, columnsPerUnit), cellOf(box.y, rowsPerUnit));
            m_values.push_back(uint64_t(key) << 32 | i);
        }
    }

    // A node that splits hands each child the run of keys with its quarter at the node's depth.
    void handDown(QuadTreeNode* node, uint32_t first, uint32_t last)
    {
        const uint32_t shift = 32 + 2 * (kKeyLevels - 1 - node->depth);
        const uint64_t* values = m_values.data();
        for (uint32_t quarter = 0; quarter < 4; ++quarter) {
            const uint32_t end = quarter == 3
                ? last
                : uint32_t(std::partition_point(values + first, values + last, [&](uint64_t value) {
                      return ((value >> shift) & 3) <= quarter;
                  }) - values);
            place(node->children[quarter], first, end);
            first = end;
        }
    }

    void place(QuadTreeNode* node, uint32_t first, uint32_t last)
    {
        if (splitsWith(m_tree, node, last - first)) {
            handDown(node, first, last);
            return;
        }
        if (first == last)
            return;
        const auto leaf = uint32_t(m_leaves.size());
        m_leaves.push_back({ node, first, last });
        for (uint32_t k = first; k < last; ++k)
            m_leafOfEntry[uint32_t(m_values[k])] = leaf;
    }

    // The leaves' items, leaf after leaf, each leaf's in the entries' order: a counting sort of
    // the entries by leaf.
    void makeItems()
    {
        std::vector<uint32_t> next(m_leaves.size());
        for (size_t leaf = 0; leaf < m_leaves.size(); ++leaf)
            next[leaf] = m_leaves[leaf].first;
        std::vector<uint32_t> order(m_values.size());
        for (uint32_t i = 0; i < m_leafOfEntry.size(); ++i) {
            const uint32_t leaf = m_leafOfEntry[i];
            if (leaf != kDropped)
                order[next[leaf]++] = i;
        }
        // The entries are read in no order of memory: each is fetched a few ahead.
        constexpr uint32_t kAhead = 8;
        const auto count = uint32_t(order.size());
        for (const Leaf& leaf : m_leaves) {
            for (uint32_t k = leaf.first; k < leaf.last; ++k) {
                if (k + kAhead < count)
                    __builtin_prefetch(&m_entries[order[k + kAhead]]);
                linkNewItem(m_tree, leaf.node, m_entries[order[k]]);
            }
        }
    }

    _TARNQuadTree* m_tree;
    QuadTreeBulkEntry* m_entries;
    std::vector<uint32_t> m_leafOfEntry;
    std::vector<uint64_t> m_values; // key << 32 | entry index
    std::vector<Leaf> m_leaves;
};

} // namespace

void quadTreeBulkInsert(_TARNQuadTree* tree, QuadTreeBulkEntry* begin, QuadTreeBulkEntry* end)
{
    if (!tree || !tree->root || begin == end)
        return;
    const auto count = size_t(end - begin);
    if (!cellKeysFollowDescent(tree) || count > UINT32_MAX) {
        std::vector<QuadTreeBulkEntry> other(count);
        std::vector<int8_t> quarters;
        partitionInsert(tree, tree->root, begin, end, other.data(), true, quarters);
        return;
    }
    if (!splitsWith(tree, tree->root, count)) {
        for (QuadTreeBulkEntry* entry = begin; entry != end; ++entry)
            linkNewItem(tree, tree->root, *entry);
        return;
    }
    KeyedBuild(tree, begin, count).run();
}

size_t quadTreeNodeCount(const _TARNQuadTree* tree)
{
    return tree && tree->pool ? tree->pool->liveNodes : 0;
}

void quadTreeFree(_TARNQuadTree* tree)
{
    // The pool owns every node and item; releasing the header releases them all at once.
    delete tree;
}
