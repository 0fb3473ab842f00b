#include <LiveTraffic/TARNTextTable.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct Entry {
    QString text;
    std::string utf8;
    int32_t number = 0;
};

// Entries sit in blocks that are never moved or freed, so that a reader needs no lock: a
// block's address is published after its entries are written.
constexpr uint32_t kBlockBits = 10;
constexpr uint32_t kBlockSize = 1u << kBlockBits;
constexpr uint32_t kBlocks = 1u << 14; // room for 16 million texts

struct Table {
    std::mutex mutex;
    std::unordered_map<std::string, TARNTextTable::Id> ids;
    std::array<std::atomic<Entry*>, kBlocks> blocks {};
    TARNTextTable::Id next = 1;

    Table()
    {
        // Number 0, the null text, reads as a null QString and an empty view.
        blocks[0].store(new Entry[kBlockSize], std::memory_order_release);
    }
};

Table& table()
{
    // Lives as long as the process: markers of static owners may read it while they go.
    static auto* made = new Table;
    return *made;
}

const Entry& entry(TARNTextTable::Id id)
{
    const Entry* block = table().blocks[id >> kBlockBits].load(std::memory_order_acquire);
    return block[id & (kBlockSize - 1)];
}

} // namespace

TARNTextTable::Id TARNTextTable::intern(std::string_view utf8)
{
    if (!utf8.data())
        return kNull;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    const std::string key(utf8);
    auto found = t.ids.find(key);
    if (found != t.ids.end())
        return found->second;
    // A table holding 16 million distinct texts keeps any further one as the null text.
    if (t.next >= kBlockSize * kBlocks)
        return kNull;
    const Id id = t.next++;
    Entry* block = t.blocks[id >> kBlockBits].load(std::memory_order_relaxed);
    if (!block) {
        block = new Entry[kBlockSize];
        t.blocks[id >> kBlockBits].store(block, std::memory_order_release);
    }
    Entry& made = block[id & (kBlockSize - 1)];
    made.utf8 = key;
    made.text = utf8.empty() ? QStringLiteral("") : QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
    made.number = int32_t(made.text.toInt());
    t.ids.emplace(key, id);
    return id;
}

TARNTextTable::Id TARNTextTable::intern(const QString& text)
{
    if (text.isNull())
        return kNull;
    const QByteArray utf8 = text.toUtf8();
    return intern(std::string_view(utf8.constData(), size_t(utf8.size())));
}

const QString& TARNTextTable::text(Id id)
{
    return entry(id).text;
}

int32_t TARNTextTable::number(Id id)
{
    return entry(id).number;
}

std::string_view TARNTextTable::utf8(Id id)
{
    if (id == kNull)
        return {};
    return entry(id).utf8;
}

bool TARNTextTable::equals(Id id, std::string_view utf8)
{
    if (!utf8.data() || id == kNull)
        return !utf8.data() && id == kNull;
    const std::string& own = entry(id).utf8;
    return own.size() == utf8.size() && own.compare(0, own.size(), utf8.data(), utf8.size()) == 0;
}
