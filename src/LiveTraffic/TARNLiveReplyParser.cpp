#include <LiveTraffic/TARNLiveReplyParser.h>

#include <LiveTraffic/LiveTrafficLogging.h>

// The portable kernel lives here, and its readers serve the playback and flight-path replies.
#define SKYVANE_JSON_KERNEL portable
#include <LiveTraffic/TARNLiveReplyKernelBody.h>

namespace {

QString errorText(error_code code)
{
    return QString::fromUtf8(error_message(code));
}

// The fastest kernel this CPU runs, as simdjson's own run-time check finds it.
const TARNLiveReplyKernel& bestKernel()
{
    static const TARNLiveReplyKernel* const best = [] {
        const auto runs = [](const char* name) {
            const simdjson::implementation* implementation = simdjson::get_available_implementations()[name];
            return implementation && implementation->supported_by_runtime_system();
        };
        if (const TARNLiveReplyKernel* kernel = TARNLiveReplyKernels::icelake(); kernel && runs("icelake"))
            return kernel;
        if (const TARNLiveReplyKernel* kernel = TARNLiveReplyKernels::haswell(); kernel && runs("haswell"))
            return kernel;
        return TARNLiveReplyKernels::portable();
    }();
    return *best;
}

// Builds a snapshot from what a kernel reads.
class SnapshotSink final : public TARNLiveReplySink {
public:
    SnapshotSink(bool& hasPlanes, std::vector<TARNPlaneSnapshot::Group>& groups,
        std::vector<TARNPlaneSnapshot::Entry>& entries, size_t& skipped)
        : m_hasPlanes(hasPlanes)
        , m_groups(groups)
        , m_entries(entries)
        , m_skipped(skipped)
    {
    }

    void planesFound() override { m_hasPlanes = true; }
    void beginGroup(std::string_view flag) override
    {
        m_group.flag = flag;
        m_group.begin = m_entries.size();
    }
    void endGroup() override
    {
        m_group.end = m_entries.size();
        m_groups.push_back(m_group);
    }
    void skipGroup(std::string_view flag) override
    {
        qCWarning(lcLiveTraffic) << "Skipping visibility flag" << QByteArray(flag.data(), qsizetype(flag.size()))
                                 << "whose aircraft are not an object";
    }
    void entry(std::string_view hex, const TARNPlaneRow& row) override { m_entries.push_back({ hex, row }); }
    void skipRow(std::string_view hex) override
    {
        ++m_skipped;
        qCWarning(lcLiveTraffic) << "Skipping the row of" << QByteArray(hex.data(), qsizetype(hex.size()))
                                 << "that is too short or holds a field of the wrong type";
    }

private:
    bool& m_hasPlanes;
    std::vector<TARNPlaneSnapshot::Group>& m_groups;
    std::vector<TARNPlaneSnapshot::Entry>& m_entries;
    size_t& m_skipped;
    TARNPlaneSnapshot::Group m_group;
};

} // namespace

struct TARNLiveReplyParser::Private {
    const TARNLiveReplyKernel& kernel = bestKernel();
    TARNLiveReplyKernelState* kernelState = kernel.create();
    // The reply with simdjson's padding behind it, kept between replies.
    std::unique_ptr<char[]> padded;
    size_t paddedCapacity = 0;
    // Playback chunks and flight paths are rare and small: the portable front end reads them.
    ondemand::parser parser;
    padded_string buffer;

    ~Private() { kernel.destroy(kernelState); }

    // The body, readable SIMDJSON_PADDING bytes beyond its end.
    const char* pad(const QByteArray& body)
    {
        const size_t needed = size_t(body.size()) + SIMDJSON_PADDING;
        if (needed > paddedCapacity) {
            paddedCapacity = needed + needed / 4;
            padded = std::make_unique<char[]>(paddedCapacity);
        }
        std::memcpy(padded.get(), body.constData(), size_t(body.size()));
        std::memset(padded.get() + body.size(), 0, SIMDJSON_PADDING);
        return padded.get();
    }

    error_code load(const QByteArray& body, ondemand::document& document)
    {
        buffer = padded_string(body.constData(), size_t(body.size()));
        return parser.iterate(buffer).get(document);
    }
};

TARNLiveReplyParser::TARNLiveReplyParser()
    : d(std::make_unique<Private>())
{
}

TARNLiveReplyParser::~TARNLiveReplyParser() = default;

const char* TARNLiveReplyParser::kernelName() const
{
    return d->kernel.name;
}

TARNPlaneSnapshotPtr TARNLiveReplyParser::parseLiveReply(const QByteArray& body, QString* error)
{
    m_skippedRows = 0;
    auto snapshot = std::make_shared<TARNPlaneSnapshot>();
    // A row takes about a hundred bytes of the reply.
    snapshot->m_entries.reserve(size_t(body.size()) / 96 + 16);
    // Texts are unescaped straight into the arena, which also takes simdjson's padding.
    const size_t arenaSize = size_t(body.size()) + SIMDJSON_PADDING;
    std::shared_ptr<char[]> storage(new char[arenaSize]);
    TARNLiveReplyArena arena { storage.get(), arenaSize, 0 };
    SnapshotSink sink(snapshot->m_hasPlanes, snapshot->m_groups, snapshot->m_entries, m_skippedRows);
    const char* json = d->pad(body);
    const int code
        = d->kernel.parseLiveReply(d->kernelState, json, size_t(body.size()), d->paddedCapacity, arena, sink);
    if (code) {
        if (error)
            *error = errorText(error_code(code));
        return nullptr;
    }
    snapshot->m_arena = std::move(storage);
    return snapshot;
}

std::optional<TARNPlaybackChunk> TARNLiveReplyParser::parsePlaybackReply(const QByteArray& body, QString* error)
{
    m_skippedRows = 0;
    ondemand::document document;
    ondemand::array pairs;
    error_code code = d->load(body, document);
    if (!code)
        code = document.get_array().get(pairs);
    if (code) {
        if (error)
            *error = errorText(code);
        return std::nullopt;
    }

    const size_t arenaSize = size_t(body.size()) + SIMDJSON_PADDING;
    std::shared_ptr<char[]> storage(new char[arenaSize]);
    TARNLiveReplyArena arena { storage.get(), arenaSize, 0 };
    TARNPlaybackChunk chunk;
    for (auto pairResult : pairs) {
        ondemand::array pair;
        if (pairResult.get_array().get(pair)) {
            qCWarning(lcLiveTraffic) << "Skipping a playback snapshot that is not a [time, snapshot] pair";
            continue;
        }
        size_t index = 0;
        int64_t time = 0;
        bool timeOk = false;
        auto snapshot = std::make_shared<TARNPlaneSnapshot>();
        for (auto elementResult : pair) {
            ondemand::value element;
            if ((code = elementResult.get(element)))
                break;
            if (index == 0) {
                timeOk = readInteger(element, time);
            } else if (index == 1) {
                ondemand::object object;
                if (!element.get_object().get(object)) {
                    for (auto field : object) {
                        std::string_view key;
                        if ((code = field.unescaped_key().get(key)))
                            break;
                        if (key != "planes")
                            continue;
                        ondemand::value value;
                        ondemand::object planes;
                        if (field.value().get(value) || value.get_object().get(planes))
                            continue;
                        SnapshotSink sink(
                            snapshot->m_hasPlanes, snapshot->m_groups, snapshot->m_entries, m_skippedRows);
                        sink.planesFound();
                        if (!readPlanes(d->parser, planes, arena, sink))
                            code = TAPE_ERROR;
                    }
                }
            }
            if (code)
                break;
            ++index;
        }
        if (code)
            break;
        if (!timeOk || index < 2) {
            qCWarning(lcLiveTraffic) << "Skipping a playback snapshot without a time and a snapshot";
            continue;
        }
        chunk.emplace_back(time, std::move(snapshot));
    }
    if (code) {
        if (error)
            *error = errorText(code);
        return std::nullopt;
    }
    // Snapshots are shared between the networking queue and the main thread's tick: their
    // look-up index is built now, while only this thread knows them.
    for (auto& entry : chunk) {
        auto& snapshot = const_cast<TARNPlaneSnapshot&>(*entry.second);
        snapshot.m_arena = storage;
        snapshot.buildIndexIfNeeded();
    }
    return chunk;
}

std::optional<TARNPathElements> TARNLiveReplyParser::parseFlightPathReply(
    const QByteArray& body, bool* hasPath, QString* error)
{
    m_skippedRows = 0;
    if (hasPath)
        *hasPath = false;
    ondemand::document document;
    ondemand::object root;
    error_code code = d->load(body, document);
    if (!code)
        code = document.get_object().get(root);
    if (code) {
        if (error)
            *error = errorText(code);
        return std::nullopt;
    }
    TARNPathElements path;
    for (auto field : root) {
        std::string_view key;
        if ((code = field.unescaped_key().get(key)))
            break;
        if (key != "path")
            continue;
        ondemand::value value;
        ondemand::array elements;
        if ((code = field.value().get(value)))
            break;
        if (value.get_array().get(elements))
            continue;
        if (hasPath)
            *hasPath = true;
        for (auto elementResult : elements) {
            ondemand::array element;
            TARNPathElement point;
            bool ok = !elementResult.get_array().get(element);
            size_t index = 0;
            if (ok) {
                for (auto fieldResult : element) {
                    ondemand::value item;
                    if ((code = fieldResult.get(item)))
                        break;
                    switch (index) {
                    case 0:
                        ok = ok && readDouble(item, point.latitude);
                        break;
                    case 1:
                        ok = ok && readDouble(item, point.longitude);
                        break;
                    case 2:
                        ok = ok && readDouble(item, point.altitude);
                        break;
                    case 3:
                        ok = ok && readDouble(item, point.speed);
                        break;
                    case 4:
                        ok = ok && readInteger(item, point.time);
                        break;
                    default:
                        break;
                    }
                    ++index;
                }
            }
            if (code)
                break;
            if (!ok || index < 5) {
                ++m_skippedRows;
                qCWarning(lcLiveTraffic)
                    << "Skipping a flight-path position that is too short or holds a field of the wrong type";
                continue;
            }
            path.push_back(point);
        }
        if (code)
            break;
    }
    if (code) {
        if (error)
            *error = errorText(code);
        return std::nullopt;
    }
    return path;
}

void TARNPlaneSnapshot::buildIndexIfNeeded() const
{
    if (m_indexed)
        return;
    m_index.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index.emplace(m_entries[i].hex, i);
    m_indexed = true;
}

const TARNPlaneRow* TARNPlaneSnapshot::row(std::string_view flag, std::string_view hex) const
{
    buildIndexIfNeeded();
    auto [begin, end] = m_index.equal_range(hex);
    for (auto it = begin; it != end; ++it) {
        const size_t entry = it->second;
        for (const Group& group : m_groups) {
            if (entry >= group.begin && entry < group.end && group.flag == flag)
                return &m_entries[entry].row;
        }
    }
    return nullptr;
}

bool TARNPlaneSnapshot::listsHex(std::string_view hex) const
{
    buildIndexIfNeeded();
    return m_index.find(hex) != m_index.end();
}
