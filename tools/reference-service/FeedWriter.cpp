#include "FeedWriter.h"

#include <QList>

#include <charconv>
#include <cmath>

namespace refsvc {

std::optional<Bounds> Bounds::parse(QByteArrayView text, QString* error)
{
    const QList<QByteArray> parts = text.toByteArray().split(',');
    if (parts.size() != 4) {
        *error = QStringLiteral("bounds must hold four numbers: north,south,east,west");
        return std::nullopt;
    }
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(values[i])) {
            *error = QStringLiteral("bounds must hold four numbers: north,south,east,west");
            return std::nullopt;
        }
    }
    Bounds bounds { values[0], values[1], values[2], values[3] };
    if (std::abs(bounds.north) > 90 || std::abs(bounds.south) > 90 || bounds.north < bounds.south) {
        *error = QStringLiteral("bounds latitudes must lie within [-90, 90] with north not below south");
        return std::nullopt;
    }
    if (std::abs(bounds.east) > 540 || std::abs(bounds.west) > 540) {
        *error = QStringLiteral("bounds longitudes are out of range");
        return std::nullopt;
    }
    return bounds;
}

bool Bounds::contains(double lat, double lon) const
{
    if (lat > north || lat < south)
        return false;
    double span = east - west;
    if (span >= 360)
        return true;
    if (span < 0)
        span += 360; // wrapped over the 180th meridian
    double offset = std::fmod(lon - west, 360.0);
    if (offset < 0)
        offset += 360;
    return offset <= span;
}

void FeedWriter::appendString(QByteArray& out, QByteArrayView text)
{
    out.append('"');
    for (char c : text) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out.append(escaped);
            } else {
                out.append(c);
            }
        }
    }
    out.append('"');
}

void FeedWriter::appendInt(QByteArray& out, qint64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void FeedWriter::appendFixed(QByteArray& out, double value, int decimals)
{
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    out.append(buffer, result.ptr - buffer);
}

namespace {

// One row is built in a buffer on the stack and appended in one piece: tens of thousands of small
// appends to the reply would cost more than the simulation itself.
class RowBuffer {
public:
    void put(char c) { *m_end++ = c; }
    void put(const char* text)
    {
        while (*text)
            *m_end++ = *text++;
    }
    void putQuoted(const char* text)
    {
        // Row texts are codes, registrations and routes: letters, digits and dashes only.
        *m_end++ = '"';
        put(text);
        *m_end++ = '"';
    }
    void putOptional(bool present, const char* text)
    {
        if (present)
            putQuoted(text);
        else
            put("null");
    }
    void putInt(qint64 value) { m_end = std::to_chars(m_end, m_buffer + sizeof m_buffer, value).ptr; }
    void putFixed(double value, int decimals)
    {
        m_end = std::to_chars(m_end, m_buffer + sizeof m_buffer, value, std::chars_format::fixed, decimals).ptr;
    }
    void appendTo(QByteArray& out) const { out.append(m_buffer, m_end - m_buffer); }

private:
    char m_buffer[384];
    char* m_end = m_buffer;
};

} // namespace

void FeedWriter::appendRow(QByteArray& out, const AircraftState& state, bool playback) const
{
    const AircraftIdentity& id = m_simulation.identity(state.slot);
    RowBuffer row;
    row.putQuoted(id.hexText);
    row.put(":[");
    row.putQuoted(ReferenceData::aircraftTypes()[size_t(id.type)].designator);
    row.put(',');
    row.putOptional(state.texts.hasRoute, state.texts.route);
    row.put(',');
    const bool oddHex = (id.hex & 1) != 0;
    if (m_placeholders && !id.hasRegistration)
        row.putQuoted(oddHex ? "zNO-REG" : "z.NO-REG");
    else
        row.putOptional(id.hasRegistration, id.registration);
    row.put(',');
    if (m_placeholders && !state.texts.hasCallsign) {
        row.put("\"z.NO-");
        row.put(id.hexText);
        row.put('"');
    } else {
        row.putOptional(state.texts.hasCallsign, state.texts.callsign);
    }
    row.put(',');
    row.putFixed(state.lat, 5);
    row.put(',');
    row.putFixed(state.lon, 5);
    row.put(',');
    row.putInt(state.altitude);
    row.put(',');
    row.putInt(state.heading);
    row.put(',');
    row.putInt(state.speed);
    row.put(',');
    row.putInt(state.positionTime);
    row.put(',');
    row.putOptional(state.texts.hasSquawk, state.texts.squawk);
    row.put(',');
    if (m_placeholders && !state.texts.hasFlightNumber)
        row.put("\"\"");
    else
        row.putOptional(state.texts.hasFlightNumber, state.texts.flightNumber);
    if (playback) {
        row.put(',');
        row.putInt(state.flightId);
    }
    row.put(']');
    row.appendTo(out);
}

void FeedWriter::appendPlanes(QByteArray& out, const std::vector<AircraftState>& states, const LiveFilter& filter,
    const char* faaFlag, bool playback) const
{
    out.append("{\"planes\":{");
    bool firstGroup = true;
    for (const bool faaGroup : { false, true }) {
        if (faaGroup && !filter.includeFaa)
            continue;
        bool firstRow = true;
        for (const AircraftState& state : states) {
            if (m_simulation.identity(state.slot).faa != faaGroup)
                continue;
            if (state.positionTime < filter.notBefore)
                continue;
            if (filter.bounds && !filter.bounds->contains(state.lat, state.lon))
                continue;
            if (firstRow) {
                if (!firstGroup)
                    out.append(',');
                appendString(out, faaGroup ? faaFlag : "0");
                out.append(":{");
                firstRow = false;
                firstGroup = false;
            } else {
                out.append(',');
            }
            appendRow(out, state, playback);
        }
        if (!firstRow)
            out.append('}');
    }
    out.append("}}");
}

void FeedWriter::writeLivePoll(
    const std::vector<AircraftState>& states, const LiveFilter& filter, QByteArray& out) const
{
    out.clear();
    out.reserve(qsizetype(states.size()) * 130 + 64);
    appendPlanes(out, states, filter, "12", false);
}

void FeedWriter::writePlaybackChunk(qint64 utc, qint64 latest, QByteArray& out) const
{
    out.clear();
    out.append('[');
    std::vector<AircraftState> states;
    const qint64 first = (utc + snapshotSeconds - 1) / snapshotSeconds * snapshotSeconds;
    bool firstSnapshot = true;
    for (qint64 t = first; t < utc + chunkSeconds && t <= latest; t += snapshotSeconds) {
        m_simulation.statesAt(t, states);
        if (firstSnapshot)
            out.reserve(qsizetype(states.size()) * 150 * 5 + 64);
        if (!firstSnapshot)
            out.append(',');
        firstSnapshot = false;
        out.append('[');
        appendInt(out, t);
        out.append(',');
        appendPlanes(out, states, LiveFilter {}, "1", true);
        out.append(']');
    }
    out.append(']');
}

void FeedWriter::writePath(const std::vector<PathPoint>& oldestFirst, QByteArray& out) const
{
    out.clear();
    out.append("{\"path\":[");
    for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it) {
        if (it != oldestFirst.rbegin())
            out.append(',');
        out.append('[');
        appendFixed(out, it->lat, 5);
        out.append(',');
        appendFixed(out, it->lon, 5);
        out.append(',');
        appendInt(out, it->altitude);
        out.append(',');
        appendInt(out, it->speed);
        out.append(',');
        appendInt(out, it->time);
        out.append(']');
    }
    out.append("]}");
}

} // namespace refsvc
