#include <ViewControllers/AirportDetailView/AirportBoardReply.h>

#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace {

struct BoardKeys {
    const char* list;
    const char* scheduled;
    const char* estimated;
    const char* actual;
    const char* terminal;
    const char* gate;
};

constexpr BoardKeys kArrivalKeys { "arrivals", "scheduledArrivalTime", "estimatedArrivalTime", "actualArrivalTime",
    "arrivalTerminal", "arrivalGate" };
constexpr BoardKeys kDepartureKeys { "departures", "scheduledDepartureTime", "estimatedDepartureTime",
    "actualDepartureTime", "departureTerminal", "departureGate" };

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return std::isfinite(value.toDouble());
    default:
        return false;
    }
}

std::optional<QString> requiredString(const QVariantMap& item, const char* key)
{
    const QVariant value = item.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<double> number(const QVariantMap& item, const char* key)
{
    const QVariant value = item.value(QLatin1String(key));
    return isNumber(value) ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// A whole number of seconds that fits the offsets of the world's clocks.
std::optional<qint64> offsetOf(const QVariantMap& item)
{
    const std::optional<double> value = number(item, "offset");
    if (!value || std::trunc(*value) != *value || std::abs(*value) > 86400.0)
        return std::nullopt;
    return qint64(*value);
}

AirportBoardItemPtr readItem(const QVariantMap& item, const BoardKeys& keys)
{
    const auto flightNo = requiredString(item, "flightNumber");
    const auto depApt = requiredString(item, "depApt");
    const auto arrApt = requiredString(item, "arrApt");
    const auto scheduled = number(item, keys.scheduled);
    const auto offset = offsetOf(item);
    const QVariant cancelled = item.value(QStringLiteral("cancelled"));
    if (!flightNo || !depApt || !arrApt || !scheduled || !offset || cancelled.typeId() != QMetaType::Bool)
        return nullptr;
    const QVariant terminal = item.value(QLatin1String(keys.terminal));
    const QVariant gate = item.value(QLatin1String(keys.gate));
    auto optionalString = [](const QVariant& value) {
        return value.typeId() == QMetaType::QString ? std::optional<QString>(value.toString()) : std::nullopt;
    };
    return std::make_shared<AirportBoardItem>(*flightNo, *depApt, *arrApt, *scheduled, number(item, keys.estimated),
        number(item, keys.actual), optionalString(terminal), optionalString(gate), *offset, cancelled.toBool());
}

AirportBoardList readBoard(const QVariantMap& payload, const BoardKeys& keys, std::optional<QTimeZone>& timezone)
{
    AirportBoardList board;
    const QVariant list = payload.value(QLatin1String(keys.list));
    if (list.typeId() != QMetaType::QVariantList)
        return board;
    int early = 0;
    int onTime = 0;
    int late = 0;
    int cancelled = 0;
    for (const QVariant& element : list.toList()) {
        if (element.typeId() != QMetaType::QVariantMap) {
            ++board.skipped;
            continue;
        }
        AirportBoardItemPtr item = readItem(element.toMap(), keys);
        if (!item) {
            ++board.skipped;
            continue;
        }
        switch (item->status) {
        case FlightStatusDesignation::early:
            ++early;
            break;
        case FlightStatusDesignation::onTime:
            ++onTime;
            break;
        case FlightStatusDesignation::late:
            ++late;
            break;
        case FlightStatusDesignation::cancelled:
            ++cancelled;
            break;
        }
        if (!timezone) {
            const QTimeZone zone(int(item->offset));
            if (zone.isValid())
                timezone = zone;
        }
        board.items.push_back(std::move(item));
    }
    if (const double count = double(board.items.size()); count > 0)
        board.fractions = { early / count, onTime / count, late / count, cancelled / count };
    std::sort(board.items.begin(), board.items.end(),
        [](const AirportBoardItemPtr& a, const AirportBoardItemPtr& b) { return boardItemOrder(*a, *b); });
    return board;
}

} // namespace

std::optional<AirportBoardReply> parseAirportBoardReply(const QVariant& payload)
{
    if (payload.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = payload.toMap();
    AirportBoardReply reply;
    reply.arrivals = readBoard(map, kArrivalKeys, reply.timezone);
    reply.departures = readBoard(map, kDepartureKeys, reply.timezone);
    return reply;
}
