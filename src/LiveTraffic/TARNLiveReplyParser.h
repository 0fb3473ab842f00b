#pragma once

// Reads the live reply, the playback chunks and the flight-path reply with simdjson. These
// are the hot path: a world poll lists every tracked aircraft, so nothing here builds a
// generic JSON tree; rows become plain records whose texts point into one arena per reply.
// A parser is used on one queue at a time ("com.tarnwick.networking.queue").

#include <LiveTraffic/TARNPlane.h>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// One reply's "planes": visibility-flag key to hex address to row.
class TARNPlaneSnapshot {
public:
    struct Entry {
        std::string_view hex;
        TARNPlaneRow row;
    };
    struct Group {
        std::string_view flag;
        size_t begin = 0; // range in entries()
        size_t end = 0;
    };

    // False when the reply had no "planes" object.
    [[nodiscard]] bool hasPlanes() const { return m_hasPlanes; }
    [[nodiscard]] const std::vector<Group>& groups() const { return m_groups; }
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }
    // The row listed under the flag key and hex address, or null.
    [[nodiscard]] const TARNPlaneRow* row(std::string_view flag, std::string_view hex) const;
    // True when any flag key lists the hex address.
    [[nodiscard]] bool listsHex(std::string_view hex) const;
    [[nodiscard]] size_t rowCount() const { return m_entries.size(); }

private:
    friend class TARNLiveReplyParser;
    void buildIndexIfNeeded() const;

    bool m_hasPlanes = false;
    std::vector<Group> m_groups;
    std::vector<Entry> m_entries;
    std::shared_ptr<char[]> m_arena; // owns every text of the rows
    mutable bool m_indexed = false;
    mutable std::unordered_multimap<std::string_view, size_t> m_index; // hex -> entry
};

using TARNPlaneSnapshotPtr = std::shared_ptr<const TARNPlaneSnapshot>;
// A playback chunk: snapshots by time, in the reply's order.
using TARNPlaybackChunk = std::vector<std::pair<int64_t, TARNPlaneSnapshotPtr>>;

class TARNLiveReplyParser {
public:
    TARNLiveReplyParser();
    ~TARNLiveReplyParser();
    TARNLiveReplyParser(const TARNLiveReplyParser&) = delete;
    TARNLiveReplyParser& operator=(const TARNLiveReplyParser&) = delete;

    // A live reply ({"planes": {flag: {hex: row}}}). Null with an error text when the body is
    // not a JSON object; rows that are too short or of the wrong types are skipped and logged.
    [[nodiscard]] TARNPlaneSnapshotPtr parseLiveReply(const QByteArray& body, QString* error);
    // A playback reply ([[time, snapshot], ...]); nullopt with an error text when malformed.
    [[nodiscard]] std::optional<TARNPlaybackChunk> parsePlaybackReply(const QByteArray& body, QString* error);
    // A flight-path reply ({"path": [[lat, lon, alt, speed, time], ...]}). nullopt with an
    // error text when the body is not a JSON object; *hasPath tells whether "path" was there.
    [[nodiscard]] std::optional<TARNPathElements> parseFlightPathReply(
        const QByteArray& body, bool* hasPath, QString* error);

    // Rows skipped by the last parse (too short or of the wrong types).
    [[nodiscard]] size_t skippedRows() const { return m_skippedRows; }
    // The instruction set the parser runs on this CPU: "icelake", "haswell" or "portable".
    [[nodiscard]] const char* kernelName() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    size_t m_skippedRows = 0;
};
