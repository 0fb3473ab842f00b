#include <ViewControllers/DetailPaneView/GraphView.h>

#include <ViewControllers/DetailPaneView/Simplify.h>

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// The running extremes start from the largest finite and the smallest positive normal single-
// precision values, so a series whose values are all zero or below keeps that small maximum.
constexpr double kStartingMinimum = 3.40282347e+38;
constexpr double kStartingMaximum = 1.17549435e-38;
constexpr double kScrubBarWidth = 2.0;
constexpr double kLineWidth = 2.0;
// Width of the strips the lines are stroked in, in points.
constexpr double kStripWidth = 24.0;
} // namespace

GraphViewRenderer::GraphViewRenderer(QWidget* parent)
    : QWidget(parent)
    , m_colors { QColor(82, 191, 99), QColor(208, 108, 248) }
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

namespace {

// The part of the polyline `path` (move-to then line-to elements) that lies within
// [left, right] horizontally, appended to `out` as one sub-path per stretch: the segments that
// reach into the range, the first and last of each stretch cut where they cross its edges.
void appendPartWithin(const QPainterPath& path, double left, double right, QPainterPath& out)
{
    bool open = false;
    QPointF p = path.elementAt(0);
    for (int i = 1; i < path.elementCount(); ++i) {
        const QPointF q = path.elementAt(i);
        const double lo = std::min(p.x(), q.x());
        const double hi = std::max(p.x(), q.x());
        if (hi < left || lo > right) {
            open = false;
            p = q;
            continue;
        }
        const QPointF d = q - p;
        // The crossings of the range's edges, as fractions along p to q.
        const auto along = [&](double x) { return d.x() == 0 ? 0.0 : (x - p.x()) / d.x(); };
        double enter = 0;
        double leave = 1;
        if (d.x() > 0) {
            enter = std::max(0.0, along(left));
            leave = std::min(1.0, along(right));
        } else if (d.x() < 0) {
            enter = std::max(0.0, along(right));
            leave = std::min(1.0, along(left));
        }
        if (!open)
            out.moveTo(enter > 0 ? p + d * enter : p);
        out.lineTo(leave < 1 ? p + d * leave : q);
        // A stretch goes on through q only while q lies in the range.
        open = leave >= 1 && q.x() >= left && q.x() <= right;
        p = q;
    }
}

bool isPolyline(const QPainterPath& path)
{
    if (path.elementCount() < 2 || !path.elementAt(0).isMoveTo())
        return false;
    for (int i = 1; i < path.elementCount(); ++i)
        if (!path.elementAt(i).isLineTo())
            return false;
    return true;
}

} // namespace

void GraphViewRenderer::drawPaths(QPainter& painter) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The raster engine's cost of an anti-aliased stroke with round joins grows much faster than
    // the line's length: a line of hundreds of short zigzags costs milliseconds in one piece. So
    // each line is stroked in vertical strips, each clipped to its own columns and given only the
    // part of the line within reach of them, cut a little outside. Inside its strip that part has
    // the outline of the whole line, so the pixels are those of one stroke; the cut ends and their
    // caps fall outside the clip. Neighbouring strips share an edge, so no column is drawn twice.
    const double reach = kLineWidth / 2 + 1;
    QPainterPath part;
    for (qsizetype i = 0; i < m_paths.size(); ++i) {
        const QPainterPath& path = m_paths.at(i);
        const QPen pen(m_colors.at(i % m_colors.size()), kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        const QRectF bounds = path.controlPointRect().adjusted(-reach, -reach, reach, reach);
        // A line no wider than one strip, or wider than any screen, is stroked whole.
        if (!isPolyline(path) || painter.transform().isRotating() || bounds.width() <= kStripWidth
            || bounds.width() > kStripWidth * 1000) {
            painter.strokePath(path, pen);
            continue;
        }
        for (double left = std::floor(bounds.left()); left < bounds.right(); left += kStripWidth) {
            part.clear();
            appendPartWithin(path, left - reach, left + kStripWidth + reach, part);
            if (part.isEmpty())
                continue;
            painter.save();
            painter.setClipRect(QRectF(left, bounds.top(), kStripWidth, bounds.height()), Qt::IntersectClip);
            painter.strokePath(part, pen);
            painter.restore();
        }
    }
    painter.restore();
}

void GraphViewRenderer::setPaths(QList<QPainterPath> paths)
{
    m_paths = std::move(paths);
    m_picture = QImage();
}

bool GraphViewRenderer::hasDrawnPicture() const
{
    // A picture of another size (or pixel ratio) is drawn again at the next paint.
    return !m_picture.isNull() && m_picture.devicePixelRatio() == devicePixelRatioF()
        && m_picture.size() == (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void GraphViewRenderer::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (!hasDrawnPicture()) {
        const double ratio = devicePixelRatioF();
        m_picture = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter painter(&m_picture);
        drawPaths(painter);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_picture);
}

GraphView::GraphView(QWidget* parent)
    : QWidget(parent)
{
    m_renderer = new GraphViewRenderer(this);
    m_scrubView = new QWidget(this);
    m_scrubView->setObjectName(QStringLiteral("scrubView"));
    m_scrubView->setAutoFillBackground(true);
    QPalette palette = m_scrubView->palette();
    palette.setColor(QPalette::Window, Qt::red);
    m_scrubView->setPalette(palette);
    m_scrubView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_scrubView->setGeometry(0, 0, 0, 0);
}

void GraphView::setData(GraphRows rows)
{
    m_data = std::move(rows);
    updateRenderData();
}

void GraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateRenderData();
    m_renderer->setGeometry(rect());
    layoutScrubBar();
}

void GraphView::updateRenderData()
{
    QList<QPainterPath> paths;
    if (width() > 0 && height() > 0 && !m_data.empty()) {
        const size_t seriesCount = m_data.front().size();
        const size_t rowCount = m_data.size();
        const double left = kInset;
        const double top = kInset;
        const double W = width() - 2 * kInset;
        const double H = height() - 2 * kInset;
        const double step = W / double(rowCount);

        std::vector<GraphSeries> renderData;
        renderData.reserve(seriesCount);
        for (size_t s = 0; s < seriesCount; ++s) {
            double minimum = kStartingMinimum;
            double maximum = kStartingMaximum;
            double lowest = std::numeric_limits<double>::infinity();
            double highest = -std::numeric_limits<double>::infinity();
            for (const auto& row : m_data) {
                if (s >= row.size() || !row[s])
                    continue;
                const double value = row[s]->value;
                minimum = value < minimum ? value : minimum;
                maximum = value > maximum ? value : maximum;
                if (std::isfinite(value)) {
                    lowest = std::min(lowest, value);
                    highest = std::max(highest, value);
                }
            }
            const double scale = H / (maximum - minimum);
            // A series without a range (level flight, a standing aircraft) has no scale: it is
            // drawn along the middle of the drawing area instead of at a y that is not a number.
            const bool flat = !std::isfinite(scale) || !(lowest < highest);
            GraphSeries series;
            series.reserve(rowCount);
            for (size_t r = 0; r < rowCount; ++r) {
                const auto& row = m_data[r];
                if (s >= row.size() || !row[s])
                    continue;
                GraphDataPoint& point = *row[s];
                point.x = left + double(r) * step;
                point.y = flat ? top + H / 2 : top + (H - (point.value - minimum) * scale);
                if (!std::isfinite(point.y) || !std::isfinite(point.x))
                    continue;
                series.push_back(row[s]);
            }
            if (series.size() > 1)
                series = Simplify::simplify(std::move(series), kSimplifyTolerance);
            renderData.push_back(std::move(series));
        }
        m_renderData = std::move(renderData);

        // The lines are drawn through fewer vertices than the laid-out points: stroking costs
        // by the vertex, and a series of thousands of samples is a few hundred pixels wide.
        for (const GraphSeries& series : m_renderData) {
            QPainterPath path;
            const QPolygonF line = Simplify::simplifyForDrawing(series, kDrawingTolerance);
            if (!line.isEmpty()) {
                path.reserve(int(line.size()));
                path.moveTo(line.front());
                for (qsizetype i = 1; i < line.size(); ++i)
                    path.lineTo(line[i]);
            }
            paths.append(path);
        }
    }
    m_renderer->setPaths(std::move(paths));
    m_renderer->update();
}

void GraphView::scrubToX(double x)
{
    std::optional<double> timestamp;
    for (const GraphSeries& series : m_renderData) {
        if (series.size() < 2)
            continue;
        for (size_t i = 1; i < series.size() && !timestamp; ++i)
            if (series[i]->x >= x && series[i - 1]->x <= x)
                timestamp = series[i]->timestamp;
        if (timestamp)
            break;
    }
    if (!timestamp)
        return;
    GraphSeries highlighted;
    for (const GraphSeries& series : m_renderData) {
        if (series.size() < 2)
            continue;
        for (size_t i = 1; i < series.size(); ++i) {
            if (series[i]->timestamp >= *timestamp && series[i - 1]->timestamp <= *timestamp) {
                highlighted.push_back(series[i]);
                break;
            }
        }
    }
    m_highlightedPoints = std::move(highlighted);
    if (m_delegate)
        m_delegate->graphViewDidChangeHighlight();
    layoutScrubBar();
}

bool GraphView::scrubShouldBeginForVelocity(double vx, double vy)
{
    // Still: the angle is not a number, and the scrub may begin.
    const double angle = std::abs(std::atan(vy / vx) * 180.0 / std::numbers::pi);
    return !(angle > kMaximumScrubAngle);
}

void GraphView::layoutScrubBar()
{
    if (m_highlightedPoints.empty())
        return;
    const double x = m_highlightedPoints.front()->x;
    m_scrubView->setGeometry(QRectF(x, 0, kScrubBarWidth, height()).toRect());
}
