// The user's position as the user meets it on the map: the dot drawn where the machine says it
// is as soon as the map appears, the location button that takes it away and brings it back
// (centring the map on it), the location alert when no position can be had, and the settings'
// permissions, where "Open Settings" of that alert leads, which the map follows at once.

#include "AppHarness.h"

#include <Application/TARNSettingsManager.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/LocationConfiguration.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Switch.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/Window.h>
#include <TARNUI/MapLocationButton.h>
#include <TARNUI/TARNSettingsCells.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSurfaceFormat>

#include <cmath>

namespace {

// Far out in the South Atlantic, where no route of the simulation passes: nothing is drawn over
// the dot there.
constexpr sv::Coordinate2D kHere { -52.0, -30.0 };
constexpr sv::Coordinate2D kElsewhere { -40.0, -10.0 };

// Pixels of the dot's blue (0, 122, 255) within its inner disc at `at`.
int dotPixels(sv::MapView* map, const sv::Coordinate2D& at)
{
    const QImage frame = map->grabFramebuffer();
    const qreal ratio = frame.devicePixelRatio();
    const QPointF centre = map->pointForCoordinate(at) * ratio;
    int count = 0;
    const int radius = int(5 * ratio);
    for (int y = -radius; y <= radius; ++y)
        for (int x = -radius; x <= radius; ++x) {
            const QPoint p(int(centre.x()) + x, int(centre.y()) + y);
            if (!frame.rect().contains(p))
                continue;
            const QColor c = frame.pixelColor(p);
            count += c.red() < 60 && c.green() > 90 && c.green() < 160 && c.blue() > 200 ? 1 : 0;
        }
    return count;
}

bool near(const sv::Coordinate2D& a, const sv::Coordinate2D& b)
{
    return std::fabs(a.latitude - b.latitude) < 0.01 && std::fabs(a.longitude - b.longitude) < 0.01;
}

// Whether the alert shows `text` in a label the user can see.
bool showsText(sv::AlertController* alert, const QString& text)
{
    for (const QLabel* label : alert->view()->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

bool clickAlertButton(sv::AlertController* alert, const QString& title)
{
    for (QAbstractButton* button : alert->view()->findChildren<QAbstractButton*>()) {
        if (button->text() == title && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

} // namespace

class TestLocationEndToEnd : public QObject {
    Q_OBJECT

private:
    ReferenceServiceProcess service;
    std::unique_ptr<AppHarness> app;

    sv::Window* window() const { return app->delegate->window(); }
    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    TARNMapViewController* mapVC() const { return container()->mapVC(); }
    sv::MapView* map() const { return mapVC()->mapView(); }

    // The frontmost screen the container presents: the alert, or the top of a navigation stack.
    template <typename Screen> Screen* shown() const
    {
        sv::ViewController* front = container()->frontmostPresentedViewController();
        if (auto* navigation = qobject_cast<sv::NavigationController*>(front))
            front = navigation->topViewController();
        auto* screen = qobject_cast<Screen*>(front);
        return screen && screen->isViewLoaded() && screen->view()->isVisible() ? screen : nullptr;
    }

    void clickLocationButton()
    {
        MapLocationButton* button = container()->locationButton();
        QVERIFY(button);
        WAITFOR_VERIFY(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }

    TARNSettingsViewController* openSettingsFromTheMenu()
    {
        QWidget* menuButton = container()->menuBarButtonItem()->widget();
        if (!QTest::qWaitFor([&] { return menuButton->isVisible(); }))
            return nullptr;
        QTest::mouseClick(menuButton, Qt::LeftButton);
        TARNMenuViewController* menu = nullptr;
        if (!QTest::qWaitFor([&] { return (menu = shown<TARNMenuViewController>()) != nullptr; }))
            return nullptr;
        const sv::IndexPath row(0, int(menu->itemsInSection(0).indexOf(TARNMenuViewController::Item::Settings)));
        menu->tableView()->scrollToRowAtIndexPath(row, sv::TableView::ScrollPosition::Middle, false);
        sv::TableViewCell* cell = nullptr;
        if (!QTest::qWaitFor(
                [&] { return (cell = menu->tableView()->cellForRowAtIndexPath(row)) && cell->isVisible(); }))
            return nullptr;
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, cell->height() / 2));
        TARNSettingsViewController* settings = nullptr;
        QTest::qWaitFor([&] { return (settings = shown<TARNSettingsViewController>()) != nullptr; });
        return settings;
    }

    // The permission's row, scrolled into view.
    static TARNSettingsSwitchCell* permissionRow(TARNSettingsViewController* settings, int row)
    {
        const sv::IndexPath path(TARNSettingsViewController::kPermissionsSection, row);
        settings->tableView()->scrollToRowAtIndexPath(path, sv::TableView::ScrollPosition::Middle, false);
        TARNSettingsSwitchCell* cell = nullptr;
        QTest::qWaitFor([&] {
            cell = qobject_cast<TARNSettingsSwitchCell*>(settings->tableView()->cellForRowAtIndexPath(path));
            return cell && cell->isVisible();
        });
        return cell;
    }

    // Whether the row is where the user sees it: inside the settings' visible part.
    static bool onScreen(TARNSettingsViewController* settings, QWidget* widget)
    {
        QWidget* table = settings->tableView();
        const QRect shown(widget->mapTo(table, QPoint()), widget->size());
        return widget->isVisible() && table->rect().contains(shown);
    }

    void closeSettings()
    {
        container()->dismissPopover();
        WAITFOR_VERIFY(!container()->presentedViewController());
    }

private slots:
    void initTestCase()
    {
        // No GeoClue: the machine's position is the configured one.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/skyvane-test-bus");
        const QString url = service.start();
        QVERIFY2(!url.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(url);
        // This machine stands still at a known place, and the user allowed Skyvane to use it on
        // an earlier run.
        sv::LocationConfiguration::shared().setFixedPosition(QGeoCoordinate(kHere.latitude, kHere.longitude));
        sv::DeviceAuthorization::setAnswer(sv::ProtectedResource::Location, true);
        // The dot's own colour, not darkened by the night side wherever the sun stands.
        TARNSettingsManager::sharedInstance().setValueForSetting(false, QStringLiteral("kShowNightDayOverlay"));
        QVERIFY(app->launch());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->resize(1100, 800);
        WAITFOR_VERIFY(mapVC() && map() && map()->isVisible());
    }

    void cleanupTestCase()
    {
        app.reset();
        sv::LocationConfiguration::shared().clear();
    }

    void theDotShowsWhereTheMachineIsWhenTheMapAppears()
    {
        // Nobody has touched the location button: the map shows the position of itself.
        QVERIFY(!TARNSettingsManager::sharedInstance().showUserLocation());
        QTRY_VERIFY_WITH_TIMEOUT(map()->userLocation() && near(*map()->userLocation(), kHere), 20000);
        // The map opened on the position.
        QTRY_VERIFY_WITH_TIMEOUT(near(mapVC()->centerCoordinate(), kHere), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(dotPixels(map(), kHere) > 40, 10000);
        QCOMPARE(container()->locationButton()->imageName(), QStringLiteral("location-inactive"));
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("location-dot-at-start.png"))));
    }

    void theLocationButtonTakesTheDotAwayAndBringsItBackCentred()
    {
        MapLocationButton* button = container()->locationButton();
        // In the map's bottom-right corner, clear of the count label.
        const auto inWindow
            = [this](const QWidget* widget) { return QRect(widget->mapTo(window(), QPoint()), widget->size()); };
        const QRect mapArea = inWindow(map());
        const QRect onMap = inWindow(button);
        QVERIFY(mapArea.contains(onMap));
        QVERIFY(onMap.left() > mapArea.left() + mapArea.width() * 3 / 4
            && onMap.top() > mapArea.top() + mapArea.height() * 3 / 4);
        QVERIFY(!onMap.intersects(inWindow(container()->mapLabelView())));

        // Centred on the shown position: the click takes the dot away.
        clickLocationButton();
        WAITFOR_VERIFY(!mapVC()->showingUserLocation());
        WAITFOR_COMPARE(dotPixels(map(), kHere), 0);
        QCOMPARE(button->imageName(), QStringLiteral("location-inactive"));
        QVERIFY(!TARNSettingsManager::sharedInstance().showUserLocation());

        // Away from it, the click fetches the position, centres the map on it and shows the dot.
        mapVC()->setCenterCoordinate(kElsewhere, false);
        WAITFOR_VERIFY(near(mapVC()->centerCoordinate(), kElsewhere));
        clickLocationButton();
        QTRY_VERIFY_WITH_TIMEOUT(near(mapVC()->centerCoordinate(), kHere), 20000);
        WAITFOR_COMPARE(button->imageName(), QStringLiteral("location-active"));
        QVERIFY(TARNSettingsManager::sharedInstance().showUserLocation());
        QTRY_VERIFY_WITH_TIMEOUT(dotPixels(map(), kHere) > 40, 10000);
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("location-button.png"))));
    }

    // The permission withdrawn in the settings takes the dot away; the button then explains,
    // and its "Open Settings" leads back to the permission, whose change the map follows.
    void aWithdrawnPermissionIsExplainedAndCanBeGivenAgainInTheSettings()
    {
        TARNSettingsViewController* settings = openSettingsFromTheMenu();
        QVERIFY(settings);
        TARNSettingsSwitchCell* location = permissionRow(settings, 0);
        QVERIFY(location);
        QCOMPARE(location->titleLabel()->text(), QStringLiteral("Location"));
        QVERIFY(location->cellSwitch()->isOn() && location->cellSwitch()->isEnabled());
        QTest::mouseClick(location->cellSwitch(), Qt::LeftButton);
        WAITFOR_COMPARE(
            sv::DeviceAuthorization::status(sv::ProtectedResource::Location), sv::AuthorizationStatus::Denied);
        WAITFOR_COMPARE(permissionRow(settings, 0)->descriptionLabel()->text(), QStringLiteral("Not allowed"));
        // The map under the settings follows at once.
        WAITFOR_VERIFY(!map()->userLocation());
        WAITFOR_COMPARE(dotPixels(map(), kHere), 0);
        closeSettings();

        // Looking for the position elsewhere finds none.
        mapVC()->setCenterCoordinate(kElsewhere, false);
        clickLocationButton();
        sv::AlertController* alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = shown<sv::AlertController>()), 10000);
        WAITFOR_VERIFY(showsText(alert, QStringLiteral("Unable to determine location")));
        QVERIFY(showsText(alert,
            QStringLiteral("You may need to authorise location services for Skyvane, which you can do by tapping "
                           "Open Settings below.")));
        QCOMPARE(container()->locationButton()->imageName(), QStringLiteral("location-inactive"));
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("location-alert.png"))));
        QVERIFY(clickAlertButton(alert, QStringLiteral("Open Settings")));

        // The settings open on the permissions.
        TARNSettingsViewController* reopened = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((reopened = shown<TARNSettingsViewController>()), 10000);
        const sv::IndexPath locationPath(TARNSettingsViewController::kPermissionsSection, 0);
        sv::TableViewCell* row = nullptr;
        WAITFOR_VERIFY((row = reopened->tableView()->cellForRowAtIndexPath(locationPath)) && onScreen(reopened, row));
        location = qobject_cast<TARNSettingsSwitchCell*>(row);
        QVERIFY(location && !location->cellSwitch()->isOn());
        QVERIFY(window()->grab().save(screenshotPath(QStringLiteral("location-permissions.png"))));
        QTest::mouseClick(location->cellSwitch(), Qt::LeftButton);
        WAITFOR_VERIFY(sv::isAuthorized(sv::DeviceAuthorization::status(sv::ProtectedResource::Location)));
        WAITFOR_COMPARE(permissionRow(reopened, 0)->descriptionLabel()->text(), QStringLiteral("Allowed"));
        closeSettings();

        // The button finds the position now.
        clickLocationButton();
        QTRY_VERIFY_WITH_TIMEOUT(near(mapVC()->centerCoordinate(), kHere), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(dotPixels(map(), kHere) > 40, 10000);
        QVERIFY(!shown<sv::AlertController>());
    }

    // A machine without any position source: the button explains, and the settings say why
    // the permission cannot be given.
    void withoutAPositionSourceTheButtonExplains()
    {
        sv::LocationConfiguration::shared().clear();
        QCOMPARE(sv::DeviceAuthorization::status(sv::ProtectedResource::Location), sv::AuthorizationStatus::Restricted);
        mapVC()->setCenterCoordinate(kElsewhere, false);
        clickLocationButton();
        sv::AlertController* alert = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((alert = shown<sv::AlertController>()), 10000);
        WAITFOR_VERIFY(showsText(alert, QStringLiteral("Unable to determine location")));
        WAITFOR_VERIFY(!mapVC()->showingUserLocation());
        QVERIFY(clickAlertButton(alert, QStringLiteral("Open Settings")));
        TARNSettingsViewController* settings = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((settings = shown<TARNSettingsViewController>()), 10000);
        TARNSettingsSwitchCell* location = permissionRow(settings, 0);
        QVERIFY(location);
        QCOMPARE(location->descriptionLabel()->text(), QStringLiteral("No position source on this computer"));
        QVERIFY(!location->cellSwitch()->isEnabled());
        closeSettings();
        sv::LocationConfiguration::shared().setFixedPosition(QGeoCoordinate(kHere.latitude, kHere.longitude));
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestLocationEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_locationendtoend.moc"
