#include <Platform/UI/TruncatingLabel.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace sv {

QFont fontShrunkToFit(const QFont& own, const QString& text, double space, double minimumScale)
{
    const double needed = QFontMetricsF(own).horizontalAdvance(text);
    if (minimumScale >= 1 || needed <= space || needed <= 0)
        return own;
    // Text does not narrow exactly in step with its size (hinting, rounding): from the size the
    // proportion gives, a step at a time until it fits or the smallest size is reached.
    const bool pixels = own.pixelSize() > 0;
    const double size = pixels ? own.pixelSize() : own.pointSizeF();
    const double step = pixels ? 1.0 : 0.5;
    const double smallest = size * minimumScale;
    QFont shrunk = own;
    const auto resize = [&](double to) {
        if (pixels)
            shrunk.setPixelSize(std::max(1, int(std::ceil(to))));
        else
            shrunk.setPointSizeF(std::max(0.5, to));
    };
    for (double candidate = std::max(smallest, std::floor(size * space / needed / step) * step);;
         candidate = std::max(smallest, candidate - step)) {
        resize(candidate);
        if (candidate <= smallest || QFontMetricsF(shrunk).horizontalAdvance(text) <= space)
            return shrunk;
    }
}

std::pair<QRect, Qt::Alignment> areaOnOwnBaseline(QRect area, Qt::Alignment align, const QFont& own, const QFont& drawn)
{
    // A smaller text stands on the line the label's own would: its row's other texts keep
    // their baseline beside it.
    const QFontMetricsF ownMetrics(own);
    const QFontMetricsF small(drawn);
    double top = area.top();
    if (align & Qt::AlignVCenter)
        top += (area.height() - ownMetrics.height()) / 2;
    else if (align & Qt::AlignBottom)
        top += area.height() - ownMetrics.height();
    const double baseline = top + ownMetrics.ascent();
    area.setTop(int(std::round(baseline - small.ascent())));
    area.setHeight(int(std::ceil(small.height())));
    return { area, (align & Qt::AlignHorizontal_Mask) | Qt::AlignTop };
}

TruncatingLabel::TruncatingLabel(QWidget* parent)
    : QLabel(parent)
{
}

bool TruncatingLabel::truncates() const
{
    // Selectable text is drawn by its text control, and a frame by QFrame: QLabel keeps those.
    const Qt::TextInteractionFlags selectable
        = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable;
    return !wordWrap() && showsPlainText() && !text().contains(QLatin1Char('\n')) && pixmap().isNull() && !movie()
        && picture().isNull() && frameShape() == QFrame::NoFrame && !(textInteractionFlags() & selectable);
}

bool TruncatingLabel::showsPlainText() const
{
    // Only a label left to guess reads markup into its text: one told its text is plain shows
    // a name such as "<b>x</b>" as those very letters, and ends it in an ellipsis like any other.
    switch (textFormat()) {
    case Qt::PlainText:
        return true;
    case Qt::AutoText:
        return !Qt::mightBeRichText(text());
    default:
        return false;
    }
}

void TruncatingLabel::setMinimumScaleFactor(double factor)
{
    const double bounded = std::clamp(factor, 0.01, 1.0);
    if (bounded == m_minimumScaleFactor)
        return;
    m_minimumScaleFactor = bounded;
    update();
}

bool TruncatingLabel::overflows() const
{
    return sizeHint().width() > width() && truncates();
}

double TruncatingLabel::room() const
{
    return contentsRect().width() - 2 * margin() - std::max(0, indent());
}

QFont TruncatingLabel::shownFont() const
{
    if (m_minimumScaleFactor >= 1 || !overflows())
        return font();
    return fontShrunkToFit(font(), text(), room(), m_minimumScaleFactor);
}

TruncatingLabel::Shown TruncatingLabel::shown() const
{
    if (!overflows())
        return { text(), font() };
    QFont drawn = shownFont();
    return { QFontMetricsF(drawn).elidedText(text(), Qt::ElideRight, room()), std::move(drawn) };
}

QString TruncatingLabel::shownText() const
{
    return shown().text;
}

void TruncatingLabel::paintEvent(QPaintEvent* event)
{
    const Shown drawn = shown();
    if (drawn.text == text() && drawn.font == font()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const int inset = margin() + std::max(0, indent());
    QRect area = contentsRect().adjusted(inset, margin(), -inset, -margin());
    Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    if (drawn.font != font()) {
        std::tie(area, align) = areaOnOwnBaseline(area, align, font(), drawn.font);
        painter.setFont(drawn.font);
    }
    // In the colours QLabel would take, those of the window's state (active or not).
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, area, int(align), option.palette, isEnabled(), drawn.text, foregroundRole());
}

} // namespace sv
