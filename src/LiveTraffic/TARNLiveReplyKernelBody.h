// The body of one live-reply kernel (see TARNLiveReplyKernel.h): each kernel's translation
// unit includes it once, compiled for its own instruction set. Everything here has internal
// linkage apart from the kernel's entry.
// SKYVANE_JSON_KERNEL names the entry and the kernel.

#include <LiveTraffic/TARNLiveReplyKernel.h>

#include <simdjson.h>

#include <charconv>
#include <cmath>
#include <cstring>

#define SKYVANE_JSON_STRINGIFY2(x) #x
#define SKYVANE_JSON_STRINGIFY(x) SKYVANE_JSON_STRINGIFY2(x)

namespace {

using namespace simdjson;

constexpr size_t kLiveRowFields = 12;

std::string_view copyText(TARNLiveReplyArena& arena, std::string_view text)
{
    if (text.size() > arena.capacity - arena.used)
        return {}; // cannot happen: unescaped texts are never longer than the reply
    char* destination = arena.data + arena.used;
    std::memcpy(destination, text.data(), text.size());
    arena.used += text.size();
    return { destination, text.size() };
}

// Unescapes a string of the reply straight into the arena (rather than into the parser's own
// buffer and then a copy): the arena holds the reply's size and simdjson's padding, and the
// texts of one reply, unescaped, never add up to more than the reply.
bool unescapeInto(
    const ondemand::parser& parser, ondemand::raw_json_string raw, TARNLiveReplyArena& arena, std::string_view& out)
{
    if (arena.capacity - arena.used < SIMDJSON_PADDING)
        return false; // cannot happen: see above
    auto* destination = reinterpret_cast<uint8_t*>(arena.data + arena.used);
    if (parser.unescape(raw, destination).get(out))
        return false;
    arena.used = size_t(reinterpret_cast<char*>(destination) - arena.data);
    return true;
}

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

// A string, or JSON null (a view with no data; an empty string has data).
bool readText(const ondemand::parser& parser, ondemand::value value, TARNLiveReplyArena& arena, std::string_view& out)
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
    ondemand::raw_json_string raw;
    if (value.get_raw_json_string().get(raw))
        return false;
    return unescapeInto(parser, raw, arena, out);
}

// Reads one positional row. False when it is too short or a field has the wrong type.
bool readPlaneRow(const ondemand::parser& parser, ondemand::value value, TARNLiveReplyArena& arena, TARNPlaneRow& row)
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
            ok = readText(parser, element, arena, row.type) && row.type.data();
            break;
        }
        case 1:
            ok = readText(parser, element, arena, row.route);
            break;
        case 2:
            ok = readText(parser, element, arena, row.reg);
            break;
        case 3:
            ok = readText(parser, element, arena, row.callsign);
            break;
        case 4:
            ok = readDouble(element, row.latitude);
            break;
        case 5:
            ok = readDouble(element, row.longitude);
            break;
        case 6:
            ok = readDouble(element, row.altitude);
            break;
        case 7:
            ok = readDouble(element, row.heading);
            break;
        case 8:
            ok = readDouble(element, row.speed);
            break;
        case 9:
            ok = readInteger(element, row.mtime);
            break;
        case 10:
            ok = readText(parser, element, arena, row.squawk);
            break;
        case 11:
            ok = readText(parser, element, arena, row.fltno);
            break;
        case 12: {
            int64_t flightId = 0;
            if (readInteger(element, flightId))
                row.flightId = flightId;
            break;
        }
        default:
            break;
        }
        if (!ok)
            return false;
        ++index;
    }
    // An aircraft off the globe has no place on the map or in the quad tree.
    return index >= kLiveRowFields && std::abs(row.latitude) <= 90 && std::abs(row.longitude) <= 180;
}

// Reads {flag: {hex: row}} into the sink. False on a structural error.
bool readPlanes(
    const ondemand::parser& parser, ondemand::object planes, TARNLiveReplyArena& arena, TARNLiveReplySink& sink)
{
    for (auto flagField : planes) {
        std::string_view flag;
        if (flagField.unescaped_key().get(flag))
            return false;
        ondemand::object aircraft;
        ondemand::value flagValue;
        if (flagField.value().get(flagValue))
            return false;
        if (flagValue.get_object().get(aircraft)) {
            sink.skipGroup(flag);
            continue;
        }
        sink.beginGroup(copyText(arena, flag));
        for (auto hexFieldResult : aircraft) {
            ondemand::field hexField;
            if (std::move(hexFieldResult).get(hexField))
                return false;
            // The address goes into the arena first; a row that is skipped gives its room back.
            const size_t mark = arena.used;
            std::string_view hex;
            if (!unescapeInto(parser, hexField.key(), arena, hex))
                return false;
            ondemand::value rowValue = hexField.value();
            TARNPlaneRow row;
            if (!readPlaneRow(parser, rowValue, arena, row)) {
                sink.skipRow(hex);
                arena.used = mark;
                continue;
            }
            sink.entry(hex, row);
        }
        sink.endGroup();
    }
    return true;
}

struct State {
    ondemand::parser parser;
};

TARNLiveReplyKernelState* create()
{
    return reinterpret_cast<TARNLiveReplyKernelState*>(new State);
}

void destroy(TARNLiveReplyKernelState* state)
{
    delete reinterpret_cast<State*>(state);
}

int parseLiveReply(TARNLiveReplyKernelState* opaque, const char* json, size_t size, size_t capacity,
    TARNLiveReplyArena& arena, TARNLiveReplySink& sink)
{
    State& state = *reinterpret_cast<State*>(opaque);
    ondemand::document document;
    ondemand::object root;
    error_code code = state.parser.iterate(json, size, capacity).get(document);
    if (!code)
        code = document.get_object().get(root);
    if (code)
        return int(code);
    for (auto field : root) {
        std::string_view key;
        if ((code = field.unescaped_key().get(key)))
            return int(code);
        if (key != "planes")
            continue;
        ondemand::value value;
        if ((code = field.value().get(value)))
            return int(code);
        ondemand::object planes;
        if (value.get_object().get(planes))
            continue; // null or not an object: the reply holds no aircraft list
        sink.planesFound();
        if (!readPlanes(state.parser, planes, arena, sink))
            return int(TAPE_ERROR);
    }
    return 0;
}

constexpr TARNLiveReplyKernel kKernel { SKYVANE_JSON_STRINGIFY(SKYVANE_JSON_KERNEL), create, destroy, parseLiveReply };

} // namespace

const TARNLiveReplyKernel* TARNLiveReplyKernels::SKYVANE_JSON_KERNEL()
{
    return &kKernel;
}
