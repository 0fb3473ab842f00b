#include <MenuAndAccount/WebView/TARNWebViewController.h>

#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Toolbar.h>

#include <QChildEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <algorithm>

Q_LOGGING_CATEGORY(lcWebPage, "skyvane.menuandaccount.webpage")

namespace {

bool isWebURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

// Catches the first address a page opens in a new window and hands it to the desktop browser.
class NewWindowCatcher : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        Q_UNUSED(type);
        if (isMainFrame) {
            TARNWebViewController::openInDesktopBrowser(url);
            deleteLater();
        }
        return false;
    }
};

// Keeps the page on the service: a link to anywhere else goes to the desktop browser, any
// other way there (a redirect, a script) is refused.
class ServicePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (TARNWebViewController::opensInside(url))
            return true;
        if (!isMainFrame)
            return url == QUrl(QStringLiteral("about:blank"));
        if (type == NavigationTypeLinkClicked)
            TARNWebViewController::openInDesktopBrowser(url);
        else
            qCInfo(lcWebPage) << "Refused to leave the service for" << url.host();
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType type) override
    {
        Q_UNUSED(type);
        return new NewWindowCatcher(profile(), this);
    }
};

// Escape closes what is in front, in a page as anywhere in the window; but the page's engine
// counts every Escape as its own and never hands it back. The relay takes Escape before the
// engine sees it and gives it to the screen around the page, from where it goes on up as any
// unused key does.
class PageEscapeRelay : public QObject {
public:
    explicit PageEscapeRelay(QWebEngineView* view)
        : QObject(view)
        , m_view(view)
    {
        // The engine draws, and takes the keys, in widgets of its own inside the view, some made
        // only once a page loads.
        view->installEventFilter(this);
        for (QWidget* child : view->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded && watched == m_view) {
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
                child->installEventFilter(this);
            return false;
        }
        if (event->type() != QEvent::KeyPress || !m_view->parentWidget())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        QCoreApplication::sendEvent(m_view->parentWidget(), event);
        return true;
    }

private:
    QWebEngineView* m_view;
};

} // namespace

TARNWebViewController::TARNWebViewController(
    const QUrl& url, bool showCloseButton, int closeButtonEnableDelay, QObject* parent)
    : sv::ViewController(parent)
    , m_url(url)
    , m_showCloseButton(showCloseButton)
    , m_closeButtonEnableDelay(std::min(closeButtonEnableDelay, kMaximumCloseButtonEnableDelay))
{
    setObjectName(QStringLiteral("TARNWebViewController"));
    m_closeButton = new sv::BarButtonItem(
        sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { closePress(); }, this);
    if (m_closeButtonEnableDelay >= 1) {
        m_closeButton->setEnabled(false);
        // The time runs from the moment the screen is made, not from when it appears.
        QTimer::singleShot(m_closeButtonEnableDelay * 1000, this, &TARNWebViewController::enableCloseButton);
    }
}

TARNWebViewController::~TARNWebViewController() = default;

bool TARNWebViewController::opensInside(const QUrl& url)
{
    return isWebURL(url) && sv::ServiceConfiguration::shared().isServiceURL(url);
}

bool TARNWebViewController::openInDesktopBrowser(const QUrl& url)
{
    if (!isWebURL(url)) {
        qCInfo(lcWebPage) << "Refused to open a link that is not a web page:" << url.scheme();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

QString TARNWebViewController::viewportScript(int width)
{
    return QStringLiteral("var viewport = document.querySelector('meta[name=viewport]');"
                          "viewport.setAttribute('content', 'width=%1, initial-scale=1.0, user-scalable=1');")
        .arg(std::max(width, 0));
}

void TARNWebViewController::loadView()
{
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_webView = new QWebEngineView(page);
    m_webView->setObjectName(QStringLiteral("webView"));
    new PageEscapeRelay(m_webView);
    auto* servicePage = new ServicePage(m_webView);
    // Pages talk to no part of the application: no channel, no local files, no pop-ups.
    servicePage->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    servicePage->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    m_webView->setPage(servicePage);
    layout->addWidget(m_webView, 1);
    m_bottomToolbar = new sv::Toolbar(page);
    layout->addWidget(m_bottomToolbar);
    setView(page);
}

void TARNWebViewController::viewDidLoad()
{
    m_backButton = new sv::BarButtonItem(
        sv::iconNamed(QStringLiteral("arrow-left")), [this] { backPress(); }, this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    m_forwardButton = new sv::BarButtonItem(
        sv::iconNamed(QStringLiteral("arrow-right")), [this] { forwardPress(); }, this);
    m_forwardButton->setObjectName(QStringLiteral("forwardButton"));
    m_fixedSpace = new sv::BarButtonItem(sv::BarButtonItem::SystemItem::FixedSpace, kBackForwardSpace, this);
    m_flexibleSpace = new sv::BarButtonItem(sv::BarButtonItem::SystemItem::FlexibleSpace, 0, this);
    m_backButton->setEnabled(m_webView->history()->canGoBack());
    m_forwardButton->setEnabled(m_webView->history()->canGoForward());
    m_closeShown = m_showCloseButton;
    updateToolbarItems();
    connect(m_webView, &QWebEngineView::loadFinished, this, &TARNWebViewController::webViewDidFinishLoad);
    if (m_url.isEmpty())
        return;
    if (opensInside(m_url)) {
        m_webView->load(m_url);
    } else {
        // Not a page of the service: the desktop browser shows it, this screen stays empty.
        qCInfo(lcWebPage) << "A page outside the service goes to the desktop browser";
        openInDesktopBrowser(m_url);
    }
}

void TARNWebViewController::showTitleOfCurrentPage()
{
    // The screen opens with its caller's name for the first page; a page reached from it by a
    // link (the next help page) names itself, and going back to the first page brings the
    // caller's name back.
    if (!m_openingTitle)
        m_openingTitle = navigationItem()->title();
    QString pageTitle = m_webView->title().trimmed();
    // A page without a title of its own is named by its address, which names nothing for a reader.
    if (pageTitle == m_webView->url().toString() || pageTitle == m_webView->url().toDisplayString())
        pageTitle.clear();
    const bool firstPage = m_webView->history()->currentItemIndex() <= 0;
    setTitle(firstPage || pageTitle.isEmpty() ? *m_openingTitle : pageTitle);
}

void TARNWebViewController::viewWillAppear(bool animated)
{
    sv::ViewController::viewWillAppear(animated);
    if (!m_closeShown && needsCloseForAWayOut()) {
        m_closeShown = true;
        updateToolbarItems();
    }
}

bool TARNWebViewController::needsCloseForAWayOut()
{
    // A screen pushed onto a stack goes back with the bar's back button; a presented one has
    // nothing else.
    sv::NavigationController* navigation = navigationController();
    if (!navigation || navigation->isNavigationBarHidden())
        return true;
    const QList<sv::ViewController*> stack = navigation->viewControllers();
    if (stack.size() > 1 && stack.first() != this)
        return false;
    return !navigationItem()->leftBarButtonItem();
}

void TARNWebViewController::updateToolbarItems()
{
    QList<sv::BarButtonItem*> items { m_backButton, m_fixedSpace, m_forwardButton, m_flexibleSpace };
    if (m_closeShown)
        items.append(m_closeButton);
    m_bottomToolbar->setItems(items);
}

void TARNWebViewController::enableCloseButton()
{
    m_closeButton->setEnabled(true);
}

void TARNWebViewController::closePress()
{
    dismissViewController(true);
}

// Through the history: the view's own back() and forward() left a page reached by a link where
// it was, so that the enabled buttons did nothing.
void TARNWebViewController::backPress()
{
    if (m_webView)
        m_webView->history()->back();
}

void TARNWebViewController::forwardPress()
{
    if (m_webView)
        m_webView->history()->forward();
}

void TARNWebViewController::webViewDidFinishLoad(bool succeeded)
{
    if (!m_webView)
        return;
    m_backButton->setEnabled(m_webView->history()->canGoBack());
    m_forwardButton->setEnabled(m_webView->history()->canGoForward());
    showTitleOfCurrentPage();
    // The result is of no interest: a page without a viewport tag just stays as it is.
    m_webView->page()->runJavaScript(viewportScript(m_webView->width()));
    emit pageFinishedLoading(succeeded);
}
