#pragma once

#include <DataManagers/AirportRecords.h>
#include <Platform/Map/MapGeometry.h>

#include <QColor>
#include <QDate>
#include <QLocale>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Measured values of an aircraft in the user's units, small date and status texts, look-ups
// in the bundled lookup database "svlookup.db" and the decoding of airline schedule records.
// The number separators are those of the locale at creation; the units are read from the
// settings store at every call. A null QString stands for "no result".
class TARNFlightDataManager {
public:
    static TARNFlightDataManager& sharedInstance();
    explicit TARNFlightDataManager(const QLocale& locale = QLocale());

    // Unit conversion and formatting.
    [[nodiscard]] double convertedDistanceWithMiles(double miles) const;
    [[nodiscard]] double convertedSpeedWithKnots(double knots) const;
    [[nodiscard]] double convertedAltitudeWithFeet(double feet) const;
    [[nodiscard]] QString formattedDistanceWithMiles(double miles) const;
    [[nodiscard]] QString formattedSpeedWithKnots(double knots) const;
    [[nodiscard]] QString formattedAltitudeWithFeet(double feet) const;
    [[nodiscard]] QString formattedVertRateWithValue(double feetPerMinute) const;
    [[nodiscard]] QString formattedHeadingWithValue(double degrees) const;
    // A number as the unit texts write it, with no conversion (values already in the user's units).
    [[nodiscard]] QString formattedWholeNumber(double value) const { return formattedNumber(value, Rounding::Whole); }
    [[nodiscard]] QString formattedAltitudeUnit() const;
    [[nodiscard]] QString formattedSpeedUnit() const;

    // Dates.
    [[nodiscard]] QString formattedTimestampWithValue(double secondsSince1970) const;
    [[nodiscard]] QString formattedDateWithString(const QString& ddMMyy) const;
    [[nodiscard]] QString ageOfAircraftSinceDate(const QString& ddMMyy) const;
    [[nodiscard]] QString ageOfAircraftSinceDate(const QString& ddMMyy, const QDate& today) const;

    // Flight-status codes 0 landed, 1 delayed, 2 early, 3 on time.
    [[nodiscard]] QString formattedFlightStatus(const QVariant& code) const;
    [[nodiscard]] QString formattedShortFlightStatus(const QVariant& code) const;
    [[nodiscard]] QColor colorForFlightStatus(const QVariant& code) const;

    // Airport look-ups: a code of three characters is IATA, of four ICAO.
    [[nodiscard]] QString getAirportFullName(const QString& code) const;
    [[nodiscard]] std::optional<AirportNames> getAirportFullNameArray(const QString& code) const;
    [[nodiscard]] std::optional<sv::Coordinate2D> getAirportLocation(const QString& code) const;
    [[nodiscard]] QList<RouteAirport> getExpandedAirportInfoFromRoute(const QString& route) const;
    [[nodiscard]] QString getRouteText(const QString& route) const;
    [[nodiscard]] QStringList getRouteTextArray(const QString& route, bool convertToFullName) const;
    [[nodiscard]] std::optional<QVariantMap> getAirportDistancesWithDepartureApt(
        const QString& departure, const QString& arrival, const sv::Coordinate2D& currentLocation) const;

    // Further look-ups.
    [[nodiscard]] std::optional<QStringList> getAircraftFullNameArray(const QString& typeDesignator) const;
    [[nodiscard]] QVariantList getAirportsArray() const;
    [[nodiscard]] QString getAirlineName(const QString& code) const;
    [[nodiscard]] QString getAirlineCallsign(const QString& code) const;
    [[nodiscard]] QString getAirlineCountry(const QString& code) const;
    [[nodiscard]] QString getAirlineICAO(const QString& code) const;
    [[nodiscard]] QString getAirlineCountryFromPrefix(const QString& prefix) const;

    // Schedule records.
    [[nodiscard]] std::optional<QVariantMap> parseOAGData(const QStringList& fields) const;
    [[nodiscard]] QString formatCodedString(
        const QString& coded, const QMap<QString, QString>& dictionary, int charLength) const;
    [[nodiscard]] QString formattedHHMMTimeWithValue(const QString& value) const;
    [[nodiscard]] QString formattedArrivalDayWithValue(const QString& value) const;
    [[nodiscard]] QString formattedDaysWithValue(const QString& value) const;
    [[nodiscard]] QString formattedServiceTypeWithValue(const QString& value) const;
    [[nodiscard]] QStringList formattedPassengerClassesWithValue(const QString& value) const;
    [[nodiscard]] QString formattedFreightClassesWithValue(const QString& value) const;
    [[nodiscard]] std::optional<QStringList> decodeFullRouting(const QString& value) const;

    // The route separators "-", ">", "," and ".".
    [[nodiscard]] static QStringList routePieces(const QString& route);
    // The codes a route gives for an airport it does not know ("*", "????"), and none.
    [[nodiscard]] static bool isUnknownAirportCode(const QString& code);
    [[nodiscard]] static QString lookupDatabasePath();

private:
    enum class Rounding { Whole, OneFraction };
    [[nodiscard]] QString formattedNumber(double value, Rounding rounding) const;
    [[nodiscard]] std::optional<AirportNames> airportNames(const QString& code) const;
    [[nodiscard]] QString airlineColumn(const QString& code, int column) const;

    QLocale m_locale;
};
