// The settings screen: its rows, what each control writes through the settings store, the map
// style's segments, the permissions it shows and changes, the hidden developer section and the
// rows that open screens.

#include "MenuTestSupport.h"
#include "WaitForScreens.h"

#include <Application/TARNSettingsManager.h>
#include <MenuAndAccount/TARNAuthMenuView.h>
#include <MenuAndAccount/TARNLegalViewController.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Map/BaseMapConfiguration.h>
#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/Switch.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/Window.h>
#include <TARNUI/TARNSettingsCells.h>

#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using Kind = TARNSettingsViewController::CellKind;

class TestSettingsScreen : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_data;
    std::unique_ptr<sv::Window> m_window;
    TARNSettingsViewController* m_settings = nullptr;
    sv::NavigationController* m_navigation = nullptr;
    QList<QPair<QString, QVariant>> m_written;
    sv::NotificationObserver m_observer;

    static TARNSettingsManager& settings() { return TARNSettingsManager::sharedInstance(); }

    sv::TableViewCell* cellAt(int section, int row)
    {
        const sv::IndexPath path(section, row);
        m_settings->tableView()->scrollToRowAtIndexPath(path, sv::TableView::ScrollPosition::Middle, false);
        sv::TableViewCell* cell = nullptr;
        QTest::qWaitFor(
            [&] { return (cell = m_settings->tableView()->cellForRowAtIndexPath(path)) && cell->isVisible(); }, 3000);
        return cell;
    }

    sv::SegmentedControl* segmentsAt(int section, int row)
    {
        sv::TableViewCell* cell = cellAt(section, row);
        if (auto* segmented = qobject_cast<TARNSettingsSegmentedCell*>(cell))
            return segmented->cellSegmentedControl();
        return cell ? qobject_cast<sv::SegmentedControl*>(cell->accessoryView()) : nullptr;
    }

    void clickSegment(sv::SegmentedControl* control, int index)
    {
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rectForSegmentAtIndex(index).center().toPoint());
    }

    void openSettings()
    {
        m_window = std::make_unique<sv::Window>();
        m_window->resize(800, 1600);
        m_settings = new TARNSettingsViewController;
        m_navigation = new sv::NavigationController(m_settings);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(m_settings->isViewLoaded() && m_settings->view()->isVisible());
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_data.path());
        m_observer = sv::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromLatin1(kSettingUpdatedNotification), nullptr, nullptr, [this](const sv::Notification& n) {
                m_written.append({ n.userInfo.value("settingKey").toString(), n.userInfo.value("newValue") });
            });
    }

    void init()
    {
        settings().setValueForSetting(0, QStringLiteral("kMapProvider"));
        settings().setValueForSetting(0, QStringLiteral("kMapType"));
        openSettings();
        m_written.clear();
    }

    void cleanup() { m_window.reset(); }

    void theRowsAreThoseOfTheTable_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail"); // description or segments
        QTest::addColumn<int>("height");
        QTest::newRow("provider") << 0 << 0 << "Map Provider"
                                  << "Offline Map|Vector" << 87;
        QTest::newRow("style") << 0 << 1 << "Map Style"
                               << "Standard|Satellite|Hybrid" << 87;
        QTest::newRow("sleep") << 0 << 2 << "Screen Sleep"
                               << "Allows the screen to turn off" << 60;
        QTest::newRow("labels") << 1 << 0 << "Aircraft Labels"
                                << "Off|On" << 87;
        QTest::newRow("label data") << 1 << 1 << "Label Data"
                                    << "Reg|Flight No|Callsign|Logo" << 87;
        QTest::newRow("animate") << 2 << 0 << "Animate Planes"
                                 << "Planes animate between updates" << 60;
        QTest::newRow("paths") << 2 << 1 << "Show Flight Paths"
                               << "Adds path behind aircraft" << 60;
        QTest::newRow("airports") << 2 << 2 << "Show Airports"
                                  << "Adds airport markers to map" << 60;
        QTest::newRow("speed") << 3 << 0 << "Speed"
                               << "Kts|MPH|KM/H" << 44;
        QTest::newRow("altitude") << 3 << 1 << "Altitude"
                                  << "Feet|Meters" << 44;
        QTest::newRow("distances") << 3 << 2 << "Distances"
                                   << "Miles|Kilometers" << 44;
        QTest::newRow("codes") << 3 << 3 << "Airport Codes"
                               << "ICAO|IATA" << 44;
        QTest::newRow("times") << 3 << 4 << "Airport Arrival/Departure Times"
                               << "Use airport timezone|Use my timezone" << 87;
        QTest::newRow("account") << 4 << 0 << "Skyvane Account"
                                 << "" << 44;
        QTest::newRow("legal") << 4 << 1 << "Legal"
                               << "" << 44;
    }
    void theRowsAreThoseOfTheTable()
    {
        QFETCH(int, section);
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        QFETCH(int, height);
        QCOMPARE(m_settings->tableView()->numberOfSections(), 6);
        QCOMPARE(m_settings->tableView()->rectForRowAtIndexPath(sv::IndexPath(section, row)).height(), double(height));
        sv::TableViewCell* cell = cellAt(section, row);
        QVERIFY(cell);
        if (auto* segmented = qobject_cast<TARNSettingsSegmentedCell*>(cell)) {
            QCOMPARE(segmented->titleLabel()->text(), title);
        } else if (auto* switched = qobject_cast<TARNSettingsSwitchCell*>(cell)) {
            QCOMPARE(switched->titleLabel()->text(), title);
            QCOMPARE(switched->descriptionLabel()->text(), detail);
            return;
        } else {
            QCOMPARE(cell->textLabel()->text(), title);
        }
        if (detail.isEmpty()) {
            QCOMPARE(cell->accessoryType(), sv::TableViewCell::AccessoryType::DisclosureIndicator);
            return;
        }
        sv::SegmentedControl* control = segmentsAt(section, row);
        QVERIFY(control);
        QStringList segments;
        for (int i = 0; i < control->numberOfSegments(); ++i)
            segments.append(control->titleForSegmentAtIndex(i));
        QCOMPARE(segments.join('|'), detail);
    }

    void everyControlWritesItsSettingThroughTheStore_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("segment"); // -1: a switch
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("style") << 0 << 1 << 2 << "kMapType" << QVariant(2);
        QTest::newRow("sleep") << 0 << 2 << -1 << "kScreenSleep" << QVariant(false);
        QTest::newRow("labels on") << 1 << 0 << 1 << "kShowPlaneLabels" << QVariant(1);
        QTest::newRow("label callsign") << 1 << 1 << 2 << "kPlaneLabelContent" << QVariant(2);
        QTest::newRow("animate") << 2 << 0 << -1 << "kMovePlanes" << QVariant(false);
        QTest::newRow("paths") << 2 << 1 << -1 << "kShowFlightPaths" << QVariant(true);
        QTest::newRow("airports") << 2 << 2 << -1 << "kShowAirports" << QVariant(false);
        QTest::newRow("speed in km/h") << 3 << 0 << 2 << "kSpeedUnit" << QVariant(2);
        QTest::newRow("metres") << 3 << 1 << 1 << "kAltitudeUnit" << QVariant(1);
        QTest::newRow("kilometres") << 3 << 2 << 1 << "kDistanceUnit" << QVariant(1);
        QTest::newRow("ICAO codes") << 3 << 3 << 0 << "kICAOType" << QVariant(0);
        QTest::newRow("my timezone") << 3 << 4 << 1 << "kAirportTimezone" << QVariant(1);
    }
    void everyControlWritesItsSettingThroughTheStore()
    {
        QFETCH(int, section);
        QFETCH(int, row);
        QFETCH(int, segment);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        if (segment >= 0) {
            sv::SegmentedControl* control = segmentsAt(section, row);
            QVERIFY(control);
            if (control->selectedSegmentIndex() == segment)
                clickSegment(control, (segment + 1) % control->numberOfSegments());
            m_written.clear();
            clickSegment(control, segment);
        } else {
            auto* cell = qobject_cast<TARNSettingsSwitchCell*>(cellAt(section, row));
            QVERIFY(cell);
            if (cell->cellSwitch()->isOn() == value.toBool()) {
                QTest::mouseClick(cell->cellSwitch(), Qt::LeftButton);
                m_written.clear();
            }
            QTest::mouseClick(cell->cellSwitch(), Qt::LeftButton);
        }
        QTRY_VERIFY(!m_written.isEmpty());
        QCOMPARE(m_written.last().first, key);
        QCOMPARE(m_written.last().second.toLongLong(), value.toLongLong());
        QCOMPARE(TARNSettingsViewController::storedValue(section, row, settings()), value.toLongLong());
        QCOMPARE(m_written.size(), 1);
    }

    void theFirstProviderIsNamedForTheBaseMapItDraws()
    {
        QCOMPARE(segmentsAt(0, 0)->titleForSegmentAtIndex(0), QStringLiteral("Offline Map"));
        sv::BaseMapConfiguration::shared().setTileUrlTemplate(
            sv::MapType::Standard, QStringLiteral("http://127.0.0.1:1/{z}/{x}/{y}.png"));
        m_settings->tableView()->reloadData();
        QCOMPARE(segmentsAt(0, 0)->titleForSegmentAtIndex(0), QStringLiteral("Tile Server"));
        sv::BaseMapConfiguration::shared().setTileUrlTemplate(sv::MapType::Standard, {});
    }

    // The stand-in for the phone's settings page of the application: each permission as the
    // machine and the user's answer make it, and a click changes the answer.
    void permissionRowsShowAndChangeTheAnswer_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("answer"); // -1 none yet, 0 refused, 1 allowed
        QTest::addColumn<QString>("description");
        QTest::newRow("location allowed") << 0 << true << 1 << "Allowed";
        QTest::newRow("location refused") << 0 << true << 0 << "Not allowed";
        QTest::newRow("location not asked") << 0 << true << -1 << "Asked on first use";
        QTest::newRow("no position source") << 0 << false << 1 << "No position source on this computer";
        QTest::newRow("camera allowed") << 1 << true << 1 << "Allowed";
        QTest::newRow("camera refused") << 1 << true << 0 << "Not allowed";
        QTest::newRow("no camera") << 1 << false << -1 << "No camera on this computer";
    }
    void permissionRowsShowAndChangeTheAnswer()
    {
        QFETCH(int, row);
        QFETCH(bool, available);
        QFETCH(int, answer);
        QFETCH(QString, description);
        const sv::ProtectedResource resource
            = row == 0 ? sv::ProtectedResource::Location : sv::ProtectedResource::Camera;
        sv::DeviceAuthorization::setAvailabilityCheck(resource, [available] { return available; });
        if (answer < 0)
            sv::DeviceAuthorization::forgetAnswer(resource);
        else
            sv::DeviceAuthorization::setAnswer(resource, answer == 1);
        const auto restore = qScopeGuard([resource] {
            sv::DeviceAuthorization::setAvailabilityCheck(resource, {});
            sv::DeviceAuthorization::forgetAnswer(resource);
        });
        // A machine's devices do not come and go while the screen shows: read them again.
        m_settings->tableView()->reloadData();
        const int section = TARNSettingsViewController::kPermissionsSection;
        QTRY_COMPARE(
            qobject_cast<TARNSettingsSwitchCell*>(cellAt(section, row))->descriptionLabel()->text(), description);
        auto* cell = qobject_cast<TARNSettingsSwitchCell*>(cellAt(section, row));
        QCOMPARE(cell->titleLabel()->text(), row == 0 ? QStringLiteral("Location") : QStringLiteral("Camera"));
        QCOMPARE(cell->cellSwitch()->isOn(), available && answer == 1);
        QCOMPARE(cell->cellSwitch()->isEnabled(), available);
        if (!available)
            return;
        const bool allow = !cell->cellSwitch()->isOn();
        QTest::mouseClick(cell->cellSwitch(), Qt::LeftButton);
        QTRY_COMPARE(sv::DeviceAuthorization::status(resource) == sv::AuthorizationStatus::Denied, !allow);
        QCOMPARE(sv::isAuthorized(sv::DeviceAuthorization::status(resource)), allow);
        QTRY_COMPARE(qobject_cast<TARNSettingsSwitchCell*>(cellAt(section, row))->descriptionLabel()->text(),
            allow ? QStringLiteral("Allowed") : QStringLiteral("Not allowed"));
        // No setting of the store is written for it.
        QVERIFY(m_written.isEmpty());
    }

    void aStoredTerrainStyleReadsAsStandardUnderThePlatformMap()
    {
        sv::UserDefaults::standard().setInteger(3, QStringLiteral("kMapType"));
        TARNSettingsManager::resetSharedInstanceForTesting();
        cleanup();
        openSettings();
        sv::SegmentedControl* style = segmentsAt(0, 1);
        QCOMPARE(style->numberOfSegments(), 3);
        QCOMPARE(style->selectedSegmentIndex(), 0);
        QCOMPARE(sv::UserDefaults::standard().integerForKey(QStringLiteral("kMapType")), 3);
        QVERIFY(m_written.isEmpty());
    }

    void changingTheProviderReloadsTheStylesAtOnce()
    {
        settings().setValueForSetting(1, QStringLiteral("kMapProvider"));
        settings().setValueForSetting(3, QStringLiteral("kMapType"));
        m_settings->tableView()->reloadData();
        QCOMPARE(segmentsAt(0, 1)->numberOfSegments(), 4);
        QCOMPARE(segmentsAt(0, 1)->selectedSegmentIndex(), 3);
        clickSegment(segmentsAt(0, 0), 0);
        QTRY_COMPARE(segmentsAt(0, 1)->numberOfSegments(), 3);
        QCOMPARE(segmentsAt(0, 1)->selectedSegmentIndex(), 0);
        QCOMPARE(settings().mapProvider(), MapProvider::platform);
    }

    void tenTapsOnTheBarRevealTheDeveloperSettingsUntilTheScreenGoes()
    {
        QWidget* bar = m_navigation->navigationBar();
        QCOMPARE(sv::gestureRecognizers(bar).size(), 1);
        const waitfor::GestureFailures gaveUp(sv::gestureRecognizers(bar).first());
        for (int tap = 0; tap < 9; ++tap)
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
        QTRY_COMPARE(gaveUp.count(), 1);
        QCOMPARE(m_settings->tableView()->numberOfSections(), 6);
        for (int tap = 0; tap < 10; ++tap)
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->rect().center());
        QTRY_VERIFY(m_settings->hiddenSettingsActive());
        QCOMPARE(m_settings->tableView()->numberOfSections(), 7);
        auto* santa = qobject_cast<TARNSettingsSwitchCell*>(cellAt(TARNSettingsViewController::kDeveloperSection, 1));
        QCOMPARE(santa->titleLabel()->text(), QStringLiteral("Inject Santa"));
        QTest::mouseClick(santa->cellSwitch(), Qt::LeftButton);
        QTRY_VERIFY(!m_written.isEmpty());
        QCOMPARE(m_written.last().first, QStringLiteral("kInjectSanta"));

        cleanup();
        openSettings();
        QCOMPARE(m_settings->tableView()->numberOfSections(), 6);
    }

    void aReusedSwitchCellCallsOnlyItsCurrentRowsHandler()
    {
        // Show the developer section and scroll back and forth so that switch cells are reused.
        m_settings->respondToTapGesture();
        for (int pass = 0; pass < 2; ++pass) {
            cellAt(TARNSettingsViewController::kDeveloperSection, 2);
            cellAt(0, 0);
        }
        auto* animate = qobject_cast<TARNSettingsSwitchCell*>(cellAt(2, 0));
        m_written.clear();
        QTest::mouseClick(animate->cellSwitch(), Qt::LeftButton);
        QTRY_VERIFY(!m_written.isEmpty());
        QCOMPARE(m_written.size(), 1);
        QCOMPARE(m_written.first().first, QStringLiteral("kMovePlanes"));
        auto* segmented = qobject_cast<TARNSettingsSegmentedCell*>(cellAt(1, 1));
        QCOMPARE(segmented->cellSegmentedControl()
                     ->parentWidget()
                     ->findChildren<sv::SegmentedControl*>(QString(), Qt::FindDirectChildrenOnly)
                     .size(),
            1);
    }

    void onlyTheOtherSettingsRowsOpenScreens()
    {
        m_settings->tableView()->selectRowAtIndexPath(sv::IndexPath(2, 0), false, sv::TableView::ScrollPosition::None);
        QTest::mouseClick(cellAt(2, 0), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(waitfor::mainQueueDrained());
        QVERIFY(!m_navigation->presentedViewController());

        QTest::mouseClick(cellAt(4, 1), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(qobject_cast<TARNLegalViewController*>(topScreen(m_navigation)));
        auto* legal = qobject_cast<TARNLegalViewController*>(topScreen(m_navigation));
        QCOMPARE(topmostPresented(m_navigation)->modalPresentationStyle(), sv::ModalPresentationStyle::FormSheet);
        legal->close();
        // The settings screen itself presented the legal page.
        QTRY_VERIFY(!presentedWithin(m_navigation));

        QTest::mouseClick(cellAt(4, 0), Qt::LeftButton, {}, QPoint(20, 20));
        QTRY_VERIFY(qobject_cast<TARNAuthMenuView*>(topScreen(m_navigation)));
    }

    void labelsPathsAndAirportsStartAgainAtTheirDefaultsAfterARelaunch()
    {
        settings().setValueForSetting(1, QStringLiteral("kShowPlaneLabels"));
        settings().setValueForSetting(true, QStringLiteral("kShowFlightPaths"));
        settings().setValueForSetting(false, QStringLiteral("kShowAirports"));
        TARNSettingsManager::resetSharedInstanceForTesting();
        QCOMPARE(TARNSettingsViewController::storedValue(1, 0, settings()), 0);
        QCOMPARE(TARNSettingsViewController::storedValue(2, 1, settings()), 0);
        QCOMPARE(TARNSettingsViewController::storedValue(2, 2, settings()), 1);
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "tst_settingsscreen.moc"
