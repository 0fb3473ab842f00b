#include <ViewControllers/PlaneDetailView/PlaneDetailSectionContent.h>

#include <DataManagers/FlightStatusManager.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNMarkerKinds.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailLiveValues.h>
#include <ViewControllers/PlaneDetailView/PlaneIdentifiers.h>

#include <Platform/Map/SphericalGeometry.h>
#include <Platform/UI/Localization.h>

#include <QTimeZone>

#include <algorithm>
#include <cmath>

// An airport's name, codes and place are written once, when its marker is made from the
// airports file, so the detail reads them without the marker collection's guard.

namespace {

constexpr double kMetresPerMile = 1609.344;
constexpr double kWideListWidth = 320;

const QString kStatusSection = QStringLiteral("statusData");
const QString kFlightSection = QStringLiteral("flightData");
const QString kAircraftSection = QStringLiteral("aircraftData");
const QString kDynamicSection = QStringLiteral("dynamic");

QString tr(const char* text)
{
    return sv::localizedString(text);
}

std::optional<QString> infoString(const PlaneDetailData& data, const QString& section, const char* key)
{
    if (!data.info())
        return std::nullopt;
    return data.info()->stringValue(section, QString::fromLatin1(key));
}

std::optional<QString> nonNull(const QString& text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

QString airportCode(const std::shared_ptr<TARNAirport>& airport)
{
    if (!airport)
        return tr("N/A");
    const QString code = airport->formattedCode();
    return code.isEmpty() ? tr("N/A") : code;
}

QString airportCity(const std::shared_ptr<TARNAirport>& airport)
{
    if (!airport || airport->city().isEmpty())
        return tr("Unknown");
    return airport->city();
}

DetailColumn column(const char* title, std::optional<QString> value, const char* shortTitle = nullptr,
    std::optional<DetailHelpItem> help = std::nullopt)
{
    return DetailColumn { tr(title), std::move(value), shortTitle ? tr(shortTitle) : QString(), help };
}

// "Number, then a formatter": the stored text read as a number, then formatted in the user's
// units; no value for text that is no number or for a unit the formatter does not know.
template <typename Format> std::optional<QString> numberThen(const std::optional<QString>& text, Format format)
{
    if (!text)
        return std::nullopt;
    const auto number = PlaneDetailLiveValues::parseDecimalNumber(*text);
    if (!number)
        return std::nullopt;
    return nonNull(format(*number));
}

std::optional<QString> withUnit(const std::optional<QString>& text, const QString& unit)
{
    if (!text)
        return std::nullopt;
    return *text + unit;
}

std::optional<QString> joinedList(const PlaneDetailData& data, const char* key)
{
    if (!data.info())
        return std::nullopt;
    const auto list = data.info()->stringArrayValue(kFlightSection, QString::fromLatin1(key));
    if (!list)
        return std::nullopt;
    return list->join(QStringLiteral(", "));
}

PlaneDetailOverviewEnd overviewEnd(const std::optional<FlightStatus>& status, const QTimeZone& zone,
    const QString& estimatedCaption, const QString& actualCaption)
{
    PlaneDetailOverviewEnd end;
    end.actualCaption = estimatedCaption;
    end.scheduled = tr("N/A");
    end.actual = tr("N/A");
    if (!status)
        return end;
    end.hasStatus = true;
    end.scheduled = clockTime(status->scheduledTime, zone);
    const std::optional<QDateTime> second = status->actualTime ? status->actualTime : status->estimatedTime;
    if (second)
        end.actual = clockTime(*second, zone);
    end.relativeTime = status->bestTime;
    end.dotColor = FlightStatusManager::colorForDesignation(status->status);
    end.dotHidden = !status->estimatedTime && !status->actualTime;
    if (status->actualTime)
        end.actualCaption = actualCaption;
    return end;
}

} // namespace

QColor detailOnTimeColor()
{
    return QColor(40, 207, 138);
}

float routeProgress(
    const sv::Coordinate2D& position, const sv::Coordinate2D* departure, const sv::Coordinate2D* arrival)
{
    if (!departure || !arrival)
        return 0;
    const auto travelled = float(sv::geometryDistance(position, *departure) / kMetresPerMile);
    const auto route = float(sv::geometryDistance(*arrival, *departure) / kMetresPerMile);
    // Airports at one place have no route to measure along.
    if (!(route > 0) || !std::isfinite(travelled))
        return 0;
    return std::clamp(travelled / route, 0.0f, 1.0f);
}

QString clockTime(const QDateTime& time, const QTimeZone& zone)
{
    return time.toTimeZone(zone).toString(QStringLiteral("HH:mm"));
}

PlaneDetailTitleLine planeDetailTitleLine(const PlaneDetailAircraft& aircraft, bool replay)
{
    const QString registration = PlaneIdentifiers::registration(aircraft.reg).value_or(tr("N/A"));
    PlaneDetailTitleLine line;
    // The pane hides the playback strip that says so: its top says that what moves is the past,
    // above the registration and flight, which keep their room.
    if (replay) {
        line.runs.push_back({ tr("Replay") + QChar(QChar::LineSeparator), 11, QFont::Bold });
        line.lines = 2;
    }
    line.runs.push_back({ tr("Reg"), 14, QFont::Normal });
    line.runs.push_back({ QStringLiteral(" ") + registration + QStringLiteral("   "), 14, QFont::DemiBold });
    if (!aircraft.fltno.isNull() && aircraft.fltno.isEmpty()) {
        line.runs.push_back({ tr("Callsign"), 14, QFont::Normal });
        line.runs.push_back({ QStringLiteral(" ") + PlaneIdentifiers::callsign(aircraft.callsign).value_or(tr("N/A")),
            14, QFont::DemiBold });
    } else {
        line.runs.push_back({ tr("Flight No."), 14, QFont::Normal });
        line.runs.push_back({ QStringLiteral(" ") + PlaneIdentifiers::flightNumber(aircraft.fltno).value_or(tr("N/A")),
            14, QFont::DemiBold });
    }
    return line;
}

QString planeDetailStatusLine(
    const PlaneDetailData& data, double altitude, double speed, const TARNFlightDataManager& units)
{
    static const QString separator = QStringLiteral(" \u00b7 ");
    QString line = units.formattedAltitudeWithFeet(altitude) + separator + units.formattedSpeedWithKnots(speed);
    if (const auto type = infoString(data, kAircraftSection, "aircraftFullType"))
        line += separator + *type;
    return line;
}

PlaneDetailHeaderContent planeDetailHeaderContent(const PlaneDetailData& data, double shown)
{
    PlaneDetailHeaderContent content;
    content.departureCode = airportCode(data.departureAirport());
    content.arrivalCode = airportCode(data.arrivalAirport());
    content.departureCity = airportCity(data.departureAirport());
    content.arrivalCity = airportCity(data.arrivalAirport());
    content.hasPhotos
        = data.hasFetchedData() && data.photos() && !data.photos()->isEmpty() && !data.thumbnailUnavailable();
    content.spinnerVisible = content.hasPhotos && data.thumbnailImage().isNull();
    if (const auto departure = data.departureStatusAt(shown))
        content.departureTime = departure->bestTime;
    if (const auto arrival = data.arrivalStatusAt(shown)) {
        content.arrivalTime = arrival->bestTime;
        content.barColor = FlightStatusManager::colorForDesignation(arrival->status);
    } else {
        content.barColor = detailOnTimeColor();
    }
    if (data.departureAirport() && data.arrivalAirport()) {
        const sv::Coordinate2D departure = data.departureAirport()->position();
        const sv::Coordinate2D arrival = data.arrivalAirport()->position();
        // The same place as the overview's bar and distances, so that the two bars agree.
        content.progress = routeProgress(data.aircraft().estimatedCoordinate, &departure, &arrival);
    }
    return content;
}

PlaneDetailOverviewContent planeDetailOverviewContent(
    const PlaneDetailData& data, double listWidth, const TARNFlightDataManager& units, double shown)
{
    PlaneDetailOverviewContent content;
    const bool wide = listWidth > kWideListWidth;
    content.scheduledCaption = (wide ? tr("Scheduled") : sv::localizedString("Schd")).toUpper();
    const QString estimatedCaption = (wide ? tr("Estimated") : sv::localizedString("Est")).toUpper();
    const QString actualCaption = (wide ? tr("Actual") : sv::localizedString("Act")).toUpper();
    content.arrivalConstraint = wide ? 25 : 50;
    content.departureConstraint = wide ? 0 : 20;
    content.departureCode = airportCode(data.departureAirport());
    content.arrivalCode = airportCode(data.arrivalAirport());
    content.departureCity = airportCity(data.departureAirport());
    content.arrivalCity = airportCity(data.arrivalAirport());
    if (const auto journey = infoString(data, kFlightSection, "journeyTime"))
        content.journeyTime = sv::stringWithFormat(tr("%@ total time"), { *journey });

    const std::optional<FlightStatus> arrival = data.arrivalStatusAt(shown);
    content.arrival = overviewEnd(arrival, data.arrFormatterTimeZone(), estimatedCaption, actualCaption);
    content.departure
        = overviewEnd(data.departureStatusAt(shown), data.depFormatterTimeZone(), estimatedCaption, actualCaption);

    if (data.departureAirport() && data.arrivalAirport()) {
        const sv::Coordinate2D departure = data.departureAirport()->position();
        const sv::Coordinate2D arrival = data.arrivalAirport()->position();
        const sv::Coordinate2D position = data.aircraft().estimatedCoordinate;
        content.progress = routeProgress(position, &departure, &arrival);
        content.distanceTravelled
            = nonNull(units.formattedDistanceWithMiles(sv::geometryDistance(position, departure) / kMetresPerMile));
        content.distanceRemaining
            = nonNull(units.formattedDistanceWithMiles(sv::geometryDistance(position, arrival) / kMetresPerMile));
    }
    content.barColor = arrival ? FlightStatusManager::colorForDesignation(arrival->status) : detailOnTimeColor();
    return content;
}

std::vector<DetailColumn> planeDetailIdentifierColumns(const PlaneDetailAircraft& aircraft)
{
    return {
        column("Registration", PlaneIdentifiers::registration(aircraft.reg)),
        column("Flight No.", PlaneIdentifiers::flightNumber(aircraft.fltno)),
        column("Callsign", PlaneIdentifiers::callsign(aircraft.callsign)),
    };
}

PlaneDetailLiveValuesContent planeDetailLiveValues(double altitudeFeet, double speedKnots, double heading,
    const std::optional<DetailGraphHighlight>& highlight, const TARNFlightDataManager& units)
{
    PlaneDetailLiveValuesContent content;
    if (highlight) {
        // The graph's values are already in the user's units: only the unit text is added.
        if (!units.formattedAltitudeWithFeet(0).isNull())
            content.altitude = units.formattedWholeNumber(highlight->altitude) + units.formattedAltitudeUnit();
        if (!units.formattedSpeedWithKnots(0).isNull())
            content.speed = units.formattedWholeNumber(highlight->speed) + units.formattedSpeedUnit();
    } else {
        content.altitude = nonNull(units.formattedAltitudeWithFeet(altitudeFeet));
        content.speed = nonNull(units.formattedSpeedWithKnots(speedKnots));
    }
    content.course = units.formattedHeadingWithValue(heading);
    content.heading = heading;
    return content;
}

QString planeDetailSourceText(int visFlag)
{
    switch (visFlag) {
    case visFlagNumber(TARNVisFlag::adsb):
        return tr("ADS-B");
    case visFlagNumber(TARNVisFlag::mlat):
        return tr("MLAT");
    case visFlagNumber(TARNVisFlag::flarm):
        return tr("FLARM");
    case visFlagNumber(TARNVisFlag::faa):
        return tr("FAA");
    case visFlagNumber(TARNVisFlag::estimated):
        return tr("Estimated");
    case visFlagNumber(TARNVisFlag::seasonal):
        return tr("Blocked");
    default:
        return tr("Unknown");
    }
}

std::vector<DetailColumn> planeDetailLiveExtendedRow(
    const PlaneDetailData& data, int item, const TARNFlightDataManager& units)
{
    const PlaneDetailAircraft& aircraft = data.aircraft();
    const auto dynamic
        = [&](const char* key) { return aircraft.replayed ? std::nullopt : infoString(data, kDynamicSection, key); };
    const auto speed = [&](const char* key) {
        return numberThen(dynamic(key), [&](double v) { return units.formattedSpeedWithKnots(v); });
    };
    const auto verticalRate = [&]() -> std::optional<QString> {
        if (!aircraft.replayed)
            return numberThen(dynamic("vertRate"), [&](double v) { return units.formattedVertRateWithValue(v); });
        const auto rate = PlaneDetailLiveValues::replayedVerticalRate(aircraft);
        return rate ? nonNull(units.formattedVertRateWithValue(*rate)) : std::nullopt;
    };
    const auto track = [&]() -> std::optional<QString> {
        if (!aircraft.replayed)
            return dynamic("trackAngle");
        // Whole degrees, as the service writes its own.
        const auto degrees = PlaneDetailLiveValues::replayedTrack(aircraft);
        return degrees ? std::optional<QString>(QString::number(std::lround(*degrees) % 360)) : std::nullopt;
    };
    switch (item) {
    case 0:
        return { column("TAS", speed("trueAirSpeed"), nullptr, DetailHelpItem::tas),
            column("IAS", speed("indicatedAirSpeed"), nullptr, DetailHelpItem::ias),
            column("Mach", dynamic("mach"), nullptr, DetailHelpItem::mach) };
    case 1:
        return { column("Vert Rate", verticalRate(), nullptr, DetailHelpItem::vertRate),
            column("Selected Alt.",
                numberThen(dynamic("selectedAltitude"), [&](double v) { return units.formattedAltitudeWithFeet(v); }),
                nullptr, DetailHelpItem::selectedAlt),
            column("Roll Angle", dynamic("rollAngle"), nullptr, DetailHelpItem::rollAngle) };
    case 2:
        return { column("Mag. Heading", dynamic("magneticHeading"), "Mag Hdg", DetailHelpItem::magHeading),
            column("Target Heading", dynamic("targetHeading"), "Target Hdg", DetailHelpItem::targetHeading),
            column("Track Angle", track(), nullptr, DetailHelpItem::trackAngle) };
    case 3:
        return { column("Wind Speed", speed("windSpeed")),
            column("Wind Direction", dynamic("windDirection"), "Wind Dir"),
            column("Air Temp", withUnit(dynamic("outsideAirTemperature"), QStringLiteral("\u00b0C"))) };
    default:
        return { column("Barometer", withUnit(dynamic("barometer"), QStringLiteral(" hPa"))),
            column("Squawk", nonNull(aircraft.squawk), nullptr, DetailHelpItem::squawk),
            column("Source", planeDetailSourceText(aircraft.visFlag)) };
    }
}

std::vector<DetailColumn> planeDetailAircraftRow(const PlaneDetailData& data, int item)
{
    const auto aircraft = [&](const char* key) { return infoString(data, kAircraftSection, key); };
    if (item == 1)
        return { column("Aircraft Type", aircraft("aircraftFullType")), column("History", tr("View")) };
    const QString& hex = data.aircraft().adshex;
    // A hex address longer than six characters is no ICAO address.
    return { column("Age", aircraft("aircraftAgeString")), column("First Flight", aircraft("firstFlightDate")),
        column("ADSHEX", hex.size() <= 6 ? std::optional<QString>(hex) : std::nullopt) };
}

std::vector<DetailColumn> planeDetailAircraftExtendedRow(const PlaneDetailData& data, int item)
{
    const auto aircraft = [&](const char* key) { return infoString(data, kAircraftSection, key); };
    switch (item) {
    case 0:
        return { column("Rollout", aircraft("rolloutDate")), column("Delivered", aircraft("deliveredDate")),
            column("Registered", aircraft("registeredDate")) };
    case 1:
        return { column("Type", aircraft("typeCode")), column("Con. No.", aircraft("constructionNumber")),
            column("Line No.", aircraft("lineNumber")) };
    default:
        return { column("Engine(s)", aircraft("engineString")) };
    }
}

PlaneDetailFlightHeaderContent planeDetailFlightHeader(const PlaneDetailData& data)
{
    return { tr("Airline"), infoString(data, kAircraftSection, "aicraftOperator").value_or(QString()) };
}

std::optional<QString> planeDetailDaysOfOperation(const PlaneDetailData& data)
{
    return infoString(data, kFlightSection, "daysOfOperation");
}

std::vector<DetailColumn> planeDetailFlightExtendedRow(const PlaneDetailData& data, int item)
{
    const auto flight = [&](const char* key) { return infoString(data, kFlightSection, key); };
    switch (item) {
    case 0:
        return { column("Seats", flight("seats")), column("Freight Class", flight("freightClass")),
            column("Capacity", withUnit(flight("freightCapacity"), QStringLiteral(" ") + tr("tonnes"))) };
    case 1:
        return { column("Service Type", flight("serviceType")) };
    case 2:
        return { column("Passenger Classes", joinedList(data, "passengerClasses")) };
    case 3:
        return { column("Codeshares", joinedList(data, "codeshares")) };
    default:
        return { column("ATC Callsign", infoString(data, kAircraftSection, "airlineATCCallsign")) };
    }
}

QString planeDetailExpansionTitle(DetailSections base, bool replay)
{
    switch (base) {
    case DetailSections::live:
        return replay ? tr("Tap for additional data") : tr("Tap for additional live data");
    case DetailSections::aircraft:
        return tr("Tap for more information on this aircraft");
    default:
        return tr("Tap for more information on this flight");
    }
}
