// The help browser and the other applications' list against a service on 127.0.0.1.

#include "MenuTestSupport.h"

#include <MenuAndAccount/TARNAppsCatalogue.h>
#include <MenuAndAccount/TARNAppsViewController.h>
#include <MenuAndAccount/TARNHelpViewController.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QBuffer>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Stands in for the web page screen, which lives in a library of its own.
class PageStandIn : public sv::ViewController {
    Q_OBJECT
public:
    explicit PageStandIn(QVariantMap page)
        : page(std::move(page))
    {
    }
    QVariantMap page;
};

class TestHelpScreens : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_data;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<sv::Window> m_window;
    sv::NavigationController* m_navigation = nullptr;
    BrowserCatcher m_browser;

    static QByteArray fixture(const char* name)
    {
        QFile file(QStringLiteral(SKYVANE_FIXTURES_DIR "/MenuAndAccount/") + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void show(sv::ViewController* root)
    {
        m_window = std::make_unique<sv::Window>();
        m_window->resize(1000, 900);
        m_navigation = new sv::NavigationController(root);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    sv::TableViewCell* cellAt(sv::TableView* table, int section, int row)
    {
        const sv::IndexPath path(section, row);
        table->scrollToRowAtIndexPath(path, sv::TableView::ScrollPosition::Middle, false);
        sv::TableViewCell* cell = nullptr;
        QTest::qWaitFor([&] { return (cell = table->cellForRowAtIndexPath(path)) && cell->isVisible(); });
        return cell;
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_data.path());
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QLatin1Char('/')));
        const QByteArray index = fixture("help-index.json");
        m_server->on("/SVAPI/api.php", TestReply { 200, R"({"success": true, "payload": )" + index + "}" });
        QImage icon(120, 120, QImage::Format_ARGB32);
        icon.fill(Qt::darkBlue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        icon.save(&buffer, "PNG");
        m_server->on("/icons/weather.png", TestReply { 200, png, { { "Content-Type", "image/png" } } });
        QJsonDocument apps = QJsonDocument::fromJson(fixture("apps.json"));
        QByteArray appsJson = apps.toJson();
        appsJson.replace("ICON_URL", m_server->url("/icons/weather.png").toUtf8());
        m_server->on("/APPAPIv2/tarnAppsInfoFree.php", TestReply { 200, appsJson });
        TARNMapContainerViewController::setScreenFactory(TARNMapContainerViewController::Screen::WebPage,
            [](const QVariant& page) -> sv::ViewController* { return new PageStandIn(page.toMap()); });
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void cleanup() { m_window.reset(); }

    // First: a failed request is the first this test server answers (the client does not reuse
    // a connection the server left after a good reply for it).
    void aFailedFetchSaysWhyAndLeavesTheScreenEmpty()
    {
        m_server->on("/SVAPI/api.php", TestReply { 500, "{}" });
        auto* help = new TARNHelpViewController;
        QSignalSpy updated(help, &TARNHelpViewController::contentUpdated);
        show(help);
        QTRY_COMPARE(updated.count(), 1);
        QTRY_VERIFY(shownAlert(m_navigation));
        QCOMPARE(shownAlert(m_navigation)->alertTitle(), QStringLiteral("An error occurred"));
        QVERIFY(shownAlert(m_navigation)
                    ->message()
                    .startsWith(
                        QStringLiteral("We could not fetch help documents because the following error occurred: ")));
        QCOMPARE(help->tableView()->numberOfSections(), 0);
        m_server->on(
            "/SVAPI/api.php", TestReply { 200, R"({"success": true, "payload": )" + fixture("help-index.json") + "}" });
    }

    void theRootFetchesTheIndexAndShowsItsSections()
    {
        const int before = m_server->hits("/SVAPI/api.php");
        auto* help = new TARNHelpViewController;
        QSignalSpy updated(help, &TARNHelpViewController::contentUpdated);
        show(help);
        QTRY_VERIFY(help->isViewLoaded());
        QCOMPARE(help->title(), QStringLiteral("Help"));
        QCOMPARE(help->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("Close"));
        QTRY_COMPARE(updated.count(), 1);
        sv::TableView* table = help->tableView();
        QCOMPARE(table->numberOfSections(), 2);
        QCOMPARE(table->numberOfRowsInSection(0), 3);
        QCOMPARE(cellAt(table, 0, 0)->textLabel()->text(), QStringLiteral("Markers"));
        QCOMPARE(cellAt(table, 0, 1)->textLabel()->text(), QStringLiteral("Deeper"));
        QCOMPARE(cellAt(table, 1, 0)->textLabel()->text(), QStringLiteral("Top page"));
        QCOMPARE(cellAt(table, 0, 0)->accessoryType(), sv::TableViewCell::AccessoryType::DisclosureIndicator);
        QCOMPARE(m_server->hits("/SVAPI/api.php"), before + 1);
        QCOMPARE(requestsTo(*m_server, "/SVAPI/api.php").back().query.queryItemValue("r"), QStringLiteral("help"));
    }

    void aPageRowOpensTheWebPageScreenAndASectionRowADeeperHelpScreen()
    {
        auto* help = new TARNHelpViewController;
        QSignalSpy updated(help, &TARNHelpViewController::contentUpdated);
        show(help);
        QTRY_COMPARE(updated.count(), 1);
        const int fetches = m_server->hits("/SVAPI/api.php");
        QTest::mouseClick(cellAt(help->tableView(), 0, 0), Qt::LeftButton, {}, QPoint(30, 15));
        QTRY_VERIFY(qobject_cast<PageStandIn*>(m_navigation->topViewController()));
        auto* page = qobject_cast<PageStandIn*>(m_navigation->topViewController());
        QCOMPARE(page->title(), QStringLiteral("Markers"));
        QCOMPARE(page->page.value("url").toUrl(), QUrl("https://help.example/markers.html"));
        QCOMPARE(page->page.value("showCloseButton").toBool(), false);
        QCOMPARE(page->page.value("closeButtonEnableDelay").toInt(), 0);
        m_navigation->popViewControllerAnimated(false);

        QTest::mouseClick(cellAt(help->tableView(), 0, 1), Qt::LeftButton, {}, QPoint(30, 15));
        TARNHelpViewController* deeper = nullptr;
        QTRY_VERIFY((deeper = qobject_cast<TARNHelpViewController*>(m_navigation->topViewController()))
            && deeper != help && deeper->isViewLoaded());
        QCOMPARE(deeper->title(), QStringLiteral("Deeper"));
        QVERIFY(!deeper->navigationItem()->leftBarButtonItem());
        QCOMPARE(deeper->tableView()->numberOfSections(), 1);
        QCOMPARE(deeper->tableView()->numberOfRowsInSection(0), 1);
        // Deeper screens show what the root fetched.
        QCOMPARE(m_server->hits("/SVAPI/api.php"), fetches);
    }

    void theOtherApplicationsAreThoseForThisDeviceAndOpenTheirStorePage()
    {
        auto* apps = new TARNAppsViewController;
        QSignalSpy loaded(apps, &TARNAppsViewController::listLoaded);
        show(apps);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(loaded.first().first().toBool(), true);
        const auto sent = requestsTo(*m_server, "/APPAPIv2/tarnAppsInfoFree.php");
        QCOMPARE(sent.back().query.queryItemValue("d"), QStringLiteral("0"));
        QVERIFY(!sent.back().query.queryItemValue("l").isEmpty());
        QCOMPARE(apps->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("Close"));
        sv::TableView* table = apps->tableView();
        QVERIFY(table->isVisible());
        QCOMPARE(table->numberOfSections(), 2);
        auto* cell = qobject_cast<TARNAppsViewCell*>(cellAt(table, 0, 0));
        QCOMPARE(cell->nameLabel()->text(), QStringLiteral("Both"));
        // The long description wraps, and its row is taller than one of a single line.
        const double longRow = table->rectForRowAtIndexPath(sv::IndexPath(0, 0)).height();
        const double shortRow = table->rectForRowAtIndexPath(sv::IndexPath(0, 1)).height();
        QVERIFY2(longRow > shortRow, qPrintable(QStringLiteral("%1 vs %2").arg(longRow).arg(shortRow)));

        auto* weather = qobject_cast<TARNAppsViewCell*>(cellAt(table, 1, 0));
        QTRY_VERIFY(!weather->iconImageView()->image().isNull());
        QTRY_COMPARE(apps->appIcons().size(), 1);
        cellAt(table, 0, 0);
        cellAt(table, 1, 0);
        QCOMPARE(m_server->hits("/icons/weather.png"), 1);

        // The store's page, once it has come, is shown inside the application, under the
        // application's name.
        const QUrl store = TARNAppsCatalogue::storePageURL(TARNAppsCatalogue::StoreConfiguration::load(), "555");
        QVERIFY(store.path().endsWith(QStringLiteral("/apps/555")));
        QCOMPARE(QUrlQuery(store).queryItemValue("at"), QStringLiteral("7qZx3b"));
        QCOMPARE(QUrlQuery(store).queryItemValue("ct"), QStringLiteral("TARNApps"));
        QCOMPARE(QUrlQuery(store).queryItemValue("pt"), QStringLiteral("804462"));
        m_server->on(
            store.path(), TestReply { 200, "<html><body>Weather</body></html>", { { "Content-Type", "text/html" } } });
        QTest::mouseClick(weather, Qt::LeftButton, {}, QPoint(30, 15));
        PageStandIn* page = nullptr;
        QTRY_VERIFY((page = qobject_cast<PageStandIn*>(m_navigation->topViewController())));
        QCOMPARE(page->page.value("url").toUrl(), store);
        QCOMPARE(page->title(), weather->nameLabel()->text());
        QCOMPARE(m_server->hits(store.path()), 1);
        QVERIFY(m_browser.opened.isEmpty());
        QVERIFY(!apps->failureLabel()->isVisible());
    }

    void anUnreachableCatalogueIsSaidInPlaceOfTheList()
    {
        // A port on this machine that nothing listens on: the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString unreachable = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
        closed.close();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(unreachable));
        const auto restore = qScopeGuard([this] {
            QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QLatin1Char('/')));
        });

        auto* apps = new TARNAppsViewController;
        QSignalSpy loaded(apps, &TARNAppsViewController::listLoaded);
        show(apps);
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(loaded.first().first().toBool(), false);
        QVERIFY(!apps->tableView()->isVisible());
        QVERIFY(apps->failureLabel()->isVisible());
        QCOMPARE(apps->failureLabel()->text(),
            QStringLiteral("The list of apps could not be loaded. Please try again later."));
        QVERIFY(apps->failureLabel()->height() > apps->failureLabel()->sizeHint().height() / 2);
        QCOMPARE(apps->navigationItem()->leftBarButtonItem()->title(), QStringLiteral("Close"));
    }
};

QTEST_MAIN(TestHelpScreens)
#include "tst_helpscreens.moc"
