// Decoding of airline schedule records: one record of at least 84 field texts becomes a
// dictionary of named fields with readable texts beside the coded ones.

#include <DataManagers/TARNFlightDataManager.h>

#include <QCoreApplication>

namespace {

constexpr int kScheduleRecordLength = 84;

QString localizedScheduleText(const char* text)
{
    return QCoreApplication::translate("Localizable", text);
}

QMap<QString, QString> localizedTable(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    QMap<QString, QString> table;
    for (const auto& [code, text] : entries)
        table.insert(QString::fromLatin1(code), localizedScheduleText(text));
    return table;
}

struct PlainField {
    int position;
    const char* key;
};

constexpr PlainField kPlainFields[] = {
    { 0, "carrier_code" },
    { 1, "flightno" },
    { 2, "carrier_code_2" },
    { 3, "flightno_2" },
    { 6, "departure_airport" },
    { 7, "departure_city" },
    { 8, "departure_country" },
    { 9, "arrival_airport" },
    { 10, "arrival_city" },
    { 11, "arrival_country" },
    { 12, "departure_time" },
    { 13, "arrival_time" },
    { 14, "arrival_day" },
    { 15, "elapsed_journey_time" },
    { 16, "days_of_operation" },
    { 17, "num_stops" },
    { 22, "general_aircraft_code" },
    { 23, "specific_aircraft_code" },
    { 24, "service_type_code" },
    { 25, "num_seats" },
    { 26, "freight_capacity" },
    { 37, "freight_classes" },
    { 38, "restriction" },
    { 39, "dom_int_marker" },
    { 40, "effective_from_date" },
    { 41, "effective_to_date" },
    { 42, "full_routing" },
    { 43, "longest_sector" },
    { 44, "distance" },
    { 45, "shared_airline_designator" },
    { 46, "multi_carrier_designator" },
    { 47, "flight_duplication" },
    { 48, "aircraft_owner" },
    { 49, "operating_marker" },
    { 50, "ghost_flight" },
    { 51, "duplicate" },
    { 82, "departure_terminal_indicator" },
    { 83, "arrival_terminal_indicator" },
};

} // namespace

std::optional<QVariantMap> TARNFlightDataManager::parseOAGData(const QStringList& fields) const
{
    if (fields.size() < kScheduleRecordLength)
        return std::nullopt;
    QVariantMap record;
    for (const PlainField& field : kPlainFields)
        record.insert(QString::fromLatin1(field.key), fields[field.position]);
    for (int n = 1; n <= 10; ++n)
        record.insert(QStringLiteral("passenger_class_%1").arg(n), fields[26 + n]);
    for (int n = 1; n <= 15; ++n) {
        record.insert(QStringLiteral("duplicate_carrier_%1").arg(n), fields[52 + 2 * (n - 1)]);
        record.insert(QStringLiteral("duplicate_flight_%1").arg(n), fields[53 + 2 * (n - 1)]);
    }

    const QString notAvailable = localizedScheduleText("N/A");
    auto orNotAvailable = [&](const QString& text) { return text.isNull() ? notAvailable : text; };
    record.insert(QStringLiteral("departure_time_formatted"), orNotAvailable(formattedHHMMTimeWithValue(fields[12])));
    record.insert(QStringLiteral("arrival_time_formatted"), orNotAvailable(formattedHHMMTimeWithValue(fields[13])));
    record.insert(QStringLiteral("arrival_day_formatted"), orNotAvailable(formattedArrivalDayWithValue(fields[14])));
    record.insert(
        QStringLiteral("elapsed_journey_time_formatted"), orNotAvailable(formattedHHMMTimeWithValue(fields[15])));
    record.insert(QStringLiteral("days_of_operation_formatted"), orNotAvailable(formattedDaysWithValue(fields[16])));
    record.insert(
        QStringLiteral("service_type_code_formatted"), orNotAvailable(formattedServiceTypeWithValue(fields[24])));
    record.insert(QStringLiteral("passenger_classes_formatted"),
        formattedPassengerClassesWithValue(fields.mid(27, 10).join(QString())));
    record.insert(
        QStringLiteral("freight_classes_formatted"), orNotAvailable(formattedFreightClassesWithValue(fields[37])));
    if (const auto routing = decodeFullRouting(fields[42]))
        record.insert(QStringLiteral("full_routing_formatted"), *routing);

    QStringList sharedDesignators;
    for (int n = 1; n <= 15; ++n) {
        const QString carrier = fields[52 + 2 * (n - 1)];
        const QString flight = fields[53 + 2 * (n - 1)];
        if (!carrier.isEmpty() && !flight.isEmpty())
            sharedDesignators << carrier + flight;
    }
    record.insert(QStringLiteral("shared_designator"), sharedDesignators);
    return record;
}

QString TARNFlightDataManager::formatCodedString(
    const QString& coded, const QMap<QString, QString>& dictionary, int charLength) const
{
    if (charLength <= 0 || coded.size() < charLength)
        return {};
    QStringList texts;
    // Whole pieces only: a remainder shorter than a code is not a code.
    for (qsizetype offset = 0; offset + charLength <= coded.size(); offset += charLength) {
        const auto it = dictionary.constFind(coded.mid(offset, charLength).toUpper());
        if (it != dictionary.constEnd())
            texts << it.value();
    }
    return texts.isEmpty() ? QString() : texts.join(QStringLiteral(", "));
}

QString TARNFlightDataManager::formattedHHMMTimeWithValue(const QString& value) const
{
    switch (value.size()) {
    case 4:
        return value.left(2) + QLatin1Char(':') + value.right(2);
    case 3:
        return QStringLiteral("0") + value.left(1) + QLatin1Char(':') + value.right(2);
    case 2:
        return QStringLiteral("00:") + value;
    default:
        return {};
    }
}

QString TARNFlightDataManager::formattedArrivalDayWithValue(const QString& value) const
{
    if (value.isEmpty())
        return localizedScheduleText("Same day");
    static const auto table = localizedTable({ { "1", "Next day" }, { "2", "2 days later" }, { "P", "Previous day" } });
    return formatCodedString(value, table, 1);
}

QString TARNFlightDataManager::formattedDaysWithValue(const QString& value) const
{
    static const auto table = localizedTable({ { "1", "Mon" }, { "2", "Tue" }, { "3", "Wed" }, { "4", "Thu" },
        { "5", "Fri" }, { "6", "Sat" }, { "7", "Sun" } });
    return formatCodedString(value, table, 1);
}

QString TARNFlightDataManager::formattedServiceTypeWithValue(const QString& value) const
{
    static const auto table = localizedTable({ { "A", "Cargo/Mail service" }, { "C", "Charter" }, { "F", "Cargo/Mail" },
        { "G", "Normal passenger" }, { "J", "Normal passenger" }, { "M", "Mail only" }, { "Q", "Passenger/Cargo" },
        { "S", "Shuttle" }, { "U", "Passenger (surface)" }, { "V", "Cargo/Mail (surface)" } });
    return formatCodedString(value, table, 1);
}

QStringList TARNFlightDataManager::formattedPassengerClassesWithValue(const QString& value) const
{
    static const std::pair<const char*, const char*> kClasses[] = {
        { "AFP", "First class" },
        { "BHKLMNQRSTXYV", "Economy" },
        { "CDJZ", "Business class" },
        { "EU", "Shuttle" },
        { "W", "Premium economy" },
    };
    QStringList texts;
    for (const auto& [letters, text] : kClasses) {
        const QString set = QString::fromLatin1(letters);
        if (std::any_of(value.begin(), value.end(), [&](QChar c) { return set.contains(c); }))
            texts << localizedScheduleText(text);
    }
    return texts;
}

QString TARNFlightDataManager::formattedFreightClassesWithValue(const QString& value) const
{
    if (value.size() < 2)
        return {};
    QStringList pairs;
    for (qsizetype offset = 0; offset + 2 <= value.size(); offset += 2)
        pairs << value.mid(offset, 2);
    QString text;
    if (pairs.contains(QLatin1String("BB")))
        text = localizedScheduleText("Loose cargo");
    if (pairs.contains(QLatin1String("LL")) || pairs.contains(QLatin1String("LP")))
        text = localizedScheduleText("Containers");
    if (pairs.contains(QLatin1String("MG")))
        text = localizedScheduleText("Mail");
    if (pairs.contains(QLatin1String("PP")))
        text = localizedScheduleText("Pallets");
    return text;
}

std::optional<QStringList> TARNFlightDataManager::decodeFullRouting(const QString& value) const
{
    if (value.size() < 3)
        return std::nullopt;
    QStringList names;
    // Whole three-letter codes only: the routing text is never read past its end.
    for (qsizetype offset = 0; offset + 3 <= value.size(); offset += 3) {
        const QString name = getAirportFullName(value.mid(offset, 3));
        if (!name.isNull())
            names << name;
    }
    return names;
}
