#include "TARNLiveReplyParser.h"

#include "LiveTrafficLogging.h"

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstring>

using namespace simdjson;

namespace {

constexpr size_t kLiveRowFields = 12;

// Copies texts out of the parser into the reply's own arena, so that rows outlive the parse.
class Arena {
public:
    explicit Arena(size_t capacity)
        : m_storage(new char[capacity + 1])
        , m_capacity(capacity + 1)
    {
    }

    std::string_view copy(std::string_view text)
    {
        if (text.size() > m_capacity - m_used)
            return {}; // cannot happen: unescaped texts are never longer than the reply
        char* destination = m_storage.get() + m_used;
        std::memcpy(destination, text.data(), text.size());
        m_used += text.size();
        return {destination, text.size()};
    }

    // An empty text that is still not JSON null.
    std::string_view empty() const { return {m_storage.get(), 0}; }
    std::shared_ptr<char[]> storage() const { return m_storage; }

private:
    std::shared_ptr<char[]> m_storage;
    size_t m_capacity;
    size_t m_used = 0;
};

std::string_view skipLeadingSpaces(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    return text.substr(i);
}

// A JSON number, or a string holding one (the way the platform reads numeric fields).
bool readDouble(ondemand::value value, double& out)
{
    ondemand::json_type type;
    if (value.type().get(type))
        return false;
    if (type == ondemand::json_type::number) {
        double number;
        if (value.get_double().get(number))
            return false;
        out = number;
        return std::isfinite(out);
    }
    if (type == ondemand::json_type::string) {
        std::string_view text;
        if (value.get_string().get(text))
            return false;
        text = skipLeadingSpaces(text);
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        double number = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        if (result.ec != std::errc())
            return false;
        out = number;
        return std::isfinite(out);
    }
    return false;
}

bool readInteger(ondemand::value value, int64_t& out)
{
    double number = 0;
    if (!readDouble(value, number))
        return false;
    if (number >= 9.2e18 || number <= -9.2e18)
        return false;
    out = int64_t(std::trunc(number));
    return true;
}

// A string, or JSON null (a view with no data).
bool readText(ondemand::value value, Arena& arena, std::string_view& out)
{
    ondemand::json_type type;
    if (value.type().get(type))
        return false;
    if (type == ondemand::json_type::null) {
        out = {};
        return true;
    }
    if (type != ondemand::json_type::string)
        return false;
    std::string_view text;
    if (value.get_string().get(text))
        return false;
    out = text.empty() ? arena.empty() : arena.copy(text);
    return true;
}

// Reads one positional row. False when it is too short or a field has the wrong type.
bool readPlaneRow(ondemand::value value, Arena& arena, TARNPlaneRow& row)
{
    ondemand::array array;
    if (value.get_array().get(array))
        return false;
    size_t index = 0;
    for (auto elementResult : array) {
        ondemand::value element;
        if (elementResult.get(element))
            return false;
        bool ok = true;
        switch (index) {
        case 0: {
            ok = readText(element, arena, row.type) && row.type.data();
            break;
        }
        case 1: ok = readText(element, arena, row.route); break;
        case 2: ok = readText(element, arena, row.reg); break;
        case 3: ok = readText(element, arena, row.callsign); break;
        case 4: ok = readDouble(element, row.latitude); break;
        case 5: ok = readDouble(element, row.longitude); break;
        case 6: ok = readDouble(element, row.altitude); break;
        case 7: ok = readDouble(element, row.heading); break;
        case 8: ok = readDouble(element, row.speed); break;
        case 9: ok = readInteger(element, row.mtime); break;
        case 10: ok = readText(element, arena, row.squawk); break;
        case 11: ok = readText(element, arena, row.fltno); break;
        case 12: {
            int64_t flightId = 0;
            if (readInteger(element, flightId))
                row.flightId = flightId;
            break;
        }
        default: break;
        }
        if (!ok)
            return false;
        ++index;
    }
    // An aircraft off the globe has no place on the map or in the quad tree.
    return index >= kLiveRowFields && std::abs(row.latitude) <= 90 && std::abs(row.longitude) <= 180;
}

// Reads {flag: {hex: row}} into the snapshot. False on a structural error.
bool readPlanes(ondemand::object planes, Arena& arena, std::vector<TARNPlaneSnapshot::Group>& groups,
                std::vector<TARNPlaneSnapshot::Entry>& entries, size_t& skipped)
{
    for (auto flagField : planes) {
        std::string_view flag;
        if (flagField.unescaped_key().get(flag))
            return false;
        TARNPlaneSnapshot::Group group;
        group.flag = arena.copy(flag);
        group.begin = entries.size();
        ondemand::object aircraft;
        ondemand::value flagValue;
        if (flagField.value().get(flagValue))
            return false;
        if (flagValue.get_object().get(aircraft)) {
            qCWarning(lcLiveTraffic) << "Skipping visibility flag" << QByteArray(flag.data(), qsizetype(flag.size()))
                                     << "whose aircraft are not an object";
            continue;
        }
        for (auto hexField : aircraft) {
            std::string_view hex;
            if (hexField.unescaped_key().get(hex))
                return false;
            ondemand::value rowValue;
            if (hexField.value().get(rowValue))
                return false;
            TARNPlaneSnapshot::Entry entry;
            if (!readPlaneRow(rowValue, arena, entry.row)) {
                ++skipped;
                qCWarning(lcLiveTraffic) << "Skipping the row of" << QByteArray(hex.data(), qsizetype(hex.size()))
                                         << "that is too short or holds a field of the wrong type";
                continue;
            }
            entry.hex = arena.copy(hex);
            entries.push_back(entry);
        }
        group.end = entries.size();
        groups.push_back(group);
    }
    return true;
}

QString errorText(error_code code)
{
    return QString::fromUtf8(error_message(code));
}

} // namespace

struct TARNLiveReplyParser::Private {
    ondemand::parser parser;
    padded_string buffer;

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

TARNPlaneSnapshotPtr TARNLiveReplyParser::parseLiveReply(const QByteArray& body, QString* error)
{
    m_skippedRows = 0;
    ondemand::document document;
    ondemand::object root;
    error_code code = d->load(body, document);
    if (!code)
        code = document.get_object().get(root);
    if (code) {
        if (error)
            *error = errorText(code);
        return nullptr;
    }

    auto snapshot = std::make_shared<TARNPlaneSnapshot>();
    // A row takes about a hundred bytes of the reply.
    snapshot->m_entries.reserve(size_t(body.size()) / 96 + 16);
    Arena arena(size_t(body.size()));
    for (auto field : root) {
        std::string_view key;
        if ((code = field.unescaped_key().get(key)))
            break;
        if (key != "planes")
            continue;
        ondemand::value value;
        if ((code = field.value().get(value)))
            break;
        ondemand::object planes;
        if (value.get_object().get(planes))
            continue; // null or not an object: the reply holds no aircraft list
        snapshot->m_hasPlanes = true;
        if (!readPlanes(planes, arena, snapshot->m_groups, snapshot->m_entries, m_skippedRows)) {
            code = TAPE_ERROR;
            break;
        }
    }
    if (code) {
        if (error)
            *error = errorText(code);
        return nullptr;
    }
    snapshot->m_arena = arena.storage();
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

    Arena arena(size_t(body.size()));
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
                        snapshot->m_hasPlanes = true;
                        if (!readPlanes(planes, arena, snapshot->m_groups, snapshot->m_entries, m_skippedRows))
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
    auto storage = arena.storage();
    // Snapshots are shared between the networking queue and the main thread's tick: their
    // look-up index is built now, while only this thread knows them.
    for (auto& entry : chunk) {
        auto& snapshot = const_cast<TARNPlaneSnapshot&>(*entry.second);
        snapshot.m_arena = storage;
        snapshot.buildIndexIfNeeded();
    }
    return chunk;
}

std::optional<TARNPathElements> TARNLiveReplyParser::parseFlightPathReply(const QByteArray& body, bool* hasPath, QString* error)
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
                    case 0: ok = ok && readDouble(item, point.latitude); break;
                    case 1: ok = ok && readDouble(item, point.longitude); break;
                    case 2: ok = ok && readDouble(item, point.altitude); break;
                    case 3: ok = ok && readDouble(item, point.speed); break;
                    case 4: ok = ok && readInteger(item, point.time); break;
                    default: break;
                    }
                    ++index;
                }
            }
            if (code)
                break;
            if (!ok || index < 5) {
                ++m_skippedRows;
                qCWarning(lcLiveTraffic) << "Skipping a flight-path position that is too short or holds a field of the wrong type";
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
