#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class NetworkResponse;
class TARNAirport;

// What the aircraft detail keeps of the "aircraftMetadata" reply: the last full payload with
// the delta polls merged in, read through typed look-ups that answer none for a missing
// section or key and for a value of another JSON type (a string is never read as a number).
class PlaneDetailInfo {
public:
    PlaneDetailInfo() = default;
    explicit PlaneDetailInfo(QVariantMap payload)
        : m_payload(std::move(payload))
    {
    }

    [[nodiscard]] const QVariantMap& payload() const { return m_payload; }
    [[nodiscard]] bool isEmpty() const { return m_payload.isEmpty(); }

    [[nodiscard]] std::optional<double> doubleValue(const QString& section, const QString& key) const;
    [[nodiscard]] std::optional<QString> stringValue(const QString& section, const QString& key) const;
    [[nodiscard]] std::optional<QStringList> stringArrayValue(const QString& section, const QString& key) const;
    // Only a JSON number with no fractional part.
    [[nodiscard]] std::optional<qint64> intValue(const QString& section, const QString& key) const;
    // Whether the member is an object (a dictionary); readers that show "nothing" rather than
    // "Unknown" for a section of another type need to tell the two apart.
    [[nodiscard]] bool hasSection(const QString& section) const;

    // A delta replaces whole top-level members; it never merges inside a section.
    void merge(const QVariantMap& delta);

private:
    [[nodiscard]] QVariant value(const QString& section, const QString& key) const;

    QVariantMap m_payload;
};

using PlaneDetailPhoto = QMap<QString, QString>;
using PlaneDetailPhotos = QList<PlaneDetailPhoto>;

// A full reply, parsed and its airports looked up away from the main thread, ready to be
// taken up there in one step.
struct PlaneDetailFullReply {
    PlaneDetailInfo info;
    // None when "photos" is missing or not a list of records whose values are all strings.
    std::optional<PlaneDetailPhotos> photos;
    bool hasStatusInformation = false;
    // Set only when the reply names the airports (by status codes or a route of two or more);
    // otherwise the detail keeps the ones it has.
    bool changesAirports = false;
    std::shared_ptr<TARNAirport> departureAirport;
    std::shared_ptr<TARNAirport> arrivalAirport;
};

namespace PlaneDetailReply {

// The payload of a usable reply as a JSON object, or none (wrong status, no data, not JSON,
// "success" not true, a payload that is not an object).
[[nodiscard]] std::optional<QVariantMap> payloadObject(const NetworkResponse& response);
// Reads a full payload; the airports come from the airport table, which any thread may ask.
[[nodiscard]] PlaneDetailFullReply parseFullPayload(const QVariantMap& payload);
[[nodiscard]] std::optional<PlaneDetailPhotos> photoRecords(const QVariant& member);

} // namespace PlaneDetailReply
