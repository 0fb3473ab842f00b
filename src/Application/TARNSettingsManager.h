#pragma once

#include <Application/TARNSettingCodes.h>
#include <Platform/Map/MapGeometry.h>

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace sv {
class UserDefaults;
}

// The one store of the user's settings. Loaded once from the user defaults on first use;
// every component reads the typed properties. setValueForSetting() is the lasting change:
// it sets the property, stores the value and announces it. The plain setters change the
// value for this run only. Used on the main thread.
class TARNSettingsManager {
public:
    static TARNSettingsManager& sharedInstance();
    // Forgets the shared store so that the next sharedInstance() loads again, as at a launch.
    static void resetSharedInstanceForTesting();

    explicit TARNSettingsManager(sv::UserDefaults& defaults);

    void loadSettings();
    void setupMeasures();
    // There is no older settings layout to move from; the attempt is remembered so that it
    // runs at the first launch only.
    void attemptSettingsMigration() { }

    // Changes, persists and announces one setting. A null value removes the key and
    // announces nothing.
    void setValueForSetting(const QVariant& value, const QString& key);

    [[nodiscard]] sv::CoordinateRegion getRegionForHomeBookmarkLocation() const;

    // The stored style, except that terrain is only offered by the vector map kit.
    [[nodiscard]] MapStyle mapType() const
    {
        return m_mapType == MapStyle::terrain && m_mapProvider != MapProvider::vectorKit ? MapStyle::standard
                                                                                         : m_mapType;
    }
    void setMapType(MapStyle value) { m_mapType = value; }

    [[nodiscard]] MapProvider mapProvider() const { return m_mapProvider; }
    void setMapProvider(MapProvider value) { m_mapProvider = value; }
    [[nodiscard]] qint64 planeColor() const { return m_planeColor; }
    void setPlaneColor(qint64 value) { m_planeColor = value; }
    [[nodiscard]] bool movePlanes() const { return m_movePlanes; }
    void setMovePlanes(bool value) { m_movePlanes = value; }
    [[nodiscard]] bool showFlightPaths() const { return m_showFlightPaths; }
    void setShowFlightPaths(bool value) { m_showFlightPaths = value; }
    [[nodiscard]] bool showPlaneLabels() const { return m_showPlaneLabels; }
    void setShowPlaneLabels(bool value) { m_showPlaneLabels = value; }
    [[nodiscard]] bool showAirports() const { return m_showAirports; }
    void setShowAirports(bool value) { m_showAirports = value; }
    [[nodiscard]] AirportCodeStyle icaoType() const { return m_icaoType; }
    void setIcaoType(AirportCodeStyle value) { m_icaoType = value; }
    [[nodiscard]] double bookmarkLat() const { return m_bookmarkLat; }
    void setBookmarkLat(double value) { m_bookmarkLat = value; }
    [[nodiscard]] double bookmarkLon() const { return m_bookmarkLon; }
    void setBookmarkLon(double value) { m_bookmarkLon = value; }
    [[nodiscard]] double bookmarkLatSpan() const { return m_bookmarkLatSpan; }
    void setBookmarkLatSpan(double value) { m_bookmarkLatSpan = value; }
    [[nodiscard]] double bookmarkLonSpan() const { return m_bookmarkLonSpan; }
    void setBookmarkLonSpan(double value) { m_bookmarkLonSpan = value; }
    // Null when there is no home bookmark.
    [[nodiscard]] QString bookmarkUUID() const { return m_bookmarkUUID; }
    void setBookmarkUUID(const QString& value) { m_bookmarkUUID = value; }
    [[nodiscard]] AirportTimeZone airportTimezone() const { return m_airportTimezone; }
    void setAirportTimezone(AirportTimeZone value) { m_airportTimezone = value; }
    [[nodiscard]] bool showUserLocation() const { return m_showUserLocation; }
    void setShowUserLocation(bool value) { m_showUserLocation = value; }
    [[nodiscard]] bool showNightDayOverlay() const { return m_showNightDayOverlay; }
    void setShowNightDayOverlay(bool value) { m_showNightDayOverlay = value; }
    [[nodiscard]] bool showBoldAirportCodes() const { return m_showBoldAirportCodes; }
    void setShowBoldAirportCodes(bool value) { m_showBoldAirportCodes = value; }
    [[nodiscard]] bool injectSanta() const { return m_injectSanta; }
    void setInjectSanta(bool value) { m_injectSanta = value; }
    [[nodiscard]] bool highlightMarkerMatch() const { return m_highlightMarkerMatch; }
    void setHighlightMarkerMatch(bool value) { m_highlightMarkerMatch = value; }
    [[nodiscard]] bool screenSleep() const { return m_screenSleep; }
    void setScreenSleep(bool value) { m_screenSleep = value; }
    [[nodiscard]] PlaneLabelContent planeLabelContent() const { return m_planeLabelContent; }
    void setPlaneLabelContent(PlaneLabelContent value) { m_planeLabelContent = value; }
    [[nodiscard]] float arRange() const { return m_arRange; }
    void setArRange(float value) { m_arRange = value; }
    [[nodiscard]] bool markerDebug() const { return m_markerDebug; }
    void setMarkerDebug(bool value) { m_markerDebug = value; }
    [[nodiscard]] bool hasShownIntroView() const { return m_hasShownIntroView; }
    void setHasShownIntroView(bool value) { m_hasShownIntroView = value; }
    [[nodiscard]] bool hasInteractedWithPlaybackSlider() const { return m_hasInteractedWithPlaybackSlider; }
    void setHasInteractedWithPlaybackSlider(bool value) { m_hasInteractedWithPlaybackSlider = value; }
    [[nodiscard]] SpeedUnit speedUnit() const { return m_speedUnit; }
    void setSpeedUnit(SpeedUnit value) { m_speedUnit = value; }
    [[nodiscard]] AltitudeUnit altitudeUnit() const { return m_altitudeUnit; }
    void setAltitudeUnit(AltitudeUnit value) { m_altitudeUnit = value; }
    [[nodiscard]] DistanceUnit distanceUnit() const { return m_distanceUnit; }
    void setDistanceUnit(DistanceUnit value) { m_distanceUnit = value; }
    [[nodiscard]] qint64 displayType() const { return m_displayType; }
    void setDisplayType(qint64 value) { m_displayType = value; }
    [[nodiscard]] qint64 measurementMetric() const { return m_measurementMetric; }
    void setMeasurementMetric(qint64 value) { m_measurementMetric = value; }

private:
    [[nodiscard]] qint64 integerSetting(const char* key, qint64 absent) const;
    template <typename Code> [[nodiscard]] Code codeSetting(const char* key, Code absent) const
    {
        return settingCode<Code>(integerSetting(key, settingNumber(absent)));
    }
    [[nodiscard]] bool boolSetting(const char* key, bool absent) const;
    [[nodiscard]] double doubleSetting(const char* key, double absent) const;
    // Stores the value into the property the key names; false for a key of no property.
    bool applyToProperty(const QVariant& value, const QString& key);

    sv::UserDefaults& m_defaults;
    MapProvider m_mapProvider = MapProvider::platform;
    MapStyle m_mapType = MapStyle::standard;
    qint64 m_planeColor = 0;
    bool m_movePlanes = true;
    bool m_showFlightPaths = false;
    bool m_showPlaneLabels = false;
    bool m_showAirports = true;
    AirportCodeStyle m_icaoType = AirportCodeStyle::iata;
    double m_bookmarkLat = 0;
    double m_bookmarkLon = 0;
    double m_bookmarkLatSpan = 0;
    double m_bookmarkLonSpan = 0;
    QString m_bookmarkUUID;
    AirportTimeZone m_airportTimezone = AirportTimeZone::airport;
    bool m_showUserLocation = false;
    bool m_showNightDayOverlay = true;
    bool m_showBoldAirportCodes = false;
    bool m_injectSanta = false;
    bool m_highlightMarkerMatch = false;
    bool m_screenSleep = true;
    PlaneLabelContent m_planeLabelContent = PlaneLabelContent::airlineLogo;
    float m_arRange = 56327.0f;
    bool m_markerDebug = false;
    bool m_hasShownIntroView = false;
    bool m_hasInteractedWithPlaybackSlider = false;
    SpeedUnit m_speedUnit = SpeedUnit::knots;
    AltitudeUnit m_altitudeUnit = AltitudeUnit::feet;
    DistanceUnit m_distanceUnit = DistanceUnit::miles;
    qint64 m_displayType = 0;
    qint64 m_measurementMetric = 0;
};

// The notification a lasting settings change posts, with "settingKey" and "newValue".
inline constexpr auto kSettingUpdatedNotification = "com.tarnwick.skyvane.setting.updated";

// What that notification carries.
struct TARNSettingUpdatedPayload {
    QString settingKey;
    QVariant newValue;

    [[nodiscard]] QVariantMap toUserInfo() const
    {
        return { { QStringLiteral("settingKey"), settingKey }, { QStringLiteral("newValue"), newValue } };
    }
    [[nodiscard]] static TARNSettingUpdatedPayload fromUserInfo(const QVariantMap& userInfo)
    {
        return { userInfo.value(QStringLiteral("settingKey")).toString(), userInfo.value(QStringLiteral("newValue")) };
    }
};
