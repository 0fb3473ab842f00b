#include <ViewControllers/PlaneDetailView/PlaneDetailInfo.h>

#include <DataManagers/AirportManager.h>
#include <Networking/NetworkResponse.h>

#include <cmath>

namespace {

bool isJSONNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

bool isJSONString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

bool isJSONObject(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

} // namespace

QVariant PlaneDetailInfo::value(const QString& section, const QString& key) const
{
    const auto found = m_payload.constFind(section);
    if (found == m_payload.cend() || !isJSONObject(*found))
        return {};
    return found->toMap().value(key);
}

bool PlaneDetailInfo::hasSection(const QString& section) const
{
    return isJSONObject(m_payload.value(section));
}

std::optional<double> PlaneDetailInfo::doubleValue(const QString& section, const QString& key) const
{
    const QVariant found = value(section, key);
    if (!isJSONNumber(found))
        return std::nullopt;
    return found.toDouble();
}

std::optional<QString> PlaneDetailInfo::stringValue(const QString& section, const QString& key) const
{
    const QVariant found = value(section, key);
    if (!isJSONString(found))
        return std::nullopt;
    return found.toString();
}

std::optional<QStringList> PlaneDetailInfo::stringArrayValue(const QString& section, const QString& key) const
{
    const QVariant found = value(section, key);
    if (found.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant& element : found.toList()) {
        if (!isJSONString(element))
            return std::nullopt;
        strings.append(element.toString());
    }
    return strings;
}

std::optional<qint64> PlaneDetailInfo::intValue(const QString& section, const QString& key) const
{
    const QVariant found = value(section, key);
    if (!isJSONNumber(found))
        return std::nullopt;
    if (found.typeId() != QMetaType::Double)
        return found.toLongLong();
    const double number = found.toDouble();
    // Only whole numbers that fit: 3600.5 or 1e300 is not an offset in seconds.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

void PlaneDetailInfo::merge(const QVariantMap& delta)
{
    for (auto it = delta.cbegin(); it != delta.cend(); ++it)
        m_payload.insert(it.key(), it.value());
}

namespace PlaneDetailReply {

std::optional<QVariantMap> payloadObject(const NetworkResponse& response)
{
    const std::optional<QVariant> payload = response.payload();
    if (!payload || !isJSONObject(*payload))
        return std::nullopt;
    return payload->toMap();
}

std::optional<PlaneDetailPhotos> photoRecords(const QVariant& member)
{
    if (member.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    PlaneDetailPhotos records;
    for (const QVariant& element : member.toList()) {
        if (!isJSONObject(element))
            return std::nullopt;
        const QVariantMap object = element.toMap();
        QMap<QString, QString> record;
        for (auto it = object.cbegin(); it != object.cend(); ++it) {
            if (!isJSONString(it.value()))
                return std::nullopt;
            record.insert(it.key(), it.value().toString());
        }
        records.append(record);
    }
    return records;
}

PlaneDetailFullReply parseFullPayload(const QVariantMap& payload)
{
    PlaneDetailFullReply reply;
    reply.info = PlaneDetailInfo(payload);
    const PlaneDetailInfo& info = reply.info;
    if (!payload.isEmpty())
        reply.photos = photoRecords(payload.value(QStringLiteral("photos")));
    reply.hasStatusInformation
        = info.doubleValue(QStringLiteral("statusData"), QStringLiteral("depSchdUTC")).has_value()
        && info.doubleValue(QStringLiteral("statusData"), QStringLiteral("arrSchdUTC")).has_value();

    const auto& airports = AirportManager::sharedManager();
    const auto departureCode = info.stringValue(QStringLiteral("statusData"), QStringLiteral("departureApt"));
    const auto arrivalCode = info.stringValue(QStringLiteral("statusData"), QStringLiteral("arrivalApt"));
    if (departureCode && arrivalCode) {
        reply.changesAirports = true;
        reply.departureAirport = airports.fetchAirportWithIATA(*departureCode);
        reply.arrivalAirport = airports.fetchAirportWithIATA(*arrivalCode);
    }
    // The route names the airports when the status codes are missing or unknown to the table.
    if (!reply.departureAirport || !reply.arrivalAirport) {
        const auto routing = info.stringArrayValue(QStringLiteral("flightData"), QStringLiteral("routing"));
        if (routing && routing->size() >= 2) {
            reply.changesAirports = true;
            reply.departureAirport = airports.fetchAirportWithIATA(routing->first());
            reply.arrivalAirport = airports.fetchAirportWithIATA(routing->last());
        }
    }
    return reply;
}

} // namespace PlaneDetailReply
