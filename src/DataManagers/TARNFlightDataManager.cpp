#include <DataManagers/TARNFlightDataManager.h>

#include <Application/TARNSettingsManager.h>
#include <Platform/Foundation/Values.h>

#include <QCoreApplication>
#include <QDateTime>

#include <cfenv>
#include <cmath>

namespace {

constexpr double kKilometresPerMile = 1.609344;
constexpr double kKilometresPerHourPerKnot = 1.852;
constexpr double kMilesPerHourPerKnot = 1.15077945;
constexpr double kMetresPerFoot = 0.3048;

QString localized(const char* text)
{
    return QCoreApplication::translate("Localizable", text);
}

// Two-digit years fall within the 80 years before and the 20 years after today.
QDate dateFromDDMMYY(const QString& text)
{
    QDate date = QDate::fromString(text, QStringLiteral("dd-MM-yy"));
    if (!date.isValid())
        return {};
    const int today = QDate::currentDate().year();
    int year = (today / 100) * 100 + date.year() % 100;
    if (year > today + 20)
        year -= 100;
    return QDate(year, date.month(), date.day());
}

} // namespace

TARNFlightDataManager& TARNFlightDataManager::sharedInstance()
{
    static TARNFlightDataManager manager;
    return manager;
}

TARNFlightDataManager::TARNFlightDataManager(const QLocale& locale)
    : m_locale(locale)
{
    // Decimal style always groups thousands, also in locales whose defaults leave it out.
    m_locale.setNumberOptions(m_locale.numberOptions() & ~QLocale::OmitGroupSeparator);
}

QString TARNFlightDataManager::formattedNumber(double value, Rounding rounding) const
{
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, 12.25 gives 12.2.
    const double scale = rounding == Rounding::Whole ? 1.0 : 10.0;
    const int previousMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double rounded = std::nearbyint(value * scale) / scale;
    std::fesetround(previousMode);
    if (rounded == 0)
        rounded = 0; // no "-0"
    const bool whole = std::trunc(rounded) == rounded;
    return m_locale.toString(rounded, 'f', rounding == Rounding::Whole || whole ? 0 : 1);
}

double TARNFlightDataManager::convertedDistanceWithMiles(double miles) const
{
    return TARNSettingsManager::sharedInstance().distanceUnit() == DistanceUnit::kilometres ? miles * kKilometresPerMile
                                                                                            : miles;
}

double TARNFlightDataManager::convertedSpeedWithKnots(double knots) const
{
    switch (TARNSettingsManager::sharedInstance().speedUnit()) {
    case SpeedUnit::kilometresPerHour:
        return knots * kKilometresPerHourPerKnot;
    case SpeedUnit::milesPerHour:
        return knots * kMilesPerHourPerKnot;
    default:
        return knots;
    }
}

double TARNFlightDataManager::convertedAltitudeWithFeet(double feet) const
{
    return TARNSettingsManager::sharedInstance().altitudeUnit() == AltitudeUnit::metres ? feet * kMetresPerFoot : feet;
}

QString TARNFlightDataManager::formattedDistanceWithMiles(double miles) const
{
    switch (TARNSettingsManager::sharedInstance().distanceUnit()) {
    case DistanceUnit::kilometres:
        return formattedNumber(convertedDistanceWithMiles(miles), Rounding::OneFraction) + QStringLiteral(" km");
    case DistanceUnit::miles:
        return formattedNumber(convertedDistanceWithMiles(miles), Rounding::OneFraction) + QStringLiteral(" miles");
    }
    return {};
}

QString TARNFlightDataManager::formattedSpeedWithKnots(double knots) const
{
    switch (TARNSettingsManager::sharedInstance().speedUnit()) {
    case SpeedUnit::kilometresPerHour:
    case SpeedUnit::milesPerHour:
    case SpeedUnit::knots:
        return formattedNumber(convertedSpeedWithKnots(knots), Rounding::Whole) + formattedSpeedUnit();
    }
    return {};
}

QString TARNFlightDataManager::formattedAltitudeWithFeet(double feet) const
{
    switch (TARNSettingsManager::sharedInstance().altitudeUnit()) {
    case AltitudeUnit::metres:
    case AltitudeUnit::feet:
        return formattedNumber(convertedAltitudeWithFeet(feet), Rounding::Whole) + formattedAltitudeUnit();
    }
    return {};
}

QString TARNFlightDataManager::formattedVertRateWithValue(double feetPerMinute) const
{
    return formattedNumber(feetPerMinute, Rounding::Whole) + QStringLiteral("ft/min");
}

QString TARNFlightDataManager::formattedHeadingWithValue(double degrees) const
{
    return QString::asprintf("%.0f", degrees) + QChar(0x00B0);
}

QString TARNFlightDataManager::formattedAltitudeUnit() const
{
    return TARNSettingsManager::sharedInstance().altitudeUnit() == AltitudeUnit::metres ? QStringLiteral("m")
                                                                                        : QStringLiteral("ft");
}

QString TARNFlightDataManager::formattedSpeedUnit() const
{
    switch (TARNSettingsManager::sharedInstance().speedUnit()) {
    case SpeedUnit::kilometresPerHour:
        return QStringLiteral("km/h");
    case SpeedUnit::milesPerHour:
        return QStringLiteral("mph");
    default:
        return QStringLiteral("kts");
    }
}

QString TARNFlightDataManager::formattedTimestampWithValue(double secondsSince1970) const
{
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(qint64(std::floor(secondsSince1970 * 1000.0)), Qt::UTC);
    return instant.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" UTC");
}

QString TARNFlightDataManager::formattedDateWithString(const QString& ddMMyy) const
{
    const QDate date = dateFromDDMMYY(ddMMyy);
    if (!date.isValid())
        return ddMMyy;
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString TARNFlightDataManager::ageOfAircraftSinceDate(const QString& ddMMyy) const
{
    return ageOfAircraftSinceDate(ddMMyy, QDate::currentDate());
}

QString TARNFlightDataManager::ageOfAircraftSinceDate(const QString& ddMMyy, const QDate& today) const
{
    const QDate date = dateFromDDMMYY(ddMMyy);
    if (!date.isValid())
        return QStringLiteral("");
    int months = (today.year() - date.year()) * 12 + today.month() - date.month();
    if (today.day() < date.day())
        --months;
    // A date still to come counts as no age at all.
    months = std::max(months, 0);
    const int years = months / 12;
    if (years >= 1)
        return QStringLiteral("| %1 year%2 old").arg(years).arg(years == 1 ? QString() : QStringLiteral("s"));
    return QStringLiteral("| %1 month%2 old").arg(months).arg(months == 1 ? QString() : QStringLiteral("s"));
}

namespace {

struct FlightStatusText {
    const char* text;
    const char* shortText;
    QColor color;
};

// Codes 0 to 3; anything else is "N/A" in black.
const FlightStatusText* flightStatusText(const QVariant& code)
{
    static const FlightStatusText kTexts[] = {
        { "Landed", "Landed", QColor(31, 149, 217) },
        { "Delayed", "Delayed", QColor(217, 31, 31) },
        { "Ahead of schedule", "Early", QColor(140, 200, 35) },
        { "On time", "On time", QColor(140, 200, 35) },
    };
    const qint64 index = sv::integerValue(code);
    return index >= 0 && index < qint64(std::size(kTexts)) ? &kTexts[index] : nullptr;
}

} // namespace

QString TARNFlightDataManager::formattedFlightStatus(const QVariant& code) const
{
    const auto* entry = flightStatusText(code);
    return localized(entry ? entry->text : "N/A");
}

QString TARNFlightDataManager::formattedShortFlightStatus(const QVariant& code) const
{
    const auto* entry = flightStatusText(code);
    return localized(entry ? entry->shortText : "N/A");
}

QColor TARNFlightDataManager::colorForFlightStatus(const QVariant& code) const
{
    const auto* entry = flightStatusText(code);
    return entry ? entry->color : QColor(Qt::black);
}
