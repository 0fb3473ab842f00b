#include <Platform/UI/VisualEffectView.h>

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sv {

namespace {
// One pass of a box blur along rows (or, transposed, columns) of a 32-bit image.
void boxBlurRows(QImage& image, int radius, bool horizontal)
{
    const int w = image.width(), h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    std::vector<QRgb> line(size_t(std::max(length, 1)));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb& {
            return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                              : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        int sum[4] = { 0, 0, 0, 0 };
        auto add = [&](QRgb p, int sign) {
            sum[0] += sign * qRed(p);
            sum[1] += sign * qGreen(p);
            sum[2] += sign * qBlue(p);
            sum[3] += sign * qAlpha(p);
        };
        const int window = 2 * radius + 1;
        for (int i = -radius; i <= radius; ++i)
            add(line[size_t(std::clamp(i, 0, length - 1))], 1);
        for (int i = 0; i < length; ++i) {
            at(i) = qRgba(sum[0] / window, sum[1] / window, sum[2] / window, sum[3] / window);
            add(line[size_t(std::clamp(i - radius, 0, length - 1))], -1);
            add(line[size_t(std::clamp(i + radius + 1, 0, length - 1))], 1);
        }
    }
}
} // namespace

VisualEffectView::VisualEffectView(Style style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VisualEffectView::setStyle(Style style)
{
    m_style = style;
    update();
}

void VisualEffectView::setBlurRadius(double radius)
{
    m_radius = std::max(0.0, radius);
    update();
}

QColor VisualEffectView::tintColor() const
{
    switch (m_style) {
    case Style::ExtraLight:
        return QColor(247, 247, 247, 200);
    case Style::Light:
        return QColor(255, 255, 255, 150);
    case Style::Dark:
        break;
    }
    return QColor(28, 28, 30, 170);
}

QImage VisualEffectView::blurred(const QImage& source, double radius)
{
    if (source.isNull())
        return source;
    // Blur a quarter-size copy: three box passes there look like a Gaussian and cost a
    // sixteenth.
    const int scale = 4;
    QImage small = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                       .scaled(std::max(1, source.width() / scale), std::max(1, source.height() / scale),
                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const int r = std::max(1, int(std::lround(radius / scale / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(small, r, true);
        boxBlurRows(small, r, false);
    }
    return small.scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void VisualEffectView::captureBackdrop()
{
    m_captureQueued = false;
    QWidget* top = window();
    if (!top || top == this || width() <= 0 || height() <= 0)
        return;
    const qreal ratio = devicePixelRatioF();
    QImage behind(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    behind.setDevicePixelRatio(ratio);
    behind.fill(Qt::transparent);
    QPainter painter(&behind);
    m_capturing = true;
    // The window's background, then at every level from the window down to this view the
    // siblings stacked below the branch that leads here: what the eye sees through this view.
    const QPoint origin = mapTo(top, QPoint(0, 0));
    top->render(&painter, QPoint(), QRegion(QRect(origin, size())), QWidget::DrawWindowBackground);
    QList<QWidget*> chain;
    for (QWidget* w = this; w && w != top; w = w->parentWidget())
        chain.prepend(w);
    for (QWidget* branch : chain) {
        QWidget* parent = branch->parentWidget();
        for (QObject* object : parent->children()) {
            if (object == branch)
                break;
            auto* sibling = qobject_cast<QWidget*>(object);
            if (!sibling || sibling->isHidden() || sibling->isWindow())
                continue;
            const QPoint at = sibling->mapTo(top, QPoint(0, 0)) - origin;
            const QRect overlap = QRect(at, sibling->size()).intersected(rect());
            if (overlap.isEmpty())
                continue;
            sibling->render(&painter, overlap.topLeft(), QRegion(overlap.translated(-at)),
                QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
    m_capturing = false;
    painter.end();
    m_backdrop = blurred(behind, m_radius * ratio);
    m_fresh = true;
    update();
}

void VisualEffectView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (m_capturing)
        return;
    if (!m_fresh && !m_captureQueued) {
        // What is behind may have changed with this repaint: look again once the paint is over.
        m_captureQueued = true;
        QTimer::singleShot(0, this, &VisualEffectView::captureBackdrop);
    }
    m_fresh = false;
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawImage(QRectF(rect()), m_backdrop);
    painter.fillRect(rect(), tintColor());
}

} // namespace sv
