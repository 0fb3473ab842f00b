// Look-ups in the bundled lookup database. Every look-up opens its own read-only connection,
// binds the codes it is given as parameters (a code is data, never SQL) and closes again;
// columns are read by position, and a NULL text reads as the empty text.

#include <DataManagers/TARNFlightDataManager.h>

#include <DataManagers/DataManagersLogging.h>
#include <Platform/Foundation/ApplicationPaths.h>

#include <Platform/Map/SphericalGeometry.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <cmath>
#include <functional>

namespace {

constexpr double kMilesPerMetre = 0.000621371192;

using Row = std::function<void(SQLite::Statement&)>;

// Runs one statement with its parameters bound; false when the database cannot be opened or
// the statement not prepared.
bool runQuery(const char* sql, const QStringList& parameters, const Row& onRow)
{
    try {
        SQLite::Database database(TARNFlightDataManager::lookupDatabasePath().toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement statement(database, sql);
        for (int i = 0; i < parameters.size(); ++i)
            statement.bind(i + 1, parameters[i].toStdString());
        while (statement.executeStep())
            onRow(statement);
        return true;
    } catch (const std::exception& error) {
        qCWarning(lcDataManagers) << "Lookup failed:" << error.what();
        return false;
    }
}

QString text(SQLite::Statement& statement, int column)
{
    const QString value = QString::fromUtf8(statement.getColumn(column).getText(""));
    return value.isNull() ? QStringLiteral("") : value;
}

// A one-letter code is an unknown airport, but only once the database could be opened.
bool isDatabaseReadable()
{
    return QFileInfo(TARNFlightDataManager::lookupDatabasePath()).isReadable();
}

const char* airportStatement(const QString& code)
{
    if (code.size() == 3)
        return "select * from airports where IATA = ?";
    if (code.size() == 4)
        return "select * from airports where ICAO = ?";
    return nullptr;
}

} // namespace

QString TARNFlightDataManager::lookupDatabasePath()
{
    return sv::ApplicationPaths::bundleFile(QStringLiteral("svlookup.db"));
}

bool TARNFlightDataManager::isUnknownAirportCode(const QString& code)
{
    return code.isNull() || code == QLatin1String("*") || code == QLatin1String("????");
}

QStringList TARNFlightDataManager::routePieces(const QString& route)
{
    if (route.isNull())
        return {};
    static const QRegularExpression separators(QStringLiteral("[->,.]"));
    return route.split(separators);
}

std::optional<AirportNames> TARNFlightDataManager::airportNames(const QString& code) const
{
    const char* sql = airportStatement(code);
    if (!sql)
        return std::nullopt;
    std::optional<AirportNames> names;
    runQuery(sql, { code }, [&](SQLite::Statement& row) {
        names = AirportNames { text(row, 1), text(row, 2), text(row, 10) };
    });
    return names;
}

QString TARNFlightDataManager::getAirportFullName(const QString& code) const
{
    if (isUnknownAirportCode(code) || (code.size() == 1 && isDatabaseReadable()))
        return QCoreApplication::translate("Localizable", "Unknown");
    const auto names = airportNames(code);
    return names ? names->fullName() : QString();
}

std::optional<AirportNames> TARNFlightDataManager::getAirportFullNameArray(const QString& code) const
{
    if (isUnknownAirportCode(code) || code.size() == 1)
        return std::nullopt;
    return airportNames(code);
}

std::optional<sv::Coordinate2D> TARNFlightDataManager::getAirportLocation(const QString& code) const
{
    if (isUnknownAirportCode(code))
        return std::nullopt;
    const char* sql = airportStatement(code);
    if (!sql)
        return std::nullopt;
    std::optional<sv::Coordinate2D> location;
    runQuery(sql, { code }, [&](SQLite::Statement& row) {
        location = sv::Coordinate2D { double(float(row.getColumn(5).getDouble())),
            double(float(row.getColumn(6).getDouble())) };
    });
    return location;
}

QList<RouteAirport> TARNFlightDataManager::getExpandedAirportInfoFromRoute(const QString& route) const
{
    QList<RouteAirport> entries;
    for (const QString& piece : routePieces(route))
        entries << RouteAirport { piece, getAirportFullNameArray(piece).value_or(AirportNames::unknown()) };
    return entries;
}

QString TARNFlightDataManager::getRouteText(const QString& route) const
{
    const QStringList pieces = routePieces(route);
    QString result = QStringLiteral("");
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString name = getAirportFullName(pieces[i]);
        // A piece without a name is shown as it was written.
        result += name.isNull() ? pieces[i] : name;
        if (i + 1 < pieces.size())
            result += QStringLiteral("\nto\n");
    }
    return result;
}

QStringList TARNFlightDataManager::getRouteTextArray(const QString& route, bool convertToFullName) const
{
    QStringList result;
    for (const QString& piece : routePieces(route)) {
        const QString entry = convertToFullName ? getAirportFullName(piece) : piece;
        if (!entry.isNull())
            result << entry;
    }
    return result;
}

std::optional<QVariantMap> TARNFlightDataManager::getAirportDistancesWithDepartureApt(
    const QString& departure, const QString& arrival, const sv::Coordinate2D& currentLocation) const
{
    if (isUnknownAirportCode(departure) || isUnknownAirportCode(arrival))
        return std::nullopt;
    struct Airport {
        QString name;
        sv::Coordinate2D location;
    };
    QHash<QString, Airport> byCode;
    runQuery("SELECT * FROM Airports WHERE ICAO IN (?, ?) OR IATA IN (?, ?)",
        { departure, arrival, departure, arrival }, [&](SQLite::Statement& row) {
            const Airport airport { text(row, 1), { row.getColumn(5).getDouble(), row.getColumn(6).getDouble() } };
            byCode.insert(text(row, 3), airport);
            byCode.insert(text(row, 4), airport);
        });
    if (!byCode.contains(departure) || !byCode.contains(arrival))
        return std::nullopt;
    const Airport from = byCode.value(departure);
    const Airport to = byCode.value(arrival);
    const double total = sv::geometryDistance(from.location, to.location) * kMilesPerMetre;
    const double fromDeparture = sv::geometryDistance(from.location, currentLocation) * kMilesPerMetre;
    double percentage = fromDeparture / total * 100.0;
    if (!(percentage < 100.0))
        percentage = 100.0;
    return QVariantMap {
        { QStringLiteral("totalDistance"), total },
        { QStringLiteral("distanceFromDeparture"), fromDeparture },
        { QStringLiteral("percentageIntoJourney"), qint64(std::trunc(percentage)) },
        { QStringLiteral("depaptName"), from.name },
        { QStringLiteral("arraptName"), to.name },
    };
}

std::optional<QStringList> TARNFlightDataManager::getAircraftFullNameArray(const QString& typeDesignator) const
{
    if (typeDesignator.isEmpty())
        return std::nullopt;
    std::optional<QStringList> result;
    runQuery("select * from Aircraft a where TypeDesignator = ?", { typeDesignator }, [&](SQLite::Statement& row) {
        QString maker = text(row, 1).toLower();
        if (!maker.isEmpty())
            maker[0] = maker[0].toUpper();
        result = QStringList { maker, text(row, 2), QStringLiteral("%1 %2 Engines").arg(text(row, 6), text(row, 5)) };
    });
    return result;
}

QVariantList TARNFlightDataManager::getAirportsArray() const
{
    QVariantList airports;
    runQuery("SELECT * FROM airports", {}, [&](SQLite::Statement& row) {
        airports << QVariantMap {
            { QStringLiteral("name"), text(row, 1) },
            { QStringLiteral("city"), text(row, 2) },
            { QStringLiteral("country"), text(row, 10) },
            { QStringLiteral("iata"), text(row, 3) },
            { QStringLiteral("icao"), text(row, 4) },
            { QStringLiteral("lat"), double(float(row.getColumn(5).getDouble())) },
            { QStringLiteral("lon"), double(float(row.getColumn(6).getDouble())) },
        };
    });
    return airports;
}

QString TARNFlightDataManager::airlineColumn(const QString& code, int column) const
{
    const char* sql = code.size() == 2 ? "select * from airlines where IATA = ?"
        : code.size() == 3             ? "select * from airlines where ICAO = ?"
                                       : nullptr;
    if (code.isNull() || !sql)
        return {};
    QString value;
    runQuery(sql, { code }, [&](SQLite::Statement& row) { value = text(row, column); });
    return value;
}

QString TARNFlightDataManager::getAirlineName(const QString& code) const
{
    return airlineColumn(code, 1);
}

QString TARNFlightDataManager::getAirlineCallsign(const QString& code) const
{
    const QString callsign = airlineColumn(code, 5);
    return callsign.size() >= 2 ? callsign : QString();
}

QString TARNFlightDataManager::getAirlineCountry(const QString& code) const
{
    return airlineColumn(code, 6);
}

QString TARNFlightDataManager::getAirlineICAO(const QString& code) const
{
    QString icao;
    runQuery("select ICAO from airlines where IATA = ? OR ICAO = ?", { code, code },
        [&](SQLite::Statement& row) { icao = text(row, 0); });
    return icao;
}

QString TARNFlightDataManager::getAirlineCountryFromPrefix(const QString& prefix) const
{
    QString country;
    runQuery(
        "select * from Prefix where Prefix = ?", { prefix }, [&](SQLite::Statement& row) { country = text(row, 0); });
    return country;
}
