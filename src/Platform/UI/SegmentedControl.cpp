#include <Platform/UI/SegmentedControl.h>

#include <Platform/UI/FocusFrame.h>
#include <Platform/UI/Image.h>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <numeric>

namespace sv {

namespace {
constexpr double kSegmentPadding = 12.0;
constexpr double kCornerRadius = 4.0;
constexpr double kImageHeight = 18.0;
} // namespace

SegmentedControl::SegmentedControl(QWidget* parent)
    : Control(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QFont small = font();
    small.setPixelSize(13);
    setFont(small);
}

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : SegmentedControl(parent)
{
    for (const QString& title : titles)
        m_segments.push_back({ title, {}, true, 0 });
}

void SegmentedControl::insertSegment(Segment segment, int index)
{
    index = std::clamp(index, 0, numberOfSegments());
    m_segments.insert(m_segments.begin() + index, std::move(segment));
    if (m_selected >= index)
        ++m_selected;
    updateGeometry();
    update();
}

void SegmentedControl::insertSegmentWithTitle(const QString& title, int index, bool animated)
{
    Q_UNUSED(animated);
    insertSegment({ title, {}, true, 0 }, index);
}

void SegmentedControl::insertSegmentWithImage(const QImage& image, int index, bool animated)
{
    Q_UNUSED(animated);
    insertSegment({ {}, image, true, 0 }, index);
}

void SegmentedControl::removeSegmentAtIndex(int index, bool animated)
{
    Q_UNUSED(animated);
    if (index < 0 || index >= numberOfSegments())
        return;
    m_segments.erase(m_segments.begin() + index);
    if (m_selected == index)
        m_selected = kNoSegment;
    else if (m_selected > index)
        --m_selected;
    updateGeometry();
    update();
}

void SegmentedControl::removeAllSegments()
{
    m_segments.clear();
    m_selected = kNoSegment;
    updateGeometry();
    update();
}

void SegmentedControl::setTitleForSegmentAtIndex(const QString& title, int index)
{
    if (index < 0 || index >= numberOfSegments())
        return;
    m_segments[size_t(index)].title = title;
    m_segments[size_t(index)].image = QImage();
    updateGeometry();
    update();
}

QString SegmentedControl::titleForSegmentAtIndex(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_segments[size_t(index)].title : QString();
}

void SegmentedControl::setImageForSegmentAtIndex(const QImage& image, int index)
{
    if (index < 0 || index >= numberOfSegments())
        return;
    m_segments[size_t(index)].image = image;
    updateGeometry();
    update();
}

QImage SegmentedControl::imageForSegmentAtIndex(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_segments[size_t(index)].image : QImage();
}

void SegmentedControl::setEnabledForSegmentAtIndex(bool enabled, int index)
{
    if (index < 0 || index >= numberOfSegments())
        return;
    m_segments[size_t(index)].enabled = enabled;
    update();
}

bool SegmentedControl::isEnabledForSegmentAtIndex(int index) const
{
    return index >= 0 && index < numberOfSegments() && m_segments[size_t(index)].enabled;
}

void SegmentedControl::setWidthForSegmentAtIndex(double width, int index)
{
    if (index < 0 || index >= numberOfSegments())
        return;
    m_segments[size_t(index)].width = std::max(0.0, width);
    updateGeometry();
    update();
}

double SegmentedControl::widthForSegmentAtIndex(int index) const
{
    return index >= 0 && index < numberOfSegments() ? m_segments[size_t(index)].width : 0.0;
}

void SegmentedControl::setApportionsSegmentWidthsByContent(bool apportions)
{
    m_apportionsByContent = apportions;
    update();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    if (index < 0 || index >= numberOfSegments())
        index = kNoSegment;
    if (index == m_selected)
        return;
    m_selected = index;
    update();
    emit selectedSegmentIndexChanged(index);
}

double SegmentedControl::contentWidth(const Segment& segment) const
{
    if (!segment.image.isNull()) {
        const QSizeF size = segment.image.deviceIndependentSize();
        const double scale = size.height() > kImageHeight ? kImageHeight / size.height() : 1.0;
        return size.width() * scale + 2 * kSegmentPadding;
    }
    return QFontMetricsF(font()).horizontalAdvance(segment.title) + 2 * kSegmentPadding;
}

std::vector<double> SegmentedControl::segmentWidths() const
{
    const int count = numberOfSegments();
    std::vector<double> widths(size_t(count), 0.0);
    if (count == 0)
        return widths;
    double fixed = 0;
    int flexible = 0;
    double flexibleContent = 0;
    for (int i = 0; i < count; ++i) {
        const Segment& segment = m_segments[size_t(i)];
        if (segment.width > 0) {
            widths[size_t(i)] = segment.width;
            fixed += segment.width;
        } else {
            ++flexible;
            flexibleContent += contentWidth(segment);
        }
    }
    const double spare = std::max(0.0, width() - fixed);
    for (int i = 0; i < count; ++i) {
        const Segment& segment = m_segments[size_t(i)];
        if (segment.width > 0)
            continue;
        if (m_apportionsByContent && flexibleContent > 0)
            widths[size_t(i)] = spare * contentWidth(segment) / flexibleContent;
        else
            widths[size_t(i)] = spare / flexible;
    }
    return widths;
}

QRectF SegmentedControl::rectForSegmentAtIndex(int index) const
{
    if (index < 0 || index >= numberOfSegments())
        return {};
    const std::vector<double> widths = segmentWidths();
    const double x = std::accumulate(widths.begin(), widths.begin() + index, 0.0);
    return QRectF(x, 0, widths[size_t(index)], height());
}

int SegmentedControl::segmentAtPoint(QPointF point) const
{
    if (point.y() < 0 || point.y() > height())
        return kNoSegment;
    const std::vector<double> widths = segmentWidths();
    double x = 0;
    for (int i = 0; i < numberOfSegments(); ++i) {
        if (point.x() >= x && point.x() < x + widths[size_t(i)])
            return i;
        x += widths[size_t(i)];
    }
    return kNoSegment;
}

QSize SegmentedControl::sizeHint() const
{
    double widest = 0;
    double fixed = 0;
    int flexible = 0;
    double total = 0;
    for (const Segment& segment : m_segments) {
        if (segment.width > 0) {
            fixed += segment.width;
        } else {
            ++flexible;
            widest = std::max(widest, contentWidth(segment));
            total += contentWidth(segment);
        }
    }
    const double width = fixed + (m_apportionsByContent ? total : widest * flexible);
    return QSize(int(std::ceil(std::max(width, 44.0))), kDefaultHeight);
}

QSize SegmentedControl::minimumSizeHint() const
{
    return QSize(std::max(1, numberOfSegments()) * 24, kDefaultHeight);
}

void SegmentedControl::userSelect(int index)
{
    if (!isEnabledForSegmentAtIndex(index))
        return;
    if (m_momentary) {
        sendActionsForControlEvents(ControlEvent::ValueChanged);
        return;
    }
    if (index == m_selected)
        return;
    setSelectedSegmentIndex(index);
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

bool SegmentedControl::beginTracking(QPointF position)
{
    const int index = segmentAtPoint(position);
    m_pressed = isEnabledForSegmentAtIndex(index) ? index : kNoSegment;
    update();
    return m_pressed != kNoSegment;
}

bool SegmentedControl::continueTracking(QPointF position)
{
    const int index = segmentAtPoint(position);
    const int pressed = isEnabledForSegmentAtIndex(index) ? index : kNoSegment;
    if (pressed != m_pressed) {
        m_pressed = pressed;
        update();
    }
    return true;
}

void SegmentedControl::endTracking(QPointF position)
{
    const int index = segmentAtPoint(position);
    m_pressed = kNoSegment;
    update();
    if (index != kNoSegment)
        userSelect(index);
}

void SegmentedControl::cancelTracking()
{
    m_pressed = kNoSegment;
    update();
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0 || m_momentary) {
        Control::keyPressEvent(event);
        return;
    }
    event->accept();
    int index = m_selected == kNoSegment ? (step > 0 ? -1 : numberOfSegments()) : m_selected;
    for (index += step; index >= 0 && index < numberOfSegments(); index += step) {
        if (isEnabledForSegmentAtIndex(index)) {
            userSelect(index);
            return;
        }
    }
}

void SegmentedControl::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = tintColor(this);
    if (!isEnabled())
        tint.setAlphaF(0.4);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(outline, kCornerRadius, kCornerRadius);
    painter.setClipPath(shape);

    const std::vector<double> widths = segmentWidths();
    double x = 0;
    for (int i = 0; i < numberOfSegments(); ++i) {
        const Segment& segment = m_segments[size_t(i)];
        const QRectF cell(x, 0, widths[size_t(i)], height());
        x += widths[size_t(i)];
        const bool selected = i == m_selected || (m_momentary && i == m_pressed);
        if (selected) {
            painter.fillRect(cell, tint);
        } else if (i == m_pressed) {
            QColor pressed = tint;
            pressed.setAlphaF(0.15);
            painter.fillRect(cell, pressed);
        }
        QColor ink = selected ? QColor(Qt::white) : tint;
        if (!segment.enabled)
            ink.setAlphaF(0.35);
        if (!segment.image.isNull()) {
            QSizeF size = segment.image.deviceIndependentSize();
            if (size.height() > kImageHeight)
                size *= kImageHeight / size.height();
            if (size.width() > cell.width() - 4)
                size *= (cell.width() - 4) / size.width();
            const QRectF target(cell.center().x() - size.width() / 2, cell.center().y() - size.height() / 2,
                size.width(), size.height());
            // Segment images take the segment's ink, as template images do on the phone.
            QImage image = segment.image;
            if (renderingMode(image) != ImageRenderingMode::AlwaysOriginal)
                image = imageWithRenderingMode(image, ImageRenderingMode::AlwaysTemplate);
            drawImage(painter, target, image, ink);
        } else {
            painter.setPen(ink);
            const QString text = QFontMetricsF(font()).elidedText(segment.title, Qt::ElideRight, cell.width() - 8);
            painter.drawText(cell, Qt::AlignCenter, text);
        }
        if (i > 0) {
            painter.setPen(QPen(tint, 1.0));
            painter.drawLine(QPointF(cell.left(), 0), QPointF(cell.left(), height()));
        }
    }
    painter.setClipping(false);
    painter.setPen(QPen(tint, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    if (FocusFrame::isShownOn(this)) {
        painter.setPen(QPen(tint, 2.0, Qt::DotLine));
        painter.drawRoundedRect(outline.adjusted(1.5, 1.5, -1.5, -1.5), kCornerRadius, kCornerRadius);
    }
}

} // namespace sv
