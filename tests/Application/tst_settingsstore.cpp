#include <Application/NSDictionaryExtensions.h>
#include <Application/TARNSettingsManager.h>
#include <Platform/Device/IdleTimer.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using sv::UserDefaults;

// Each test gets its own defaults file; "launching" makes a fresh store over it.
class SettingsStoreTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;

    UserDefaults& defaults() { return *m_defaults; }
    // A launch: the defaults are read again from the file, then the store loads.
    std::unique_ptr<TARNSettingsManager> launch()
    {
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath("defaults.json"));
        return std::make_unique<TARNSettingsManager>(*m_defaults);
    }
    static QJsonObject jsonObjectIn(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    void store(const QString& key, const QVariant& value)
    {
        defaults().setObject(value, key);
        defaults().synchronize();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath("defaults.json"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void absentKeysLoadTheirDefaults()
    {
        const auto settings = launch();
        QCOMPARE(settings->mapProvider(), MapProvider::platform);
        QCOMPARE(settings->mapType(), MapStyle::standard);
        QCOMPARE(settings->planeColor(), 0);
        QCOMPARE(settings->movePlanes(), true);
        QCOMPARE(settings->showFlightPaths(), false);
        QCOMPARE(settings->showPlaneLabels(), false);
        QCOMPARE(settings->showAirports(), true);
        QCOMPARE(settings->icaoType(), AirportCodeStyle::iata);
        QCOMPARE(settings->bookmarkLat(), 0.0);
        QCOMPARE(settings->bookmarkLon(), 0.0);
        QCOMPARE(settings->bookmarkLatSpan(), 0.0);
        QCOMPARE(settings->bookmarkLonSpan(), 0.0);
        QVERIFY(settings->bookmarkUUID().isNull());
        QCOMPARE(settings->airportTimezone(), AirportTimeZone::airport);
        QCOMPARE(settings->showUserLocation(), false);
        QCOMPARE(settings->showNightDayOverlay(), true);
        QCOMPARE(settings->showBoldAirportCodes(), false);
        QCOMPARE(settings->injectSanta(), false);
        QCOMPARE(settings->highlightMarkerMatch(), false);
        QCOMPARE(settings->screenSleep(), true);
        QCOMPARE(settings->planeLabelContent(), PlaneLabelContent::airlineLogo);
        QCOMPARE(settings->arRange(), 56327.0f);
        QCOMPARE(settings->markerDebug(), false);
        QCOMPARE(settings->hasShownIntroView(), false);
        QCOMPARE(settings->hasInteractedWithPlaybackSlider(), false);
        QCOMPARE(settings->displayType(), 0);
        QCOMPARE(settings->measurementMetric(), 0);
    }

    void settingsMigrationIsAttemptedAtTheFirstLaunchOnly()
    {
        QVERIFY(!defaults().objectForKey("kHasAttemptedSettingsMigration").isValid());
        launch();
        // Remembered on disk, so the next launch skips it.
        QCOMPARE(UserDefaults(defaults().filePath()).objectForKey("kHasAttemptedSettingsMigration"), QVariant(true));
    }

    // Every loaded setting, stored with a value other than its default, comes back at the next launch.
    void storedValuesLoadAtTheNextLaunch_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("loaded");
        QTest::newRow("kMapProvider") << "kMapProvider" << QVariant(1) << QVariant(1);
        QTest::newRow("kMapType") << "kMapType" << QVariant(2) << QVariant(2);
        QTest::newRow("kMovePlanes") << "kMovePlanes" << QVariant(false) << QVariant(false);
        QTest::newRow("kICAOType") << "kICAOType" << QVariant(0) << QVariant(0);
        QTest::newRow("kBookmarkLat") << "kBookmarkLat" << QVariant(51.5) << QVariant(51.5);
        QTest::newRow("kBookmarkLon") << "kBookmarkLon" << QVariant(-0.12) << QVariant(-0.12);
        QTest::newRow("kBookmarkLatSpan") << "kBookmarkLatSpan" << QVariant(2.5) << QVariant(2.5);
        QTest::newRow("kBookmarkLonSpan") << "kBookmarkLonSpan" << QVariant(3.5) << QVariant(3.5);
        QTest::newRow("kBookmarkuuid") << "kBookmarkuuid" << QVariant("B-1") << QVariant("B-1");
        QTest::newRow("kAirportTimezone") << "kAirportTimezone" << QVariant(1) << QVariant(1);
        QTest::newRow("kShowUserLocation") << "kShowUserLocation" << QVariant(true) << QVariant(true);
        QTest::newRow("kShowNightDayOverlay") << "kShowNightDayOverlay" << QVariant(false) << QVariant(false);
        QTest::newRow("kShowBoldAirportCodes") << "kShowBoldAirportCodes" << QVariant(true) << QVariant(true);
        QTest::newRow("kInjectSanta") << "kInjectSanta" << QVariant(true) << QVariant(true);
        QTest::newRow("kHighlightMarkerMatch") << "kHighlightMarkerMatch" << QVariant(true) << QVariant(true);
        QTest::newRow("kScreenSleep") << "kScreenSleep" << QVariant(false) << QVariant(false);
        QTest::newRow("kPlaneLabelContent") << "kPlaneLabelContent" << QVariant(1) << QVariant(1);
        QTest::newRow("kARRangeNew") << "kARRangeNew" << QVariant(1000.0) << QVariant(1000.0f);
        QTest::newRow("kMarkerDebug") << "kMarkerDebug" << QVariant(true) << QVariant(true);
        QTest::newRow("kHasShownIntroView") << "kHasShownIntroView" << QVariant(true) << QVariant(true);
        QTest::newRow("kHasInteractedWithPlaybackSlider")
            << "kHasInteractedWithPlaybackSlider" << QVariant(true) << QVariant(true);
        QTest::newRow("kSpeedUnit") << "kSpeedUnit" << QVariant(1) << QVariant(1);
        QTest::newRow("kAltitudeUnit") << "kAltitudeUnit" << QVariant(1) << QVariant(1);
        QTest::newRow("kDistanceUnit") << "kDistanceUnit" << QVariant(1) << QVariant(1);
        QTest::newRow("numeric string under an integer key") << "kPlaneLabelContent" << QVariant("2") << QVariant(2);
        // Chosen afresh at every launch, whatever was stored.
        QTest::newRow("kShowAirports not loaded") << "kShowAirports" << QVariant(false) << QVariant(true);
        QTest::newRow("kShowPlaneLabels not loaded") << "kShowPlaneLabels" << QVariant(true) << QVariant(false);
        QTest::newRow("kShowFlightPaths not loaded") << "kShowFlightPaths" << QVariant(true) << QVariant(false);
        QTest::newRow("kPlaneColour not loaded") << "kPlaneColour" << QVariant(2) << QVariant(0);
    }

    void storedValuesLoadAtTheNextLaunch()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QVariant, loaded);
        store(key, stored);
        const auto settings = launch();
        const QVariantMap values {
            { "kMapProvider", settingNumber(settings->mapProvider()) },
            { "kMapType", settingNumber(settings->mapType()) },
            { "kMovePlanes", settings->movePlanes() },
            { "kICAOType", settingNumber(settings->icaoType()) },
            { "kBookmarkLat", settings->bookmarkLat() },
            { "kBookmarkLon", settings->bookmarkLon() },
            { "kBookmarkLatSpan", settings->bookmarkLatSpan() },
            { "kBookmarkLonSpan", settings->bookmarkLonSpan() },
            { "kBookmarkuuid", settings->bookmarkUUID() },
            { "kAirportTimezone", settingNumber(settings->airportTimezone()) },
            { "kShowUserLocation", settings->showUserLocation() },
            { "kShowNightDayOverlay", settings->showNightDayOverlay() },
            { "kShowBoldAirportCodes", settings->showBoldAirportCodes() },
            { "kInjectSanta", settings->injectSanta() },
            { "kHighlightMarkerMatch", settings->highlightMarkerMatch() },
            { "kScreenSleep", settings->screenSleep() },
            { "kPlaneLabelContent", settingNumber(settings->planeLabelContent()) },
            { "kARRangeNew", settings->arRange() },
            { "kMarkerDebug", settings->markerDebug() },
            { "kHasShownIntroView", settings->hasShownIntroView() },
            { "kHasInteractedWithPlaybackSlider", settings->hasInteractedWithPlaybackSlider() },
            { "kSpeedUnit", settingNumber(settings->speedUnit()) },
            { "kAltitudeUnit", settingNumber(settings->altitudeUnit()) },
            { "kDistanceUnit", settingNumber(settings->distanceUnit()) },
            { "kShowAirports", settings->showAirports() },
            { "kShowPlaneLabels", settings->showPlaneLabels() },
            { "kShowFlightPaths", settings->showFlightPaths() },
            { "kPlaneColour", settings->planeColor() },
        };
        QVERIFY2(values.contains(key), qPrintable(key));
        QCOMPARE(values.value(key).toString(), loaded.toString());
    }

    void unitDefaultsFollowTheRegion_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QVariant>("storedSpeed");
        QTest::addColumn<SpeedUnit>("speed");
        QTest::addColumn<AltitudeUnit>("altitude");
        QTest::addColumn<DistanceUnit>("distance");
        const auto metricRow = [](const char* name, const QLocale& locale) {
            QTest::newRow(name) << locale << QVariant() << SpeedUnit::kilometresPerHour << AltitudeUnit::metres
                                << DistanceUnit::kilometres;
        };
        metricRow("Germany", QLocale(QLocale::German, QLocale::Germany));
        metricRow("Europe as a region", QLocale(QLocale::English, QLocale::Europe));
        metricRow("Australia", QLocale(QLocale::English, QLocale::Australia));
        QTest::newRow("United States") << QLocale(QLocale::English, QLocale::UnitedStates) << QVariant()
                                       << SpeedUnit::knots << AltitudeUnit::feet << DistanceUnit::miles;
        QTest::newRow("United Kingdom") << QLocale(QLocale::English, QLocale::UnitedKingdom) << QVariant()
                                        << SpeedUnit::knots << AltitudeUnit::feet << DistanceUnit::miles;
        QTest::newRow("stored knots win over Germany")
            << QLocale(QLocale::German, QLocale::Germany) << QVariant(0) << SpeedUnit::knots << AltitudeUnit::metres
            << DistanceUnit::kilometres;
    }

    void unitDefaultsFollowTheRegion()
    {
        QFETCH(QLocale, locale);
        QFETCH(QVariant, storedSpeed);
        QFETCH(SpeedUnit, speed);
        QFETCH(AltitudeUnit, altitude);
        QFETCH(DistanceUnit, distance);
        QLocale::setDefault(locale);
        if (storedSpeed.isValid())
            store("kSpeedUnit", storedSpeed);
        const auto settings = launch();
        QCOMPARE(settings->speedUnit(), speed);
        QCOMPARE(settings->altitudeUnit(), altitude);
        QCOMPARE(settings->distanceUnit(), distance);
    }

    // A settings file as earlier builds wrote it: every coded choice reads back as the same
    // choice, and a lasting change rewrites its own key alone, with the number files hold.
    void aSettingsFileFromEarlierBuildsLoadsUnchanged()
    {
        const QString path = m_dir->filePath("defaults.json");
        QVERIFY(QFile::copy(QStringLiteral(SKYVANE_FIXTURES_DIR "/Application/defaults-with-every-choice.json"), path));
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        const QJsonObject before = jsonObjectIn(path);

        auto settings = launch();
        QCOMPARE(settings->mapProvider(), MapProvider::vectorKit);
        QCOMPARE(settings->mapType(), MapStyle::terrain);
        QCOMPARE(settings->speedUnit(), SpeedUnit::milesPerHour);
        QCOMPARE(settings->altitudeUnit(), AltitudeUnit::metres);
        QCOMPARE(settings->distanceUnit(), DistanceUnit::kilometres);
        QCOMPARE(settings->icaoType(), AirportCodeStyle::icao);
        QCOMPARE(settings->airportTimezone(), AirportTimeZone::user);
        QCOMPARE(settings->planeLabelContent(), PlaneLabelContent::callsign);
        QCOMPARE(settings->movePlanes(), false);
        QCOMPARE(settings->showUserLocation(), true);
        QCOMPARE(settings->hasInteractedWithPlaybackSlider(), true);
        QCOMPARE(settings->arRange(), 20000.0f);
        QCOMPARE(settings->bookmarkUUID(), QStringLiteral("9F1C2E44-0B7D-4C51-A1E2-6D3B5F8A0C17"));
        QCOMPARE(settings->getRegionForHomeBookmarkLocation().center.latitude, 48.35);
        QCOMPARE(settings->getRegionForHomeBookmarkLocation().span.longitudeDelta, 2.5);
        // Launching wrote nothing.
        QCOMPARE(jsonObjectIn(path), before);

        settings->setValueForSetting(settingNumber(SpeedUnit::kilometresPerHour), "kSpeedUnit");
        QJsonObject expected = before;
        expected.insert("kSpeedUnit", 2);
        QCOMPARE(jsonObjectIn(path), expected);
        QCOMPARE(launch()->speedUnit(), SpeedUnit::kilometresPerHour);
    }

    void terrainReadsAsStandardUnlessTheVectorKitIsChosen()
    {
        store("kMapType", 3);
        auto settings = launch();
        QCOMPARE(settings->mapType(), MapStyle::standard);
        settings->setMapProvider(MapProvider::vectorKit);
        QCOMPARE(settings->mapType(), MapStyle::terrain);
        QCOMPARE(defaults().integerForKey("kMapType"), 3);
    }

    void setValueStoresAnnouncesAndSetsTheProperty()
    {
        auto settings = launch();
        QVariantMap heard;
        int posts = 0;
        auto observer = sv::NotificationCenter::defaultCenter().addObserverForName(
            kSettingUpdatedNotification, nullptr, nullptr, [&](const sv::Notification& n) {
                ++posts;
                heard = n.userInfo;
                // Observers run after the value is stored.
                QCOMPARE(defaults().objectForKey("kMapType"), QVariant("2"));
            });
        settings->setValueForSetting(QVariant("2"), "kMapType");
        QCOMPARE(settings->mapType(), MapStyle::hybrid);
        QCOMPARE(posts, 1);
        QCOMPARE(heard.value("settingKey").toString(), QStringLiteral("kMapType"));
        QCOMPARE(heard.value("newValue"), QVariant("2"));
        // The stored string is what the next launch reads.
        QCOMPARE(UserDefaults(defaults().filePath()).objectForKey("kMapType"), QVariant("2"));

        settings->setValueForSetting(QVariant(), "kBookmarkuuid");
        QCOMPARE(posts, 1);

        settings->setValueForSetting(QVariant("x"), "kNotASetting");
        QCOMPARE(posts, 2);
        QCOMPARE(defaults().stringForKey("kNotASetting"), QStringLiteral("x"));
    }

    void clearingTheHomeBookmarkRemovesTheKeyQuietly()
    {
        store("kBookmarkuuid", "B-1");
        auto settings = launch();
        QCOMPARE(settings->bookmarkUUID(), QStringLiteral("B-1"));
        int posts = 0;
        auto observer = sv::NotificationCenter::defaultCenter().addObserverForName(
            kSettingUpdatedNotification, nullptr, nullptr, [&](const sv::Notification&) { ++posts; });
        settings->setValueForSetting(QVariant(), "kBookmarkuuid");
        QVERIFY(settings->bookmarkUUID().isNull());
        QVERIFY(!defaults().objectForKey("kBookmarkuuid").isValid());
        QCOMPARE(posts, 0);
    }

    void screenSleepSwitchesTheIdleTimer()
    {
        auto settings = launch();
        QVERIFY(!sv::IdleTimer::isDisabled());
        settings->setValueForSetting(false, "kScreenSleep");
        QVERIFY(sv::IdleTimer::isDisabled());
        settings->setValueForSetting(true, "kScreenSleep");
        QVERIFY(!sv::IdleTimer::isDisabled());
        store("kScreenSleep", false);
        settings = launch();
        QVERIFY(sv::IdleTimer::isDisabled());
    }

    void homeBookmarkRegionComesFromTheBookmarkSettings()
    {
        auto settings = launch();
        settings->setValueForSetting(48.35, "kBookmarkLat");
        settings->setValueForSetting(11.78, "kBookmarkLon");
        settings->setValueForSetting(1.5, "kBookmarkLatSpan");
        settings->setValueForSetting(2.5, "kBookmarkLonSpan");
        const auto region = settings->getRegionForHomeBookmarkLocation();
        QCOMPARE(region.center.latitude, 48.35);
        QCOMPARE(region.center.longitude, 11.78);
        QCOMPARE(region.span.latitudeDelta, 1.5);
        QCOMPARE(region.span.longitudeDelta, 2.5);
    }

    void dictionaryExtensions()
    {
        QVERIFY(diffKeys({ { "a", 1 }, { "b", 2 } }, { { "a", 3 }, { "b", 4 } }).isEmpty());
        QStringList keys = diffKeys({ { "a", 1 }, { "b", 2 } }, { { "b", 2 }, { "c", 3 } });
        keys.sort();
        QCOMPARE(keys, (QStringList { "a", "c" }));

        const QVariantMap original { { "nested", QVariantMap { { "x", 1 } } }, { "n", 2 } };
        QVariantMap copy = mutableDeepCopy(original);
        QCOMPARE(copy, original);
        QVariantMap nested = copy["nested"].toMap();
        nested["x"] = 9;
        copy["nested"] = nested;
        QCOMPARE(original["nested"].toMap()["x"].toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
