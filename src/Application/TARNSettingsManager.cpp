#include <Application/TARNSettingsManager.h>

#include <Platform/Device/IdleTimer.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Foundation/Values.h>

#include <QLocale>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

std::mutex g_sharedMutex;
std::unique_ptr<TARNSettingsManager> g_shared;

// Regions whose users expect km/h, metres and kilometres until they choose otherwise
// ("150" is Europe as a whole).
constexpr std::array kMetricRegions { "AU", "CA", "NZ", "NL", "DE", "FR", "ES", "150", "IT", "SE" };

QString currentCountryCode()
{
    const QLocale locale;
    if (locale.territory() == QLocale::AnyTerritory)
        return {};
    return QLocale::territoryToCode(locale.territory());
}

} // namespace

TARNSettingsManager& TARNSettingsManager::sharedInstance()
{
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared)
        g_shared = std::make_unique<TARNSettingsManager>(sv::UserDefaults::standard());
    return *g_shared;
}

void TARNSettingsManager::resetSharedInstanceForTesting()
{
    std::lock_guard lock(g_sharedMutex);
    g_shared.reset();
}

TARNSettingsManager::TARNSettingsManager(sv::UserDefaults& defaults)
    : m_defaults(defaults)
{
    loadSettings();
}

qint64 TARNSettingsManager::integerSetting(const char* key, qint64 absent) const
{
    const QString name = QString::fromLatin1(key);
    return m_defaults.objectForKey(name).isValid() ? m_defaults.integerForKey(name) : absent;
}

bool TARNSettingsManager::boolSetting(const char* key, bool absent) const
{
    const QString name = QString::fromLatin1(key);
    return m_defaults.objectForKey(name).isValid() ? m_defaults.boolForKey(name) : absent;
}

double TARNSettingsManager::doubleSetting(const char* key, double absent) const
{
    const QString name = QString::fromLatin1(key);
    return m_defaults.objectForKey(name).isValid() ? m_defaults.doubleForKey(name) : absent;
}

void TARNSettingsManager::loadSettings()
{
    if (!m_defaults.boolForKey(QStringLiteral("kHasAttemptedSettingsMigration"))) {
        attemptSettingsMigration();
        m_defaults.setBool(true, QStringLiteral("kHasAttemptedSettingsMigration"));
        m_defaults.synchronize();
    }
    m_mapProvider = codeSetting("kMapProvider", MapProvider::platform);
    m_mapType = codeSetting("kMapType", MapStyle::standard);
    // Colour scheme, flight paths, labels and airports are chosen afresh at every launch.
    m_planeColor = 0;
    m_movePlanes = boolSetting("kMovePlanes", true);
    m_showFlightPaths = false;
    m_showPlaneLabels = false;
    m_showAirports = true;
    m_icaoType = codeSetting("kICAOType", AirportCodeStyle::iata);
    m_bookmarkLat = doubleSetting("kBookmarkLat", 0);
    m_bookmarkLon = doubleSetting("kBookmarkLon", 0);
    m_bookmarkLatSpan = doubleSetting("kBookmarkLatSpan", 0);
    m_bookmarkLonSpan = doubleSetting("kBookmarkLonSpan", 0);
    m_bookmarkUUID = m_defaults.stringForKey(QStringLiteral("kBookmarkuuid"));
    m_airportTimezone = codeSetting("kAirportTimezone", AirportTimeZone::airport);
    m_showUserLocation = boolSetting("kShowUserLocation", false);
    m_showNightDayOverlay = boolSetting("kShowNightDayOverlay", true);
    m_showBoldAirportCodes = boolSetting("kShowBoldAirportCodes", false);
    m_injectSanta = boolSetting("kInjectSanta", false);
    m_highlightMarkerMatch = boolSetting("kHighlightMarkerMatch", false);
    m_screenSleep = boolSetting("kScreenSleep", true);
    m_planeLabelContent = codeSetting("kPlaneLabelContent", PlaneLabelContent::airlineLogo);
    m_arRange = static_cast<float>(doubleSetting("kARRangeNew", 56327.0));
    m_markerDebug = boolSetting("kMarkerDebug", false);
    m_hasShownIntroView = boolSetting("kHasShownIntroView", false);
    m_hasInteractedWithPlaybackSlider = boolSetting("kHasInteractedWithPlaybackSlider", false);
    sv::IdleTimer::setDisabled(!m_screenSleep);
    setupMeasures();
}

void TARNSettingsManager::setupMeasures()
{
    const QString country = currentCountryCode();
    bool metric = false;
    for (const char* region : kMetricRegions)
        metric = metric || country == QLatin1String(region);
    // A stored unit always wins: the region only decides for a user who never chose.
    m_speedUnit = codeSetting("kSpeedUnit", metric ? SpeedUnit::kilometresPerHour : SpeedUnit::knots);
    m_altitudeUnit = codeSetting("kAltitudeUnit", metric ? AltitudeUnit::metres : AltitudeUnit::feet);
    m_distanceUnit = codeSetting("kDistanceUnit", metric ? DistanceUnit::kilometres : DistanceUnit::miles);
}

bool TARNSettingsManager::applyToProperty(const QVariant& value, const QString& key)
{
    using Setter = std::function<void(TARNSettingsManager&, const QVariant&)>;
    auto integer = [](qint64 TARNSettingsManager::*field) {
        return Setter([field](TARNSettingsManager& s, const QVariant& v) { s.*field = sv::integerValue(v); });
    };
    auto code = []<typename Code>(Code TARNSettingsManager::*field) {
        return Setter(
            [field](TARNSettingsManager& s, const QVariant& v) { s.*field = settingCode<Code>(sv::integerValue(v)); });
    };
    auto boolean = [](bool TARNSettingsManager::*field) {
        return Setter([field](TARNSettingsManager& s, const QVariant& v) { s.*field = sv::boolValue(v); });
    };
    auto real = [](double TARNSettingsManager::*field) {
        return Setter([field](TARNSettingsManager& s, const QVariant& v) { s.*field = sv::doubleValue(v); });
    };
    static const std::unordered_map<std::string, Setter> setters {
        { "kMapType", code(&TARNSettingsManager::m_mapType) },
        { "kPlaneColour", integer(&TARNSettingsManager::m_planeColor) },
        { "kAirportTimezone", code(&TARNSettingsManager::m_airportTimezone) },
        { "kMovePlanes", boolean(&TARNSettingsManager::m_movePlanes) },
        { "kShowFlightPaths", boolean(&TARNSettingsManager::m_showFlightPaths) },
        { "kICAOType", code(&TARNSettingsManager::m_icaoType) },
        { "kAltitudeUnit", code(&TARNSettingsManager::m_altitudeUnit) },
        { "kSpeedUnit", code(&TARNSettingsManager::m_speedUnit) },
        { "kDistanceUnit", code(&TARNSettingsManager::m_distanceUnit) },
        { "kBookmarkLat", real(&TARNSettingsManager::m_bookmarkLat) },
        { "kBookmarkLon", real(&TARNSettingsManager::m_bookmarkLon) },
        { "kBookmarkLatSpan", real(&TARNSettingsManager::m_bookmarkLatSpan) },
        { "kBookmarkLonSpan", real(&TARNSettingsManager::m_bookmarkLonSpan) },
        { "kBookmarkuuid", [](TARNSettingsManager& s, const QVariant& v) { s.m_bookmarkUUID = sv::stringValue(v); } },
        { "kScreenSleep",
            [](TARNSettingsManager& s, const QVariant& v) {
                s.m_screenSleep = sv::boolValue(v);
                sv::IdleTimer::setDisabled(!s.m_screenSleep);
            } },
        { "kShowUserLocation", boolean(&TARNSettingsManager::m_showUserLocation) },
        { "kShowNightDayOverlay", boolean(&TARNSettingsManager::m_showNightDayOverlay) },
        { "kShowBoldAirportCodes", boolean(&TARNSettingsManager::m_showBoldAirportCodes) },
        { "kInjectSanta", boolean(&TARNSettingsManager::m_injectSanta) },
        { "kHighlightMarkerMatch", boolean(&TARNSettingsManager::m_highlightMarkerMatch) },
        { "kShowAirports", boolean(&TARNSettingsManager::m_showAirports) },
        { "kShowPlaneLabels", boolean(&TARNSettingsManager::m_showPlaneLabels) },
        { "kPlaneLabelContent", code(&TARNSettingsManager::m_planeLabelContent) },
        { "kMarkerDebug", boolean(&TARNSettingsManager::m_markerDebug) },
        { "kARRangeNew", [](TARNSettingsManager& s, const QVariant& v) { s.m_arRange = sv::floatValue(v); } },
        { "kHasShownIntroView", boolean(&TARNSettingsManager::m_hasShownIntroView) },
        { "kHasInteractedWithPlaybackSlider", boolean(&TARNSettingsManager::m_hasInteractedWithPlaybackSlider) },
    };
    const auto setter = setters.find(key.toStdString());
    if (setter == setters.end())
        return false;
    setter->second(*this, value);
    return true;
}

void TARNSettingsManager::setValueForSetting(const QVariant& value, const QString& key)
{
    if (key == QLatin1String("kMapProvider"))
        m_mapProvider = settingCode<MapProvider>(sv::integerValue(value));
    applyToProperty(value, key);

    m_defaults.setObject(value, key);
    m_defaults.synchronize();

    if (sv::isNil(value))
        return;
    sv::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kSettingUpdatedNotification),
        nullptr, TARNSettingUpdatedPayload { key, value }.toUserInfo());
}

sv::CoordinateRegion TARNSettingsManager::getRegionForHomeBookmarkLocation() const
{
    return { { m_bookmarkLat, m_bookmarkLon }, { m_bookmarkLatSpan, m_bookmarkLonSpan } };
}
