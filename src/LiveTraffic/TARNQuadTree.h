#pragma once

// The spatial index of the marker collection: a region quad tree over boxes in map points.
// Point mode (live traffic) keeps zero-sized boxes in leaves only. Extent mode (playback)
// keeps each box in the deepest node whose quarter holds it wholly, and a query also asks
// that the marker's current map point lie in the query box.
//
// The tree never owns its payloads; the marker collection keeps them alive. Nodes and items
// come from a pool owned by the tree header, so freeing a tree is one release of its pool.

#include <LiveTraffic/TARNAnnotation.h>

#include <cstdint>
#include <memory>
#include <vector>

// A box in map points: north-west corner, width, height. Edges are closed intervals.
struct QuadTreeBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct QuadTreeNode;

// 48 bytes, one per indexed marker. The node holding an item is found again from its box (an
// item rests where descending from the root by its box leads), so the item does not keep it.
struct QuadTreeItem {
    QuadTreeBox box;
    TARNAnnotation* payload = nullptr;
    QuadTreeItem* next = nullptr;
};

struct QuadTreeNode {
    QuadTreeBox box;
    // All null (a leaf) or all set: 0 north-west, 1 north-east, 2 south-west, 3 south-east.
    QuadTreeNode* children[4] = { nullptr, nullptr, nullptr, nullptr };
    QuadTreeItem* items = nullptr; // newest first
    uint32_t depth = 0;
    uint32_t count = 0;
};

struct QuadTreePool;

struct _TARNQuadTree {
    uint32_t maxDepth = 16;
    uint32_t capacity = 32;
    int32_t extentMode = 0;
    QuadTreeNode* root = nullptr;
    std::unique_ptr<QuadTreePool> pool;

    _TARNQuadTree();
    ~_TARNQuadTree();
};

using QuadTreeCallback = void (*)(TARNAnnotation* payload, void* context);
using QuadTreeItemCallback = void (*)(const QuadTreeItem* item, void* context);

// Null when memory cannot be had.
[[nodiscard]] _TARNQuadTree* quadTreeCreate(
    const QuadTreeBox& box, bool extentMode, uint32_t maxDepth, uint32_t capacity);
[[nodiscard]] QuadTreeNode* quadTreeNodeCreate(_TARNQuadTree* tree, const QuadTreeBox& box, uint32_t depth);
// The item stored, or null when the insertion was abandoned. An item keeps its address while
// it stays in the tree (splits move it between lists), so a caller may hold on to it.
QuadTreeItem* quadTreeInsert(_TARNQuadTree* tree, const QuadTreeBox& box, TARNAnnotation* payload);
// The node must be the root or lie on the box's way down from it.
QuadTreeItem* quadTreeNodeInsert(
    _TARNQuadTree* tree, QuadTreeNode* node, const QuadTreeBox& box, TARNAnnotation* payload);
// The node an item with this box is linked into, as an insertion goes down from the root; null
// when a point-mode descent finds the point outside a node.
[[nodiscard]] QuadTreeNode* quadTreeNodeForBox(const _TARNQuadTree* tree, const QuadTreeBox& box);
// The node whose list holds an item of the tree.
[[nodiscard]] inline QuadTreeNode* quadTreeNodeOfItem(const _TARNQuadTree* tree, const QuadTreeItem* item)
{
    return quadTreeNodeForBox(tree, item->box);
}
// Takes an item out of the tree and frees it. Nodes left empty stay.
void quadTreeRemoveItem(_TARNQuadTree* tree, QuadTreeItem* item);
// Gives an item a new box. An item whose new box leads to the node that holds it keeps its
// place; any other is inserted again from the root. Returns the item, or null when the point
// lies outside the tree (the item is then freed).
QuadTreeItem* quadTreeMoveItem(_TARNQuadTree* tree, QuadTreeItem* item, const QuadTreeBox& box);
// Returns the number of matches; a null callback only counts.
uint32_t quadTreeQuery(const _TARNQuadTree* tree, const QuadTreeBox& query, QuadTreeCallback callback, void* context);
// The same, handing the matching items themselves to the callback.
uint32_t quadTreeQueryItems(
    const _TARNQuadTree* tree, const QuadTreeBox& query, QuadTreeItemCallback callback, void* context);
uint32_t quadTreeNodeQuery(const _TARNQuadTree* tree, const QuadTreeNode* node, const QuadTreeBox& query,
    QuadTreeCallback callback, void* context);
// The child whose quarter wholly holds the box, or null.
[[nodiscard]] QuadTreeNode* quadTreeNodeChildContainingBox(const QuadTreeNode* node, const QuadTreeBox& box);
// Nodes in use, leaves and inner nodes.
[[nodiscard]] size_t quadTreeNodeCount(const _TARNQuadTree* tree);
// Frees every node and item and the header; payloads are untouched. Null is allowed.
void quadTreeFree(_TARNQuadTree* tree);
// Returns a node (with its children and items) to its tree's pool.
void quadTreeNodeFree(_TARNQuadTree* tree, QuadTreeNode* node);

// Frees a tree when it goes out of scope.
struct QuadTreeDeleter {
    void operator()(_TARNQuadTree* tree) const { quadTreeFree(tree); }
};
using QuadTreePtr = std::unique_ptr<_TARNQuadTree, QuadTreeDeleter>;

namespace quadTreeDetail {

[[nodiscard]] inline bool pointInBox(double x, double y, const QuadTreeBox& q)
{
    return q.x <= x && x <= q.x + q.width && q.y <= y && y <= q.y + q.height;
}

[[nodiscard]] inline bool boxesMeet(const QuadTreeBox& a, const QuadTreeBox& q)
{
    return a.x <= q.x + q.width && q.y <= a.y + a.height && a.y <= q.y + q.height && q.x <= a.x + a.width;
}

// The matches under a node: found(item) for each, in the order the queries have always visited
// them (children first, then the node's own list). Returns their number.
template <typename Found>
uint32_t queryNode(const _TARNQuadTree* tree, const QuadTreeNode* node, const QuadTreeBox& query, Found& found)
{
    uint32_t count = 0;
    if (node->children[0]) {
        for (const QuadTreeNode* child : node->children) {
            const QuadTreeBox& c = child->box;
            if (c.x + c.width >= query.x && c.y <= query.y + query.height && c.x <= query.x + query.width
                && c.y + c.height >= query.y)
                count += queryNode(tree, child, query, found);
        }
    }
    for (const QuadTreeItem* item = node->items; item; item = item->next) {
        bool matches;
        if (tree->extentMode) {
            matches = boxesMeet(item->box, query);
            if (matches) {
                const sv::MapPoint current = item->payload ? item->payload->mapPoint() : sv::MapPoint {};
                matches = pointInBox(current.x, current.y, query);
            }
        } else {
            matches = pointInBox(item->box.x, item->box.y, query);
        }
        if (matches) {
            ++count;
            found(item);
        }
    }
    return count;
}

} // namespace quadTreeDetail

struct QuadTreeBulkEntry;

// A tree as an object over the functions above. It owns its tree, or none (made without one,
// or when memory could not be had: it then holds nothing and its queries find nothing). A
// query takes any callable and calls it in place for each match, with no context pointer.
class QuadTree {
public:
    QuadTree() = default;
    QuadTree(const QuadTreeBox& box, bool extentMode, uint32_t maxDepth, uint32_t capacity)
        : m_tree(quadTreeCreate(box, extentMode, maxDepth, capacity))
    {
    }

    [[nodiscard]] explicit operator bool() const { return m_tree != nullptr; }
    [[nodiscard]] bool extentMode() const { return m_tree && m_tree->extentMode; }
    // The functions' own tree, for what the class does not offer.
    [[nodiscard]] _TARNQuadTree* get() const { return m_tree.get(); }

    // As quadTreeInsert, quadTreeMoveItem and quadTreeRemoveItem; the tree must exist.
    QuadTreeItem* insert(const QuadTreeBox& box, TARNAnnotation* payload)
    {
        return quadTreeInsert(m_tree.get(), box, payload);
    }
    QuadTreeItem* moveItem(QuadTreeItem* item, const QuadTreeBox& box)
    {
        return quadTreeMoveItem(m_tree.get(), item, box);
    }
    void removeItem(QuadTreeItem* item) { quadTreeRemoveItem(m_tree.get(), item); }
    // As quadTreeBulkInsert (TARNQuadTreeBulk.h).
    void bulkInsert(QuadTreeBulkEntry* begin, QuadTreeBulkEntry* end);

    [[nodiscard]] size_t nodeCount() const { return quadTreeNodeCount(m_tree.get()); }

    // found(TARNAnnotation* payload) for each match; returns the number of matches.
    template <typename Found> uint32_t query(const QuadTreeBox& box, Found&& found) const
    {
        auto visit = [&found](const QuadTreeItem* item) { found(item->payload); };
        return queryFromRoot(box, visit);
    }
    // found(const QuadTreeItem* item) for each match; returns the number of matches.
    template <typename Found> uint32_t queryItems(const QuadTreeBox& box, Found&& found) const
    {
        return queryFromRoot(box, found);
    }
    [[nodiscard]] uint32_t count(const QuadTreeBox& box) const
    {
        return query(box, [](TARNAnnotation*) {});
    }

    void swap(QuadTree& other) noexcept { m_tree.swap(other.m_tree); }
    // Frees the tree, if any.
    void reset() { m_tree.reset(); }

private:
    template <typename Visit> uint32_t queryFromRoot(const QuadTreeBox& box, Visit& visit) const
    {
        if (!m_tree || !m_tree->root)
            return 0;
        return quadTreeDetail::queryNode(m_tree.get(), m_tree->root, box, visit);
    }

    QuadTreePtr m_tree;
};
