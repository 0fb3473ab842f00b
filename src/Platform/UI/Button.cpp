/*
 * Paints a push button from tables of titles, colours, pictures and backgrounds kept per state.
 * The per-state setters change one entry and ask for a repaint, some also for a new size;
 * measuring and painting read the tables through lookup, which supplies the fallbacks. imageRect
 * places the picture, and titleRect and fittedFont build on its answer, so all three must use the
 * same picture and insets. Painting goes from background to picture to title to focus frame, each
 * over the one before.
 */
#include <Platform/UI/Button.h>

#include <Platform/UI/FocusFrame.h>
#include <Platform/UI/Image.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sv {

namespace {
constexpr double kImageTitleSpacing = 0.0;
} // namespace

Button::Button(Type type, QWidget* parent)
    : Control(parent)
    , m_type(type)
{
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

// Keys are the raw bits of a set of states. For Disabled and Selected together, without an entry
// of their own, the Disabled entry is tried, then Selected, then Normal; a default-built value
// comes back when none of them exists.
template <typename T> T Button::lookup(const std::map<unsigned, T>& table, ControlStates state)
{
    // The exact state first, then the single states in the platform's order of precedence.
    if (auto it = table.find(unsigned(state)); it != table.end())
        return it->second;
    for (ControlState single : { ControlState::Disabled, ControlState::Highlighted, ControlState::Selected }) {
        if (!(state & single))
            continue;
        if (auto it = table.find(unsigned(single)); it != table.end())
            return it->second;
    }
    if (auto it = table.find(unsigned(ControlState::Normal)); it != table.end())
        return it->second;
    return T();
}

void Button::changed()
{
    // Makes a surrounding layout ask for the size hint again; a repaint alone would keep the old
    // size.
    updateGeometry();
    update();
}

void Button::setTitleForState(const QString& title, ControlStates state)
{
    // An empty title is stored like any other, so it hides the normal title in that state instead
    // of falling back to it.
    m_titles[unsigned(state)] = title;
    changed();
}

QString Button::titleForState(ControlStates state) const
{
    return lookup(m_titles, state);
}

void Button::setTitleColorForState(const QColor& colour, ControlStates state)
{
    // An invalid colour removes the state's own entry, so that the fallbacks apply again.
    if (colour.isValid())
        m_titleColours[unsigned(state)] = colour;
    else
        m_titleColours.erase(unsigned(state));
    update();
}

QColor Button::titleColorForState(ControlStates state) const
{
    QColor colour = lookup(m_titleColours, state);
    if (!colour.isValid())
        colour = m_type == Type::System ? tintColor(this) : QColor(Qt::white);
    // The count looks at the exact state only: a colour that a disabled system button merely
    // inherits from Normal gives way to translucent black.
    if (m_type == Type::System && (state & ControlState::Disabled) && !m_titleColours.count(unsigned(state)))
        colour = QColor(0, 0, 0, 70);
    return colour;
}

void Button::setImageForState(const QImage& image, ControlStates state)
{
    if (image.isNull())
        m_images.erase(unsigned(state));
    else
        m_images[unsigned(state)] = image;
    changed();
}

QImage Button::imageForState(ControlStates state) const
{
    return lookup(m_images, state);
}

void Button::setBackgroundImageForState(const QImage& image, ControlStates state)
{
    if (image.isNull())
        m_backgrounds.erase(unsigned(state));
    else
        m_backgrounds[unsigned(state)] = image;
    update();
}

QImage Button::backgroundImageForState(ControlStates state) const
{
    return lookup(m_backgrounds, state);
}

void Button::setTitleFont(const QFont& font)
{
    setFont(font);
    changed();
}

void Button::setBackgroundColor(const QColor& colour)
{
    m_backgroundColor = colour;
    update();
}

void Button::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    update();
}

void Button::setContentEdgeInsets(const QMarginsF& insets)
{
    m_contentInsets = insets;
    changed();
}

void Button::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFont = adjusts;
    update();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts)
{
    m_adjustsImage = adjusts;
    update();
}

// Tries sizes from the full one down in steps of 0.5 and stops at the first that fits. A 17 point
// title goes 17, 16.5 and so on to 8.5; if that is still too wide it is kept, and painting elides
// the text.
QFont Button::fittedFont() const
{
    QFont f = font();
    if (!m_adjustsFont)
        return f;
    const QString title = currentTitle();
    const double available = QRectF(rect()).marginsRemoved(m_contentInsets).width() - imageRect().width();
    // pointSizeF is -1 for a font set in pixels, so such a font is measured and changed in pixels,
    // where 15.5 and 15 come to the same size.
    const double full = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize();
    for (double size = full; size >= full / 2; size -= 0.5) {
        if (f.pointSizeF() > 0)
            f.setPointSizeF(size);
        else
            f.setPixelSize(int(size));
        if (QFontMetricsF(f).horizontalAdvance(title) <= available)
            break;
    }
    return f;
}

QSize Button::sizeHint() const
{
    const QImage image = currentImage();
    const QSizeF imageSize = image.isNull() ? QSizeF() : image.deviceIndependentSize();
    const QString title = currentTitle();
    const QFontMetricsF metrics(font());
    const double titleWidth = title.isEmpty() ? 0 : metrics.horizontalAdvance(title);
    const double titleHeight = title.isEmpty() ? 0 : metrics.height();
    // A little slack keeps a title that fits exactly from being cut by rounding.
    double w = imageSize.width() + titleWidth + (title.isEmpty() ? 0 : 2)
        + (imageSize.isEmpty() || title.isEmpty() ? 0 : kImageTitleSpacing);
    double h = std::max(imageSize.height(), titleHeight);
    w += m_contentInsets.left() + m_contentInsets.right();
    h += m_contentInsets.top() + m_contentInsets.bottom();
    if (m_type == Type::System && !title.isEmpty()) {
        // A short system title, say 12 wide, still asks for 30 by 30.
        w = std::max(w, 30.0);
        h = std::max(h, 30.0);
    }
    const QImage background = backgroundImageForState(state());
    if (!background.isNull()) {
        w = std::max(w, background.deviceIndependentSize().width());
        h = std::max(h, background.deviceIndependentSize().height());
    }
    // Rounded up, so a width of 41.2 asks for 42 and nothing is cut.
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QRectF Button::imageRect() const
{
    const QImage image = currentImage();
    if (image.isNull())
        return {};
    const QRectF content = QRectF(rect()).marginsRemoved(m_contentInsets);
    QSizeF size = image.deviceIndependentSize();
    // A picture larger than the button is shrunk to fit, keeping its shape.
    if (size.width() > content.width() || size.height() > content.height())
        size.scale(content.size(), Qt::KeepAspectRatio);
    const QString title = currentTitle();
    const double titleWidth = title.isEmpty() ? 0 : QFontMetricsF(font()).horizontalAdvance(title);
    // Picture and title are centred as a pair. In a content 100 wide, a picture of 20 and a title
    // of 50 make 70, so the picture starts at 15 and the title at 35. A title too long for the
    // content caps the total, which puts the picture at the left edge.
    const double total = std::min(content.width(), size.width() + titleWidth);
    const double x = content.center().x() - total / 2;
    return QRectF(x, content.center().y() - size.height() / 2, size.width(), size.height());
}

QRectF Button::titleRect() const
{
    const QString title = currentTitle();
    if (title.isEmpty())
        return {};
    const QRectF content = QRectF(rect()).marginsRemoved(m_contentInsets);
    const QRectF image = imageRect();
    if (image.isNull())
        return content;
    // The title gets what is left beside the picture, down to 0 when the picture fills the
    // content.
    return QRectF(image.right() + kImageTitleSpacing, content.top(), std::max(0.0, content.right() - image.right()),
        content.height());
}

void Button::drawBackground(QPainter& painter)
{
    if (m_backgroundColor.isValid()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
        painter.fillPath(path, m_backgroundColor);
    }
    const QImage background = backgroundImageForState(state());
    if (!background.isNull())
        drawImage(painter, QRectF(rect()), background, tintColor(this));
}

void Button::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A highlight without a tracked touch does not count as a press.
    const bool pressed = isHighlighted() && isTracking();
    if (m_type == Type::System && pressed)
        painter.setOpacity(kPressedOpacity);
    drawBackground(painter);

    const QImage image = currentImage();
    if (!image.isNull()) {
        const QRectF target = imageRect();
        const QColor tint = isEnabled() ? tintColor(this) : QColor(0, 0, 0, 70);
        QImage shown = image;
        // Pictures with an explicit rendering mode keep it; the others are drawn as templates in
        // the tint.
        if (m_type == Type::System && renderingMode(image) == ImageRenderingMode::Automatic)
            shown = imageWithRenderingMode(image, ImageRenderingMode::AlwaysTemplate);
        drawImage(painter, target, shown, tint);
        // A custom button's picture darkens while pressed.
        if (m_type == Type::Custom && pressed && m_adjustsImage
            && imageForState(ControlState::Highlighted).cacheKey() == imageForState(ControlState::Normal).cacheKey()) {
            // The composition mode must not carry over to the title drawn next.
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            painter.fillRect(target, QColor(0, 0, 0, 90));
            painter.restore();
        }
    }
    const QString title = currentTitle();
    if (!title.isEmpty()) {
        const QFont f = fittedFont();
        painter.setFont(f);
        painter.setPen(currentTitleColor());
        const QRectF area = titleRect();
        // Needed even after fitting, because the font stops shrinking at half its size.
        const QString shown = QFontMetricsF(f).elidedText(title, Qt::ElideRight, area.width());
        painter.drawText(area, (imageRect().isNull() ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, shown);
    }
    drawFocusFrame(painter);
}

void Button::drawFocusFrame(QPainter& painter) const
{
    FocusFrame::drawOn(painter, this, tintColor(this));
}

} // namespace sv
