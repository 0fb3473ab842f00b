#pragma once

#include <Platform/UI/ViewController.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>

#include <optional>

class QWebEngineView;

namespace sv {
class BarButtonItem;
class Toolbar;
} // namespace sv

// One web page inside the application: the page above a bottom toolbar with back and forward
// and, when asked for, "Close", which may stay disabled for a few seconds after the screen is
// made. Only the service's own pages open inside (https, or http on a loopback host, on a
// configured host); a link to anywhere else opens in the desktop browser. The page gets no
// bridge into the application.
class TARNWebViewController : public sv::ViewController {
    Q_OBJECT
public:
    // However long a page asks to keep "Close" disabled, it is enabled after this many seconds.
    static constexpr int kMaximumCloseButtonEnableDelay = 10;
    static constexpr int kBackForwardSpace = 25;

    TARNWebViewController(const QUrl& url, bool showCloseButton, int closeButtonEnableDelay, QObject* parent = nullptr);
    ~TARNWebViewController() override;

    // Whether a page may be shown inside the application.
    [[nodiscard]] static bool opensInside(const QUrl& url);
    // Opens a web page in the desktop browser; false for anything but http and https.
    static bool openInDesktopBrowser(const QUrl& url);

    [[nodiscard]] QUrl URL() const { return m_url; }
    [[nodiscard]] bool showCloseButton() const { return m_showCloseButton; }
    [[nodiscard]] int closeButtonEnableDelay() const { return m_closeButtonEnableDelay; }
    [[nodiscard]] sv::BarButtonItem* closeButton() const { return m_closeButton; }
    [[nodiscard]] sv::BarButtonItem* backButton() const { return m_backButton; }
    [[nodiscard]] sv::BarButtonItem* forwardButton() const { return m_forwardButton; }
    [[nodiscard]] QWebEngineView* webView() const { return m_webView; }
    [[nodiscard]] sv::Toolbar* bottomToolbar() const { return m_bottomToolbar; }
    // The script that fits the page to the view after each load.
    [[nodiscard]] static QString viewportScript(int width);

    void enableCloseButton();
    void closePress();
    void backPress();
    void forwardPress();
    void webViewDidFinishLoad(bool succeeded);

signals:
    // After each finished load and the toolbar's update (tests and observers).
    void pageFinishedLoading(bool succeeded);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void updateToolbarItems();
    void showTitleOfCurrentPage();
    // Without "Close" the screen still needs a way out where nothing else gives one.
    [[nodiscard]] bool needsCloseForAWayOut();

    QUrl m_url;
    bool m_showCloseButton = false;
    int m_closeButtonEnableDelay = 0;
    sv::BarButtonItem* m_closeButton = nullptr;
    sv::BarButtonItem* m_backButton = nullptr;
    sv::BarButtonItem* m_forwardButton = nullptr;
    sv::BarButtonItem* m_fixedSpace = nullptr;
    sv::BarButtonItem* m_flexibleSpace = nullptr;
    // Children of the screen's view, which lives as long as the screen.
    QWebEngineView* m_webView = nullptr;
    sv::Toolbar* m_bottomToolbar = nullptr;
    bool m_closeShown = false;
    std::optional<QString> m_openingTitle;
};
