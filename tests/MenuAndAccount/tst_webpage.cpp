// The in-application web page against pages served on 127.0.0.1: the toolbar and its Close
// rules, history, the viewport fit, and links that leave the service.

#include "MenuTestSupport.h"

#include <MenuAndAccount/WebView/TARNWebViewController.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Toolbar.h>
#include <Platform/UI/Window.h>

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

// Stands in for the desktop browser: records what it was asked to open.
class BrowserStandIn : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class TestWebPage : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestServer> m_server;
    BrowserStandIn m_browser;
    std::unique_ptr<sv::Window> m_window;

    static TestReply html(const QByteArray& body)
    {
        return TestReply { 200,
            "<html><head><meta name=\"viewport\" content=\"width=320\"><title>t</title></head><body>" + body
                + "</body></html>",
            { { "Content-Type", "text/html; charset=utf-8" } } };
    }

    QString evaluate(QWebEngineView* view, const QString& script)
    {
        QString result;
        bool done = false;
        view->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value.toString();
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, 10000))
            return QStringLiteral("<no answer>");
        return result;
    }

    // The engine drops the input a page gets before its first frame is on screen, which a busy
    // machine paints well after the page has loaded: a click on the page's empty corner is
    // repeated until the page has seen one, and then the page takes clicks.
    void waitUntilThePageTakesClicks(QWebEngineView* view)
    {
        QCOMPARE(evaluate(view,
                     QStringLiteral("window.clicksSeen = 0; document.addEventListener('mousedown',"
                                    " function() { ++window.clicksSeen; }, true); 'listening'")),
            QStringLiteral("listening"));
        const QPoint corner(view->width() - 4, view->height() - 4);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTest::mouseClick(view->focusProxy() ? view->focusProxy() : view, Qt::LeftButton, {}, corner);
                return evaluate(view, QStringLiteral("String(window.clicksSeen)")) != QStringLiteral("0");
            }(),
            20000);
    }

    // A click of the user's on an element of the page (a scripted click would not count as the
    // user's, and the engine would then skip the page in the history).
    void click(QWebEngineView* view, const QString& id)
    {
        waitUntilThePageTakesClicks(view);
        if (QTest::currentTestFailed())
            return;
        const QStringList box = evaluate(view,
            QStringLiteral("(function(){var r=document.getElementById('%1')"
                           ".getBoundingClientRect();return Math.round(r.left+r.width/2)+','"
                           "+Math.round(r.top+r.height/2);})()")
                .arg(id))
                                    .split(QLatin1Char(','));
        QVERIFY(box.size() == 2);
        QWidget* target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(box.at(0).toInt(), box.at(1).toInt()));
    }

    TARNWebViewController* present(const QUrl& url, bool close, int delay, bool onAStack)
    {
        auto* page = new TARNWebViewController(url, close, delay);
        if (onAStack) {
            auto* navigation = new sv::NavigationController(new sv::ViewController);
            m_window->setRootViewController(navigation);
            navigation->pushViewController(page, false);
        } else {
            m_window->setRootViewController(page);
        }
        QTest::qWaitFor([page] { return page->isViewLoaded() && page->view()->isVisible(); }, 5000);
        return page;
    }

    QList<QString> toolbarLayout(TARNWebViewController* page)
    {
        QList<QString> items;
        for (sv::BarButtonItem* item : page->bottomToolbar()->items()) {
            if (item->systemItem() == sv::BarButtonItem::SystemItem::FixedSpace)
                items.append(QStringLiteral("fixed %1").arg(item->width()));
            else if (item->systemItem() == sv::BarButtonItem::SystemItem::FlexibleSpace)
                items.append(QStringLiteral("flexible"));
            else if (item == page->backButton())
                items.append(QStringLiteral("back"));
            else if (item == page->forwardButton())
                items.append(QStringLiteral("forward"));
            else if (item == page->closeButton())
                items.append(QStringLiteral("close"));
        }
        return items;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QLatin1Char('/')));
        m_server->on("/SVAPI/help/one.html",
            html("<h1>One</h1><a id=\"next\" href=\"two.html\">two</a>"
                 "<a id=\"away\" href=\"https://elsewhere.example/page\">away</a>"
                 "<a id=\"file\" href=\"file:///etc/passwd\">file</a>"));
        m_server->on("/SVAPI/help/two.html", html("<h1>Two</h1>"));
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_browser, "open");
        m_window = std::make_unique<sv::Window>();
        m_window->resize(800, 600);
        m_window->makeKeyAndVisible();
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        m_window.reset();
    }

    void init() { m_browser.opened.clear(); }

    void onlyTheServicesOwnPagesOpenInside_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("inside");
        QTest::newRow("the service over loopback http") << m_server->url("/SVAPI/help/one.html") << true;
        QTest::newRow("another port of the same host") << "http://127.0.0.1:1/SVAPI/help/one.html" << false;
        QTest::newRow("another host over https") << "https://elsewhere.example/x" << false;
        QTest::newRow("a local file") << "file:///etc/passwd" << false;
        QTest::newRow("a script") << "javascript:alert(1)" << false;
    }
    void onlyTheServicesOwnPagesOpenInside()
    {
        QFETCH(QString, url);
        QFETCH(bool, inside);
        QCOMPARE(TARNWebViewController::opensInside(QUrl(url)), inside);
    }

    void withoutCloseTheToolbarHoldsBackAndForwardOnly()
    {
        TARNWebViewController* page = present(QUrl(m_server->url("/SVAPI/help/two.html")), false, 0, true);
        QCOMPARE(toolbarLayout(page), QList<QString>({ "back", "fixed 25", "forward", "flexible" }));
        QVERIFY(!page->backButton()->isEnabled());
        QVERIFY(!page->forwardButton()->isEnabled());
    }

    void aPageShownAloneWithoutCloseStillGetsAWayOut()
    {
        TARNWebViewController* page = present(QUrl(m_server->url("/SVAPI/help/two.html")), false, 0, false);
        QCOMPARE(toolbarLayout(page), QList<QString>({ "back", "fixed 25", "forward", "flexible", "close" }));
        QVERIFY(page->closeButton()->isEnabled());
    }

    void closeIsEnabledAtOnceWithoutADelay_data()
    {
        QTest::addColumn<int>("delay");
        QTest::newRow("none") << 0;
        QTest::newRow("negative") << -3;
    }
    void closeIsEnabledAtOnceWithoutADelay()
    {
        QFETCH(int, delay);
        TARNWebViewController page(QUrl(m_server->url("/SVAPI/help/two.html")), true, delay);
        QVERIFY(page.closeButton()->isEnabled());
    }

    void closeWaitsForItsDelayCountedFromTheMakingAndTheDelayIsCapped()
    {
        TARNWebViewController page(QUrl(m_server->url("/SVAPI/help/two.html")), true, 1);
        QVERIFY(!page.closeButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(page.closeButton()->isEnabled(), 5000);

        TARNWebViewController greedy(QUrl(m_server->url("/SVAPI/help/two.html")), true, 3600);
        QCOMPARE(greedy.closeButtonEnableDelay(), TARNWebViewController::kMaximumCloseButtonEnableDelay);
        QVERIFY(!greedy.closeButton()->isEnabled());
    }

    void historyFollowsLinksAndThePageIsFittedToTheView()
    {
        TARNWebViewController* page = present(QUrl(m_server->url("/SVAPI/help/one.html")), true, 0, false);
        QSignalSpy loads(page, &TARNWebViewController::pageFinishedLoading);
        QTRY_VERIFY_WITH_TIMEOUT(loads.count() >= 1, 20000);
        QCOMPARE(loads.last().first().toBool(), true);
        const QString viewport = evaluate(
            page->webView(), QStringLiteral("document.querySelector('meta[name=viewport]').getAttribute('content')"));
        QCOMPARE(
            viewport, QStringLiteral("width=%1, initial-scale=1.0, user-scalable=1").arg(page->webView()->width()));

        click(page->webView(), QStringLiteral("next"));
        QTRY_VERIFY_WITH_TIMEOUT(
            page->webView()->url().path().endsWith("two.html") && page->backButton()->isEnabled(), 20000);
        QVERIFY(!page->forwardButton()->isEnabled());
        page->backPress();
        QTRY_VERIFY_WITH_TIMEOUT(
            page->webView()->url().path().endsWith("one.html") && page->forwardButton()->isEnabled(), 20000);
        QVERIFY(!page->backButton()->isEnabled());
    }

    void aLinkOffTheServiceGoesToTheDesktopBrowserAndAFileLinkNowhere()
    {
        TARNWebViewController* page = present(QUrl(m_server->url("/SVAPI/help/one.html")), true, 0, false);
        QSignalSpy loads(page, &TARNWebViewController::pageFinishedLoading);
        QTRY_VERIFY_WITH_TIMEOUT(loads.count() >= 1, 20000);
        click(page->webView(), QStringLiteral("file"));
        click(page->webView(), QStringLiteral("away"));
        QTRY_COMPARE_WITH_TIMEOUT(m_browser.opened.size(), 1, 10000);
        QCOMPARE(m_browser.opened.first(), QUrl("https://elsewhere.example/page"));
        QVERIFY(page->webView()->url().path().endsWith("one.html"));
    }

    void aPageOffTheServiceIsNotLoadedInside()
    {
        TARNWebViewController* page = present(QUrl("https://elsewhere.example/start"), true, 0, false);
        QCOMPARE(m_browser.opened, QList<QUrl>({ QUrl("https://elsewhere.example/start") }));
        QVERIFY(page->webView()->url().isEmpty());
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
    QApplication app(argc, argv);
    TestWebPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webpage.moc"
