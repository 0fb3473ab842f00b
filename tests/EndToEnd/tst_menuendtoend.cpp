// The menu as the user meets it: opened with the map's menu button, its rows drawn, and the
// settings, alerts and help (the service's sections) reached by clicks, each checked
// by what it shows.

#include "AppHarness.h"

#include <Application/TARNSettingsManager.h>
#include <MenuAndAccount/TARNAlertViewController.h>
#include <MenuAndAccount/TARNHelpViewController.h>
#include <MenuAndAccount/TARNMenuViewController.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/TableViewHeaderFooterView.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QApplication>
#include <QLabel>
#include <QSurfaceFormat>

#include <unistd.h>

using Item = TARNMenuViewController::Item;

namespace {

sv::ViewController* presentedWithin(sv::ViewController* controller)
{
    if (!controller)
        return nullptr;
    if (controller->presentedViewController())
        return controller->presentedViewController();
    for (sv::ViewController* child : controller->childViewControllers())
        if (sv::ViewController* presented = presentedWithin(child))
            return presented;
    return nullptr;
}

// The screen the user looks at: the top of the stack shown on top of every presentation.
sv::ViewController* frontScreen(sv::ViewController* root)
{
    sv::ViewController* top = root;
    while (sv::ViewController* presented = presentedWithin(top))
        top = presented;
    if (auto* navigation = qobject_cast<sv::NavigationController*>(top))
        return navigation->topViewController();
    return top;
}

template <typename Screen> Screen* shownScreen(sv::ViewController* root)
{
    auto* screen = qobject_cast<Screen*>(frontScreen(root));
    return screen && screen->isViewLoaded() && screen->view()->isVisible() ? screen : nullptr;
}

// Whether `widget` is on screen in the window's own picture with something drawn in it: text
// leaves pixels well darker than the light rows and bars it sits on.
bool drawnOnScreen(QWidget* widget, const QImage& windowPicture)
{
    if (!widget || !widget->isVisible() || widget->visibleRegion().isEmpty())
        return false;
    QWidget* top = widget->window();
    const QRect area = QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()).intersected(top->rect());
    const qreal scale = windowPicture.devicePixelRatio();
    int dark = 0;
    for (int y = int(area.top() * scale); y < int((area.bottom() + 1) * scale); ++y)
        for (int x = int(area.left() * scale); x < int((area.right() + 1) * scale); ++x)
            dark += qGray(windowPicture.pixel(x, y)) < 110 ? 1 : 0;
    return dark >= 8;
}

QImage windowPicture(sv::Window* window)
{
    return window->grab().toImage();
}

sv::TableViewCell* cellShowing(sv::TableView* table, const QString& text)
{
    for (sv::TableViewCell* cell : table->visibleCells())
        if (cell->textLabel()->text() == text)
            return cell;
    return nullptr;
}

QLabel* headerShowing(sv::TableView* table, int section)
{
    auto* header = qobject_cast<sv::TableViewHeaderFooterView*>(table->headerViewForSection(section));
    return header ? header->textLabel() : nullptr;
}

} // namespace

class TestMenuEndToEnd : public QObject {
    Q_OBJECT

private:
    ReferenceServiceProcess service;
    std::unique_ptr<AppHarness> app;

    sv::Window* window() const { return app->delegate->window(); }
    sv::ViewController* root() const { return window()->rootViewController(); }
    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }

    void closeEverything()
    {
        for (int guard = 0; guard < 8; ++guard) {
            sv::ViewController* presented = presentedWithin(root());
            if (!presented)
                return;
            sv::ViewController* presenter = presented->presentingViewController();
            QVERIFY(presenter);
            presenter->dismissViewController(false);
            QTRY_VERIFY(presentedWithin(root()) != presented);
        }
    }

    TARNMenuViewController* openMenu()
    {
        closeEverything();
        QWidget* button = container()->menuBarButtonItem()->widget();
        if (!button || !button->isVisible())
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        TARNMenuViewController* menu = nullptr;
        QTest::qWaitFor([&] { return (menu = shownScreen<TARNMenuViewController>(root())) != nullptr; }, 10000);
        return menu;
    }

    // Clicks the menu's row with that title, as the user does.
    bool clickMenuRow(TARNMenuViewController* menu, Item item)
    {
        for (int section = 0; section < 2; ++section) {
            const int row = int(menu->itemsInSection(section).indexOf(item));
            if (row < 0)
                continue;
            const sv::IndexPath path(section, row);
            menu->tableView()->scrollToRowAtIndexPath(path, sv::TableView::ScrollPosition::Middle, false);
            sv::TableViewCell* cell = nullptr;
            if (!QTest::qWaitFor(
                    [&] { return (cell = menu->tableView()->cellForRowAtIndexPath(path)) && cell->isVisible(); }))
                return false;
            QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(40, cell->height() / 2));
            return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        const QString url = service.start();
        QVERIFY2(!url.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(url);
        QVERIFY(app->launch());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->resize(1100, 800);
        QTRY_VERIFY(container()->menuBarButtonItem() && container()->menuBarButtonItem()->widget()
            && container()->menuBarButtonItem()->widget()->isVisible());
    }

    void cleanupTestCase()
    {
        // The web page goes before the application and its web engine do.
        closeEverything();
        QTest::qWait(200);
        app.reset();
        QTest::qWait(200);
    }

    void theMenuButtonOpensTheMenuWithItsRowsAndVersion()
    {
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        QTRY_VERIFY(cellShowing(menu->tableView(), QStringLiteral("Settings")));
        QTest::qWait(400); // the popover's slide
        const QImage picture = windowPicture(window());
        for (const QString& title : { QStringLiteral("Alerts"), QStringLiteral("Settings"), QStringLiteral("Open Help"),
                 QStringLiteral("Contact Support"), QStringLiteral("Forums"), QStringLiteral("More Tarnwick Apps") }) {
            sv::TableViewCell* cell = cellShowing(menu->tableView(), title);
            QVERIFY2(cell, qPrintable(title));
            QVERIFY2(drawnOnScreen(cell->textLabel(), picture), qPrintable(title + " is not drawn"));
        }
        QVERIFY(menu->versionLabel()->text().startsWith(QStringLiteral("Skyvane ")));
        QVERIFY(picture.save(screenshotPath(QStringLiteral("skyvane-menu.png"))));
    }

    void settingsFromTheMenuChangeAUnitAtOnce()
    {
        TARNSettingsManager::sharedInstance().setValueForSetting(qint64(0), QStringLiteral("kSpeedUnit"));
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::Settings));
        TARNSettingsViewController* settings = nullptr;
        QTRY_VERIFY((settings = shownScreen<TARNSettingsViewController>(root())));
        QVERIFY(!shownScreen<TARNMenuViewController>(root()));
        QTRY_VERIFY(headerShowing(settings->tableView(), 0));
        // Grouped tables show their headers in capitals.
        QCOMPARE(headerShowing(settings->tableView(), 0)->text().toLower(), QStringLiteral("general settings"));

        settings->tableView()->scrollToRowAtIndexPath(
            sv::IndexPath(3, 0), sv::TableView::ScrollPosition::Middle, false);
        sv::TableViewCell* speed = nullptr;
        QTRY_VERIFY((speed = cellShowing(settings->tableView(), QStringLiteral("Speed"))) && speed->isVisible());
        auto* units = qobject_cast<sv::SegmentedControl*>(speed->accessoryView());
        QVERIFY(units);
        QCOMPARE(units->numberOfSegments(), 3);
        QCOMPARE(units->selectedSegmentIndex(), 0);
        QTest::qWait(400);
        // "KM/H", the third segment.
        QTest::mouseClick(units, Qt::LeftButton, {}, QPoint(units->width() * 5 / 6, units->height() / 2));
        QTRY_COMPARE(TARNSettingsManager::sharedInstance().speedUnit(), qint64(2));
        QCOMPARE(units->selectedSegmentIndex(), 2);
        const QImage picture = windowPicture(window());
        QVERIFY(drawnOnScreen(speed->textLabel(), picture));
        QVERIFY(picture.save(screenshotPath(QStringLiteral("skyvane-settings.png"))));
    }

    void alertsFromTheMenuShowTheAlertList()
    {
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::Alerts));
        TARNAlertViewController* alerts = nullptr;
        QTRY_VERIFY((alerts = shownScreen<TARNAlertViewController>(root())));
        QCOMPARE(alerts->title(), QStringLiteral("Alerts"));
        QVERIFY(alerts->navigationController());
        QCOMPARE(alerts->navigationController()->viewControllers().first(), menu);
        QTest::qWait(400);
        QVERIFY(windowPicture(window()).save(screenshotPath(QStringLiteral("skyvane-alerts.png"))));
    }

    void helpFromTheMenuShowsTheServicesSections()
    {
        TARNMenuViewController* menu = openMenu();
        QVERIFY(menu);
        QVERIFY(clickMenuRow(menu, Item::Help));
        TARNHelpViewController* help = nullptr;
        QTRY_VERIFY((help = shownScreen<TARNHelpViewController>(root())));
        QTRY_VERIFY_WITH_TIMEOUT(help->tableView()->numberOfSections() == 3, 20000);
        QTRY_VERIFY(headerShowing(help->tableView(), 0));
        QCOMPARE(headerShowing(help->tableView(), 0)->text().toLower(), QStringLiteral("getting started"));
        sv::TableViewCell* first = nullptr;
        QTRY_VERIFY((first = help->tableView()->cellForRowAtIndexPath(sv::IndexPath(0, 0))) && first->isVisible());
        const QString pageTitle = first->textLabel()->text();
        QVERIFY(!pageTitle.isEmpty());
        QTest::qWait(400);
        const QImage picture = windowPicture(window());
        QVERIFY(drawnOnScreen(first->textLabel(), picture));
        QVERIFY(picture.save(screenshotPath(QStringLiteral("skyvane-help.png"))));
    }
};

#if defined(__SANITIZE_ADDRESS__)
// The web engine's own (uninstrumented) code frees some objects with another size than they
// were made with; everything else stays checked.
extern "C" const char* __asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif

int main(int argc, char* argv[])
{
    // As the application does: the web engine shares GL contexts, and runs unsandboxed as root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestMenuEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_menuendtoend.moc"
