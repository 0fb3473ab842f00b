#include <ViewControllers/DetailPaneView/DetailTabBar.h>

#include <Platform/UI/Image.h>
#include <Platform/UI/Window.h>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
const QColor kSeparatorGrey(229, 231, 234);
constexpr double kCornerRadius = 14.0;
// The tablet's outline reaches this far above the bar, under the pane's content.
constexpr double kMaskOverhang = 10.0;
constexpr int kCollapseIconSize = 24;
bool isPad(const QWidget* widget)
{
    if (const auto* window = qobject_cast<const sv::Window*>(widget->window()))
        return window->traitCollection().idiom == sv::UserInterfaceIdiom::Pad;
    if (const sv::Window* key = sv::Window::keyWindow())
        return key->traitCollection().idiom == sv::UserInterfaceIdiom::Pad;
    return sv::Window::forcedIdiom() == sv::UserInterfaceIdiom::Pad;
}
} // namespace

QPainterPath roundedRectPath(const QRectF& rect, RectCorners corners, double radius)
{
    QPainterPath path;
    const double r = std::min({ radius, rect.width() / 2, rect.height() / 2 });
    auto rounded = [corners](RectCorner corner) { return (corners & static_cast<unsigned>(corner)) != 0; };
    const double l = rect.left(), t = rect.top(), rr = rect.right(), b = rect.bottom();
    path.moveTo(l + (rounded(RectCorner::TopLeft) ? r : 0), t);
    if (rounded(RectCorner::TopRight)) {
        path.lineTo(rr - r, t);
        path.arcTo(rr - 2 * r, t, 2 * r, 2 * r, 90, -90);
    } else {
        path.lineTo(rr, t);
    }
    if (rounded(RectCorner::BottomRight)) {
        path.lineTo(rr, b - r);
        path.arcTo(rr - 2 * r, b - 2 * r, 2 * r, 2 * r, 0, -90);
    } else {
        path.lineTo(rr, b);
    }
    if (rounded(RectCorner::BottomLeft)) {
        path.lineTo(l + r, b);
        path.arcTo(l, b - 2 * r, 2 * r, 2 * r, 270, -90);
    } else {
        path.lineTo(l, b);
    }
    if (rounded(RectCorner::TopLeft)) {
        path.lineTo(l, t + r);
        path.arcTo(l, t, 2 * r, 2 * r, 180, -90);
    } else {
        path.lineTo(l, t);
    }
    path.closeSubpath();
    return path;
}

DetailTabBarButton::DetailTabBarButton(QWidget* parent)
    : sv::Button(sv::Button::Type::Custom, parent)
    , m_separatorColor(kSeparatorGrey)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void DetailTabBarButton::setSeparatorColor(const QColor& colour)
{
    m_separatorColor = colour;
    update();
}

void DetailTabBarButton::setDrawSeparator(bool draw)
{
    m_drawSeparator = draw;
    update();
}

void DetailTabBarButton::setImageRotation(double radians)
{
    if (m_imageRotation == radians)
        return;
    m_imageRotation = radians;
    update();
}

void DetailTabBarButton::paintEvent(QPaintEvent* event)
{
    if (m_imageRotation == 0) {
        sv::Button::paintEvent(event);
    } else {
        // Turned about its centre: the collapse chevron points down in an open pane.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target = imageRect();
        painter.translate(target.center());
        painter.rotate(m_imageRotation * 180.0 / M_PI);
        painter.translate(-target.center());
        sv::drawImage(painter, target, currentImage(), sv::tintColor(this));
    }
    if (!m_drawSeparator)
        return;
    // A 1-point line along the right edge that fades in from the top.
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    QColor clear = m_separatorColor;
    clear.setAlphaF(0);
    gradient.setColorAt(0, clear);
    gradient.setColorAt(1, m_separatorColor);
    painter.fillRect(QRectF(width() - 1.0, 0, 1.0, height()), gradient);
}

DetailTabBar::DetailTabBar(QWidget* parent)
    : QWidget(parent)
    , m_shadowBarColor(kSeparatorGrey)
    , m_separatorColor(Qt::white)
    , m_backgroundColor(Qt::white)
{
    setObjectName(QStringLiteral("detailTabBar"));
    setAttribute(Qt::WA_NoSystemBackground);
    m_collapseButton = new DetailTabBarButton(this);
    m_collapseButton->setObjectName(QStringLiteral("collapseButton"));
    m_collapseButton->setImageForState(sv::imageWithRenderingMode(
        sv::imageNamed(QStringLiteral("pane-chevron"), QSize(kCollapseIconSize, kCollapseIconSize)),
        sv::ImageRenderingMode::AlwaysTemplate));
    m_collapseButton->hide();
    m_shadowBar = new QWidget(this);
    m_shadowBar->setObjectName(QStringLiteral("shadowBar"));
    m_shadowBar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Invisible until it is given a colour and shown.
    m_shadowBar->hide();
}

void DetailTabBar::setRoundedCorners(RectCorners corners)
{
    m_roundedCorners = corners;
    update();
}

void DetailTabBar::setShadowBarColor(const QColor& colour)
{
    m_shadowBarColor = colour;
    m_shadowBar->setAutoFillBackground(true);
    QPalette palette = m_shadowBar->palette();
    palette.setColor(QPalette::Window, colour);
    m_shadowBar->setPalette(palette);
}

void DetailTabBar::setSeparatorColor(const QColor& colour)
{
    m_separatorColor = colour;
    update();
}

void DetailTabBar::setBackgroundColor(const QColor& colour)
{
    m_backgroundColor = colour;
    update();
}

void DetailTabBar::setShadowOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_shadowOpacity)
        return;
    m_shadowOpacity = opacity;
    if (parentWidget())
        parentWidget()->update(geometry().adjusted(-4, -4, 4, 4));
}

std::optional<QList<DetailTabBarButton*>> DetailTabBar::buttons() const
{
    if (!m_buttons)
        return std::nullopt;
    QList<DetailTabBarButton*> result;
    for (const auto& button : *m_buttons)
        if (button)
            result.append(button);
    return result;
}

void DetailTabBar::setButtons(std::optional<QList<DetailTabBarButton*>> buttons)
{
    if (buttons) {
        m_buttons.emplace();
        for (DetailTabBarButton* button : *buttons)
            m_buttons->append(button);
    } else {
        m_buttons.reset();
    }
    buttonsDidSet();
}

void DetailTabBar::buttonsDidSet()
{
    // Buttons taken off stay children of the bar (hidden) until their owner deletes them, so
    // none is lost when its content controller forgets it.
    for (auto* button : findChildren<DetailTabBarButton*>(Qt::FindDirectChildrenOnly))
        button->hide();
    if (!m_buttons) {
        layoutButtons();
        return;
    }
    if (!isPad(this)) {
        // The chevron goes in the middle: before the third of four, at the front of none.
        m_buttons->insert(m_buttons->size() / 2, m_collapseButton);
        m_collapseButton->setSeparatorColor(m_separatorColor);
    }
    for (const auto& button : *m_buttons) {
        if (!button)
            continue;
        button->setSeparatorColor(m_separatorColor);
        button->setParent(this);
        button->raise();
        button->show();
    }
    // Only the last loses its separator; one that was once last keeps it hidden.
    if (!m_buttons->isEmpty() && m_buttons->last())
        m_buttons->last()->setDrawSeparator(false);
    m_shadowBar->raise();
    layoutButtons();
}

void DetailTabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButtons();
}

void DetailTabBar::layoutButtons()
{
    m_shadowBar->setGeometry(0, 0, width(), 1);
    if (!m_buttons || m_buttons->isEmpty())
        return;
    const int count = int(m_buttons->size());
    const double w = double(width()) / count;
    for (int i = 0; i < count; ++i) {
        const int left = int(std::lround(i * w));
        const int right = int(std::lround((i + 1) * w));
        if (DetailTabBarButton* button = m_buttons->at(i))
            button->setGeometry(left, 0, right - left, height());
    }
}

QPainterPath DetailTabBar::shape() const
{
    if (!isPad(this)) {
        QPainterPath path;
        path.addRect(rect());
        return path;
    }
    return roundedRectPath(
        QRectF(0, -kMaskOverhang, width(), height() + kMaskOverhang), m_roundedCorners, kCornerRadius);
}

void DetailTabBar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape(), m_backgroundColor);
}

DetailSectionToggleButton::DetailSectionToggleButton(QWidget* parent)
    : sv::Button(sv::Button::Type::Custom, parent)
{
    setCornerRadius(3.0);
    setBackgroundColor(QColor(225, 232, 255));
    setTitleColorForState(QColor(125, 154, 253));
}
