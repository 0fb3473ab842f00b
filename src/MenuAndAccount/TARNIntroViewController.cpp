#include <MenuAndAccount/TARNIntroViewController.h>

#include <MapRenderer/TARNGLMapViewProtocols.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/PageControl.h>
#include <Platform/UI/SearchBar.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/VisualEffectView.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace {

const QColor kJumpInColour = QColor::fromRgbF(0, 121.0 / 255.0, 1, 1);

// A plain view whose background colour can be animated (from clear to the dimming black).
class DimmingView : public QWidget {
public:
    explicit DimmingView(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    [[nodiscard]] QColor colour() const { return m_colour; }
    void setColour(const QColor& colour)
    {
        if (!sv::ViewAnimation::animateProperty(this, "backgroundColor", m_colour, colour,
                [this](const QVariant& value) { applyColour(value.value<QColor>()); }))
            applyColour(colour);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_colour);
    }

private:
    void applyColour(const QColor& colour)
    {
        m_colour = colour;
        update();
    }
    QColor m_colour = Qt::transparent;
};

// `rect` scaled by `scale` about its centre.
QRect scaledAboutCentre(const QRect& rect, double sx, double sy)
{
    const QPointF centre = QRectF(rect).center();
    const QSizeF size(rect.width() * sx, rect.height() * sy);
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height())
        .toAlignedRect();
}

// The size of `text` laid out in `font` over lines at most `width` wide.
QSizeF measuredText(const QString& text, const QFont& font, double width)
{
    const QFontMetricsF metrics(font);
    const QRectF box = metrics.boundingRect(
        QRectF(0, 0, std::max(0.0, width), 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return QSizeF(std::ceil(box.width()), std::ceil(box.height()));
}

QFont systemFont(double points, QFont::Weight weight)
{
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

} // namespace

// --- TARNIntroPageView ---

TARNIntroPageView::TARNIntroPageView(
    const QString& title, const QString& content, const QImage& icon, QWidget* relevantView, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_relevantView(relevantView)
{
    setObjectName(QStringLiteral("introPage"));
    m_iconImageView = new sv::ImageView(icon, this);
    m_iconImageView->setObjectName(QStringLiteral("introIcon"));
    m_titleLabel = new QLabel(title, this);
    m_titleLabel->setObjectName(QStringLiteral("introTitle"));
    m_titleLabel->setFont(systemFont(24, QFont::DemiBold));
    m_titleLabel->setWordWrap(true);
    m_contentLabel = new QLabel(content, this);
    m_contentLabel->setObjectName(QStringLiteral("introContent"));
    m_contentLabel->setFont(systemFont(18, QFont::Thin));
    m_contentLabel->setWordWrap(true);
    for (QLabel* label : { m_titleLabel, m_contentLabel }) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
    }
}

void TARNIntroPageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void TARNIntroPageView::layoutSubviews()
{
    const double w = width();
    const double h = height();
    const QSizeF iconSize = m_icon.isNull() ? QSizeF() : QSizeF(m_icon.size()) / m_icon.devicePixelRatio();
    const auto up = [](double value) { return int(std::ceil(value)); };
    if (!isLandscape()) {
        const double textWidth = w - 60;
        const QSizeF title = measuredText(m_titleLabel->text(), m_titleLabel->font(), textWidth);
        const QSizeF content = measuredText(m_contentLabel->text(), m_contentLabel->font(), textWidth);
        const double iconY = h * 0.5 - (iconSize.height() + title.height() + content.height() + 10) * 0.5;
        m_iconImageView->setGeometry(
            up((w - iconSize.width()) / 2), up(iconY), up(iconSize.width()), up(iconSize.height()));
        const double titleY = iconY + iconSize.height() + 15;
        m_titleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_titleLabel->setGeometry(up((w - title.width()) / 2), up(titleY), up(title.width()), up(title.height()));
        m_contentLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_contentLabel->setGeometry(
            up((w - content.width()) / 2), up(titleY + title.height() + 5), up(content.width()), up(content.height()));
        return;
    }
    const double textWidth = TARNIntroViewController::kButtonWidth - iconSize.width();
    const QSizeF title = measuredText(m_titleLabel->text(), m_titleLabel->font(), textWidth);
    const QSizeF content = measuredText(m_contentLabel->text(), m_contentLabel->font(), textWidth);
    double block = std::max(title.height() + 5 + content.height(), iconSize.height());
    // A desktop window is never the pad: the overlay's own controls take part of the height.
    if (m_delegate)
        block += m_delegate->controlFrames().height();
    const double iconX = w * 0.5 - TARNIntroViewController::kButtonWidth / 2.0;
    const double iconY = h * 0.5 - block * 0.5;
    m_iconImageView->setGeometry(up(iconX), up(iconY), up(iconSize.width()), up(iconSize.height()));
    m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_titleLabel->setGeometry(up(iconX + 85), up(iconY), up(title.width()), up(title.height()));
    m_contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_contentLabel->setGeometry(
        up(iconX + 85), up(iconY + title.height() + 5), up(content.width()), up(content.height()));
}

QImage TARNIntroPageView::relevantViewSnapshot()
{
    QWidget* relevant = m_relevantView;
    if (!relevant)
        return {};
    QWidget* source = relevant;
    if (qobject_cast<sv::SearchBar*>(relevant)) {
        if (!m_snapshotSearchBar) {
            m_snapshotSearchBar = new sv::SearchBar(this);
            m_snapshotSearchBar->setPlaceholder(sv::localizedString("Search Skyvane"));
            m_snapshotSearchBar->setSearchBarStyle(sv::SearchBar::Style::Prominent);
            m_snapshotSearchBar->setAttribute(Qt::WA_DontShowOnScreen);
            m_snapshotSearchBar->hide();
        }
        m_snapshotSearchBar->resize(relevant->size());
        source = m_snapshotSearchBar;
    }
    const qreal scale = relevant->devicePixelRatioF();
    QImage image(relevant->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    source->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// --- TARNIntroViewController ---

TARNIntroViewController::TARNIntroViewController(QObject* parent)
    : sv::ViewController(parent)
{
    setObjectName(QStringLiteral("TARNIntroViewController"));
}

TARNIntroViewController::~TARNIntroViewController() = default;

void TARNIntroViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("introOverlay"));
    QPalette palette = root->palette();
    palette.setColor(QPalette::Highlight, kJumpInColour);
    root->setPalette(palette);

    m_effectView = new sv::VisualEffectView(sv::VisualEffectView::Style::Light, root);
    m_effectView->setObjectName(QStringLiteral("introBlur"));
    m_dimmingView = new DimmingView(root);
    m_dimmingView->setObjectName(QStringLiteral("introDimming"));

    m_scrollView = new sv::ScrollView(root);
    m_scrollView->setObjectName(QStringLiteral("introPages"));
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setAlwaysBounceVertical(false);
    m_scrollView->setDelegate(this);

    m_pageControl = new sv::PageControl(root);
    m_pageControl->setObjectName(QStringLiteral("introPageControl"));
    connect(m_pageControl, &sv::PageControl::currentPageChanged, this, [this](int page) {
        // A click on the dots moves to that page as a swipe would.
        if (m_scrollView && !m_pages.isEmpty())
            m_scrollView->setContentOffset(QPointF(double(page) * m_scrollView->width(), 0), true);
        m_currentPage = page;
    });

    m_jumpInButton = new sv::Button(sv::Button::Type::Custom, root);
    m_jumpInButton->setObjectName(QStringLiteral("jumpInButton"));
    m_jumpInButton->setTitleForState(sv::localizedString("Jump in"));
    m_jumpInButton->setTitleColorForState(Qt::white);
    m_jumpInButton->setBackgroundColor(kJumpInColour);
    m_jumpInButton->setCornerRadius(5);
    m_jumpInButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { endIntro(); });

    m_relevantViewImageView = new sv::ImageView(root);
    m_relevantViewImageView->setObjectName(QStringLiteral("introRelevantView"));
    m_relevantViewImageView->setAttribute(Qt::WA_TransparentForMouseEvents);
    setView(root);
}

QList<TARNIntroPageView*> TARNIntroViewController::pages() const
{
    QList<TARNIntroPageView*> pages;
    for (const QPointer<TARNIntroPageView>& page : m_pages)
        if (page)
            pages.append(page);
    return pages;
}

TARNIntroPageView* TARNIntroViewController::pageTemplateWithTitleContentIconAndView(
    const QString& title, const QString& content, const QImage& icon, QWidget* relevantView)
{
    auto* page = new TARNIntroPageView(title, content, icon, relevantView);
    page->resize(view()->size());
    return page;
}

bool TARNIntroViewController::setPages(const QList<TARNIntroPageView*>& pages)
{
    if (pages.isEmpty())
        return false;
    loadViewIfNeeded();
    m_pages.clear();
    for (TARNIntroPageView* page : pages) {
        m_pages.append(page);
        page->setDelegate(this);
        m_scrollView->addSubview(page);
        page->show();
    }
    m_pageControl->setNumberOfPages(int(pages.size()));
    showPage(0, true);
    return true;
}

void TARNIntroViewController::beginIntroWithCompletionHandler(std::function<void()> completion)
{
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("tutorial_begin"));
    m_completionCallback = std::move(completion);
    QWidget* root = view();
    if (QWidget* host = root->parentWidget()) {
        root->setGeometry(host->rect());
        // The overlay covers its host whatever size the window takes while it is shown.
        host->installEventFilter(this);
    }
    root->show();
    root->raise();
    static_cast<DimmingView*>(m_dimmingView)->setColour(Qt::transparent);
    for (QWidget* part : { static_cast<QWidget*>(m_jumpInButton), static_cast<QWidget*>(m_pageControl),
             static_cast<QWidget*>(m_scrollView) })
        sv::setAlpha(part, 0);
    setEntranceScale(2, 2);
    layoutPages();
    showPage(m_currentPage, true);

    QPointer<TARNIntroViewController> weakSelf(this);
    sv::ViewAnimation::animate(
        0.15,
        [weakSelf] {
            if (weakSelf)
                static_cast<DimmingView*>(weakSelf->m_dimmingView)->setColour(QColor::fromRgbF(0, 0, 0, 0.75));
        },
        [weakSelf](bool) {
            if (!weakSelf)
                return;
            sv::ViewAnimation::animate(0.3, [weakSelf] {
                if (!weakSelf)
                    return;
                sv::setAlpha(weakSelf->m_scrollView, 1);
                sv::setAlpha(weakSelf->m_pageControl, 1);
                sv::setAlpha(weakSelf->m_jumpInButton, 1);
                weakSelf->setEntranceScale(1, 0.6);
            });
        });
}

void TARNIntroViewController::endIntro()
{
    if (m_ending)
        return;
    m_ending = true;
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("tutorial_complete"));
    QPointer<TARNIntroViewController> weakSelf(this);
    sv::ViewAnimation::animate(
        0.35,
        [weakSelf] {
            if (!weakSelf)
                return;
            sv::setAlpha(weakSelf->view(), 0);
            if (!sv::ViewAnimation::animateProperty(
                    weakSelf, "rootScale", weakSelf->m_rootScale, 2.0, [weakSelf](const QVariant& value) {
                        if (weakSelf) {
                            weakSelf->m_rootScale = value.toDouble();
                            weakSelf->applyFrames();
                        }
                    }))
                weakSelf->m_rootScale = 2;
        },
        [weakSelf](bool) {
            if (!weakSelf)
                return;
            std::function<void()> completion = std::move(weakSelf->m_completionCallback);
            if (QWidget* host = weakSelf->view()->parentWidget())
                host->removeEventFilter(weakSelf);
            weakSelf->view()->hide();
            weakSelf->view()->setParent(nullptr);
            weakSelf->removeFromParentViewController();
            weakSelf->deleteLater();
            if (completion)
                completion();
        });
}

void TARNIntroViewController::setEntranceScale(double scale, double pageControlScale)
{
    const QVariant from = QVariant::fromValue(QPointF(m_scale, m_pageControlScale));
    const QVariant to = QVariant::fromValue(QPointF(scale, pageControlScale));
    QPointer<TARNIntroViewController> weakSelf(this);
    if (sv::ViewAnimation::animateProperty(this, "entranceScale", from, to, [weakSelf](const QVariant& value) {
            if (!weakSelf)
                return;
            const QPointF scales = value.toPointF();
            weakSelf->m_scale = scales.x();
            weakSelf->m_pageControlScale = scales.y();
            weakSelf->applyFrames();
        }))
        return;
    m_scale = scale;
    m_pageControlScale = pageControlScale;
    applyFrames();
}

bool TARNIntroViewController::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* root = viewIfLoaded();
    if (root && watched == root->parentWidget() && event->type() == QEvent::Resize && m_rootScale == 1.0)
        root->setGeometry(root->parentWidget()->rect());
    return sv::ViewController::eventFilter(watched, event);
}

void TARNIntroViewController::viewWillLayoutSubviews()
{
    applyFrames();
    layoutPages();
    showPage(m_currentPage, true);
}

void TARNIntroViewController::applyFrames()
{
    QWidget* root = view();
    if (m_rootScale != 1.0 && root->parentWidget())
        root->setGeometry(scaledAboutCentre(root->parentWidget()->rect(), m_rootScale, m_rootScale));
    const int w = root->width();
    const int h = root->height();
    const QRect bounds(0, 0, w, h);
    m_dimmingView->setGeometry(bounds);
    const int barHeight = int(std::lround(navigationBarHeight()));
    m_effectView->setGeometry(0, barHeight, w, std::max(0, h - (barHeight + kBottomStripHeight)));
    const QRect button(int(std::ceil(w * 0.5 - kButtonWidth / 2.0)), h - 100, kButtonWidth, kButtonHeight);
    const QRect dots(0, button.top() - 15, w, 8);
    m_scrollView->setGeometry(scaledAboutCentre(bounds, m_scale, m_scale));
    // The pages fill the scroll view at every step of the entrance, or a page laid out at the
    // entrance's double size would keep its text off to the side once the view shrinks back.
    layoutPages();
    m_jumpInButton->setGeometry(scaledAboutCentre(button, m_scale, m_scale));
    // The dots are drawn at their own size: only the row's width follows the scale.
    m_pageControl->setGeometry(scaledAboutCentre(dots, m_pageControlScale, 1));
    m_jumpInButton->setCornerRadius(m_jumpInButton->height() / 2.0);
}

void TARNIntroViewController::layoutPages()
{
    if (!isViewLoaded())
        return;
    const int w = m_scrollView->width();
    const int h = m_scrollView->height();
    const QList<TARNIntroPageView*> shown = pages();
    for (int i = 0; i < shown.size(); ++i)
        shown.at(i)->setGeometry(i * w, 0, w, h);
    m_pageControl->setVisible(shown.size() >= 2);
    m_scrollView->setContentSize(QSizeF(double(shown.size()) * w, h));
    if (!m_scrollView->isDragging() && !m_scrollView->isDecelerating())
        m_scrollView->setContentOffset(QPointF(double(w) * m_currentPage, 0), false);
}

double TARNIntroViewController::navigationBarHeight() const
{
    // The desktop has no status bar above the map screen's bar.
    auto* container = dynamic_cast<TARNMapContainerViewController*>(TARNGLMapViewHost::shared());
    sv::NavigationController* navigation = container ? container->navigationController() : nullptr;
    if (!navigation || navigation->isNavigationBarHidden())
        return 0;
    return navigation->navigationBar()->height() + 0.4;
}

QRectF TARNIntroViewController::controlFrames() const
{
    if (!m_jumpInButton || !m_pageControl)
        return {};
    return QRectF(m_jumpInButton->geometry()).united(QRectF(m_pageControl->geometry()));
}

int TARNIntroViewController::pageAtScrollPosition() const
{
    const double width = m_scrollView ? m_scrollView->width() : 0;
    if (width <= 0)
        return 0;
    return int(std::floor((m_scrollView->contentOffset().x() - 0.5 * width) / width)) + 1;
}

void TARNIntroViewController::showPage(int index, bool forceUpdate)
{
    const QList<TARNIntroPageView*> shown = pages();
    if (shown.isEmpty() || !isViewLoaded())
        return;
    // Compared with the page the dots show: a swipe that turns back before it settles shows
    // the page it returns to, and a page reached without a settled swipe (the arrow keys, the
    // dots) is not mistaken for the one shown.
    if (!forceUpdate && index == m_pageControl->currentPage())
        return;
    index = std::clamp(index, 0, int(shown.size()) - 1);
    TARNIntroPageView* page = shown.at(index);
    QWidget* relevant = page->relevantView();
    if (relevant && relevant->isVisible()) {
        m_relevantViewImageView->setImage(page->relevantViewSnapshot());
        const QPoint origin = view()->mapFromGlobal(relevant->mapToGlobal(QPoint(0, 0)));
        m_relevantViewImageView->setGeometry(QRect(origin, relevant->size()));
        m_relevantViewImageView->show();
    } else {
        m_relevantViewImageView->setImage(QImage());
        m_relevantViewImageView->hide();
    }
    m_relevantViewImageView->raise();
    const QSignalBlocker quiet(m_pageControl);
    m_pageControl->setCurrentPage(index);
}

void TARNIntroViewController::scrollViewDidScroll(sv::ScrollView&)
{
    showPage(pageAtScrollPosition(), false);
}

void TARNIntroViewController::scrollViewDidEndDecelerating(sv::ScrollView&)
{
    settleOnPageAtScrollPosition();
}

void TARNIntroViewController::scrollViewDidEndScrollingAnimation(sv::ScrollView&)
{
    // The arrow keys and the dots turn the page by an animated scroll, not a swipe.
    settleOnPageAtScrollPosition();
}

void TARNIntroViewController::scrollViewDidEndDraggingWillDecelerate(sv::ScrollView&, bool decelerate)
{
    if (!decelerate)
        settleOnPageAtScrollPosition();
}

void TARNIntroViewController::settleOnPageAtScrollPosition()
{
    m_currentPage = std::clamp(pageAtScrollPosition(), 0, std::max(0, int(m_pages.size()) - 1));
}

TARNIntroViewController* TARNIntroViewController::presentOverMapScreen(
    sv::ViewController* host, std::function<void()> completion)
{
    if (!host)
        return nullptr;
    auto* container = dynamic_cast<TARNMapContainerViewController*>(TARNGLMapViewHost::shared());
    const auto barButton = [host](const QString& image) -> QWidget* {
        return host->view()->findChild<QWidget*>(QStringLiteral("barButton:%1").arg(image));
    };
    auto* intro = new TARNIntroViewController;
    QWidget* root = intro->view();
    root->setParent(host->view());
    root->setGeometry(host->view()->rect());
    host->addChildViewController(intro);
    intro->didMoveToParentViewController(host);

    QList<TARNIntroPageView*> pages;
    pages.append(intro->pageTemplateWithTitleContentIconAndView(sv::localizedString("Welcome to Skyvane"),
        sv::localizedString("Every aircraft on the map is flying now. Click one to see where it is going, its "
                            "route and its photos."),
        sv::imageNamed(QStringLiteral("help"), QSize(60, 60)), nullptr));
    QWidget* search = container && container->searchManager() ? container->searchManager()->searchBar() : nullptr;
    if (search && search->isVisible())
        pages.append(intro->pageTemplateWithTitleContentIconAndView(sv::localizedString("Search"),
            sv::localizedString("Find a flight, an aircraft, an airport or a place by typing its name or code."),
            sv::imageNamed(QStringLiteral("list"), QSize(60, 60)), search));
    if (QWidget* menu = barButton(QStringLiteral("menu")))
        pages.append(intro->pageTemplateWithTitleContentIconAndView(sv::localizedString("Menu"),
            sv::localizedString("Filters, alerts, playback, the aircraft list, charts, bookmarks, settings and help "
                                "are all in the menu."),
            sv::imageNamed(QStringLiteral("settings"), QSize(60, 60)), menu));
    intro->setPages(pages);
    intro->beginIntroWithCompletionHandler(std::move(completion));
    return intro;
}
