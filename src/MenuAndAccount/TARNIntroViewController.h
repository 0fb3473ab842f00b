#pragma once

#include <Platform/UI/ScrollView.h>
#include <Platform/UI/ViewController.h>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace sv {
class Button;
class ImageView;
class PageControl;
class SearchBar;
class VisualEffectView;
} // namespace sv

// What a page needs of the overlay to lay itself out: where the overlay's own controls are.
class TARNIntroDelegate {
public:
    virtual ~TARNIntroDelegate() = default;
    [[nodiscard]] virtual QRectF controlFrames() const = 0;
};

// One page of the intro: an icon, a title and a text, and the on-screen control it explains.
class TARNIntroPageView : public QWidget {
    Q_OBJECT
public:
    TARNIntroPageView(const QString& title, const QString& content, const QImage& icon, QWidget* relevantView,
        QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel* contentLabel() const { return m_contentLabel; }
    [[nodiscard]] QImage icon() const { return m_icon; }
    [[nodiscard]] sv::ImageView* iconImageView() const { return m_iconImageView; }
    // Null when the page explains no control, or when the control has gone.
    [[nodiscard]] QWidget* relevantView() const { return m_relevantView; }
    void setDelegate(TARNIntroDelegate* delegate) { m_delegate = delegate; }

    // The control as the page shows it, sharp above the blur. A search bar is drawn empty with
    // the intro's placeholder, whatever the live bar holds.
    [[nodiscard]] QImage relevantViewSnapshot();

    // Landscape on the desktop: a window wider than it is tall.
    [[nodiscard]] bool isLandscape() const { return width() > height(); }
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* m_titleLabel = nullptr;
    QLabel* m_contentLabel = nullptr;
    sv::ImageView* m_iconImageView = nullptr;
    QImage m_icon;
    QPointer<QWidget> m_relevantView;
    TARNIntroDelegate* m_delegate = nullptr;
    QPointer<sv::SearchBar> m_snapshotSearchBar;
};

// A full-window overlay that introduces the map screen's controls page by page over the blurred
// screen beneath; "Jump in" leaves it. The caller adds its view to a host view and the overlay
// as a child of the host's controller, gives it its pages and begins it.
class TARNIntroViewController : public sv::ViewController, public TARNIntroDelegate, private sv::ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr int kBottomStripHeight = 45;
    static constexpr int kButtonWidth = 289;
    static constexpr int kButtonHeight = 45;

    explicit TARNIntroViewController(QObject* parent = nullptr);
    ~TARNIntroViewController() override;

    [[nodiscard]] QList<TARNIntroPageView*> pages() const;
    // Stores the pages and shows the first. An empty list is refused (false): the overlay
    // must always have a page to show.
    bool setPages(const QList<TARNIntroPageView*>& pages);
    [[nodiscard]] TARNIntroPageView* pageTemplateWithTitleContentIconAndView(
        const QString& title, const QString& content, const QImage& icon, QWidget* relevantView);
    [[nodiscard]] int currentPage() const { return m_currentPage; }

    void beginIntroWithCompletionHandler(std::function<void()> completion);
    void endIntro();

    // Does nothing unless forced or the page differs from the settled one; an index past the
    // last page shows the last. Leaves currentPage() alone.
    void showPage(int index, bool forceUpdate);
    void layoutPages();
    // Where the map screen's bar ends, in the overlay.
    [[nodiscard]] double navigationBarHeight() const;
    [[nodiscard]] QRectF controlFrames() const override;

    [[nodiscard]] sv::ScrollView* scrollView() const { return m_scrollView; }
    [[nodiscard]] sv::PageControl* pageControl() const { return m_pageControl; }
    [[nodiscard]] sv::Button* jumpInButton() const { return m_jumpInButton; }
    [[nodiscard]] sv::VisualEffectView* effectView() const { return m_effectView; }
    [[nodiscard]] QWidget* dimmingView() const { return m_dimmingView; }
    [[nodiscard]] sv::ImageView* relevantViewImageView() const { return m_relevantViewImageView; }

    // The page the scroll position stands on.
    [[nodiscard]] int pageAtScrollPosition() const;

    // The intro shown over the map screen of `host` (the map screen's navigation stack), with
    // the pages that explain its controls; `completion` runs once it has gone.
    static TARNIntroViewController* presentOverMapScreen(sv::ViewController* host, std::function<void()> completion);

protected:
    void loadView() override;
    void viewWillLayoutSubviews() override;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void scrollViewDidScroll(sv::ScrollView& scrollView) override;
    void scrollViewDidEndDecelerating(sv::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(sv::ScrollView& scrollView) override;
    void scrollViewDidEndDraggingWillDecelerate(sv::ScrollView& scrollView, bool decelerate) override;
    // The page the scroll view has come to rest on becomes the current page.
    void settleOnPageAtScrollPosition();
    void setEntranceScale(double scale, double pageControlScale);
    void applyFrames();

    QList<QPointer<TARNIntroPageView>> m_pages;
    int m_currentPage = 0;
    std::function<void()> m_completionCallback;
    sv::VisualEffectView* m_effectView = nullptr;
    QWidget* m_dimmingView = nullptr;
    sv::ScrollView* m_scrollView = nullptr;
    sv::PageControl* m_pageControl = nullptr;
    sv::Button* m_jumpInButton = nullptr;
    sv::ImageView* m_relevantViewImageView = nullptr;
    // The scale the entrance and the exit animate, as the frames around each view's centre.
    double m_scale = 1.0;
    double m_pageControlScale = 1.0;
    double m_rootScale = 1.0;
    bool m_ending = false;
};
