#include <MapRenderer/TARNDayNightMapOverlay.h>

#include <MapRenderer/TARNShader.h>

#include <Platform/Foundation/MediaTime.h>

#include <QDateTime>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegrees = 180.0 / kPi;
// A deep blue at half strength rather than black at three quarters: the night side reads as
// night at a glance, and the coastlines, lakes and borders under it stay legible.
constexpr float kShadeAlpha = TARNDayNightMapOverlay::kShadeAlpha;
constexpr int kFloatsPerVertex = 6; // x, y, r, g, b, a
// Points by which the drawn line may stray from the true one between two of its bends.
constexpr double kBendTolerance = 0.25;

double wrapLongitude(double longitude)
{
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped - 180.0;
}

// The line's height in a view column, in points from the top (not clamped to the view).
double terminatorViewY(const TARNSubsolarPoint& sun, const sv::MapRect& visibleMapRect, double sx, double sy, double x)
{
    const double mapX = visibleMapRect.minX() + x / sx;
    const double longitude = wrapLongitude(mapX / sv::kMapWorldWidth * 360.0 - 180.0);
    const double latitude = TARNDayNightMapOverlay::terminatorLatitude(sun, longitude);
    return (sv::mapPointForCoordinate({ latitude, longitude }).y - visibleMapRect.minY()) * sy;
}

// The highest and lowest the line runs over the view's columns. The view is shaded alike all
// over when the line passes wholly above or wholly below it; a line that runs through it, or
// jumps across it between two columns (a steep line), divides it.
struct LineSpan {
    double top = std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();

    void take(double y)
    {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    [[nodiscard]] bool crosses(double viewHeight) const { return bottom > 0 && top < viewHeight; }
};

} // namespace

TARNDayNightMapOverlay::TARNDayNightMapOverlay()
    : m_currentTS(sv::currentUnixTime())
{
}

TARNDayNightMapOverlay::~TARNDayNightMapOverlay() = default;

int TARNDayNightMapOverlay::getDayOfYear(double unixTime)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(unixTime * 1000), QTimeZone::utc()).date().dayOfYear();
}

TARNSubsolarPoint TARNDayNightMapOverlay::subsolarPointAt(double unixTime)
{
    // Days from J2000.0 (2000-01-01 12:00 UT).
    const double n = unixTime / 86400.0 - 10957.5;
    const double meanLongitude = 280.460 + 0.9856474 * n;
    const double meanAnomaly = (357.528 + 0.9856003 * n) / kDegrees;
    const double eclipticLongitude
        = (meanLongitude + 1.915 * std::sin(meanAnomaly) + 0.020 * std::sin(2 * meanAnomaly)) / kDegrees;
    const double obliquity = (23.439 - 0.0000004 * n) / kDegrees;
    const double rightAscension
        = std::atan2(std::cos(obliquity) * std::sin(eclipticLongitude), std::cos(eclipticLongitude)) * kDegrees;
    const double declination = std::asin(std::sin(obliquity) * std::sin(eclipticLongitude)) * kDegrees;
    // The sun stands over the meridian where sidereal time equals its right ascension.
    const double greenwichSiderealDegrees = 280.46061837 + 360.98564736629 * n;
    return { declination, wrapLongitude(rightAscension - greenwichSiderealDegrees) };
}

double TARNDayNightMapOverlay::terminatorLatitude(const TARNSubsolarPoint& sun, double longitude)
{
    const double hourAngle = (longitude - sun.longitude) / kDegrees;
    // On the horizon: sin φ sin δ + cos φ cos δ cos H = 0, so tan φ = −cos H / tan δ.
    // At an equinox the line is a meridian; the tiny declination keeps the limit's side.
    double declination = sun.declination / kDegrees;
    if (std::abs(declination) < 1e-9)
        declination = declination < 0 ? -1e-9 : 1e-9;
    return std::atan(-std::cos(hourAngle) / std::tan(declination)) * kDegrees;
}

void TARNDayNightMapOverlay::ensureGLObjects()
{
    if (m_shader)
        return;
    m_shader = std::make_unique<TARNDayNightShader>();
    m_shader->loadShader();
    m_buffers.create();
}

double TARNDayNightMapOverlay::secondsForTerminatorToMove(double mapPointsPerPoint)
{
    constexpr double kSecondsPerDay = 86400;
    return kSecondsPerDay * mapPointsPerPoint / sv::kMapWorldWidth;
}

unsigned TARNDayNightMapOverlay::calculateWithViewportRect(const sv::MapRect& visibleMapRect, QSizeF viewSize)
{
    const int n = int(viewSize.width());
    if (n < 2 || viewSize.height() <= 0 || sv::mapRectIsEmpty(visibleMapRect))
        return 0;
    const double H = viewSize.height();
    const double sx = viewSize.width() / visibleMapRect.width();
    const double sy = H / visibleMapRect.height();
    const TARNSubsolarPoint sun = subsolarPointAt(m_currentTS);
    // With the sun north of the equator the north pole is lit and darkness lies south of the
    // line; otherwise the other way round.
    const bool nightBelowLine = sun.declination >= 0;

    std::vector<QPointF>& points = m_scratchPoints;
    points.resize(size_t(n));
    m_vertices.resize(size_t(2 * n + 2) * kFloatsPerVertex);
    m_indices.resize(size_t(2 * n + 2));
    float* v = m_vertices.data();
    auto putVertex = [&v](double x, double y) {
        *v++ = float(x);
        *v++ = float(y);
        // Premultiplied, as every colour the map blends.
        *v++ = TARNDayNightMapOverlay::kShadeRed * kShadeAlpha;
        *v++ = TARNDayNightMapOverlay::kShadeGreen * kShadeAlpha;
        *v++ = TARNDayNightMapOverlay::kShadeBlue * kShadeAlpha;
        *v++ = kShadeAlpha;
    };
    LineSpan span;
    m_columnY.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        // Columns span the view edge to edge.
        const double x = i * viewSize.width() / (n - 1);
        const double lineY = terminatorViewY(sun, visibleMapRect, sx, sy, x);
        span.take(lineY);
        m_columnY[size_t(i)] = std::clamp(lineY, 0.0, H);
        points[size_t(i)] = QPointF(x, std::floor(H - m_columnY[size_t(i)]));
    }
    m_lineInView = span.crosses(H);
    markBends(viewSize.width() / (n - 1));

    const double firstY = m_columnY.front();
    v += 2 * kFloatsPerVertex; // the leading pair repeats the first column, written below
    double keptX = 0;
    double keptY = firstY;
    for (int i = 0; i < n; ++i) {
        // A column between two bends repeats the last bend: the strip's triangles up to the
        // next bend have no area, and a thin sliver costs a software rasteriser as much as a
        // wide one.
        if (m_bend[size_t(i)]) {
            keptX = i * viewSize.width() / (n - 1);
            keptY = m_columnY[size_t(i)];
        }
        putVertex(keptX, nightBelowLine ? keptY : 0);
        putVertex(keptX, nightBelowLine ? H : keptY);
    }
    v = m_vertices.data();
    putVertex(0, nightBelowLine ? firstY : 0);
    putVertex(0, nightBelowLine ? H : firstY);
    for (size_t i = 0; i < m_indices.size(); ++i)
        m_indices[i] = unsigned(i);

    {
        QMutexLocker lock(&m_pointsMutex);
        m_pointCollection.swap(points);
    }

    if (!QOpenGLContext::currentContext())
        return unsigned(m_indices.size());
    ensureGLObjects();
    m_buffers.upload(m_vertices.data(), m_vertices.size() * sizeof(float), m_indices.data(), m_indices.size());
    constexpr size_t stride = kFloatsPerVertex * sizeof(float);
    TARNStreamBuffers::setAttribute(m_shader->position(), 2, stride, 0);
    TARNStreamBuffers::setAttribute(m_shader->color(), 4, stride, 2 * sizeof(float));
    m_buffers.release();
    m_uploadedIndexCount = unsigned(m_indices.size());
    return m_uploadedIndexCount;
}

void TARNDayNightMapOverlay::markBends(double columnWidth)
{
    // Walks the columns keeping a fan of the slopes from the last bend that pass within the
    // tolerance of every column since; a column the fan no longer reaches ends the straight
    // run at the one before it, which becomes the next bend.
    const size_t n = m_columnY.size();
    m_bend.assign(n, 0);
    m_bend.front() = 1;
    m_bend.back() = 1;
    size_t anchor = 0;
    double low = -std::numeric_limits<double>::infinity();
    double high = std::numeric_limits<double>::infinity();
    for (size_t k = 1; k < n; ++k) {
        double dx = double(k - anchor) * columnWidth;
        double slope = (m_columnY[k] - m_columnY[anchor]) / dx;
        if (slope < low || slope > high) {
            anchor = k - 1;
            m_bend[anchor] = 1;
            low = -std::numeric_limits<double>::infinity();
            high = std::numeric_limits<double>::infinity();
            dx = columnWidth;
        }
        low = std::max(low, (m_columnY[k] - kBendTolerance - m_columnY[anchor]) / dx);
        high = std::min(high, (m_columnY[k] + kBendTolerance - m_columnY[anchor]) / dx);
    }
}

bool TARNDayNightMapOverlay::lineCrossesView(double unixTime, const sv::MapRect& visibleMapRect, QSizeF viewSize)
{
    const int n = int(viewSize.width());
    if (n < 2 || viewSize.height() <= 0 || sv::mapRectIsEmpty(visibleMapRect))
        return false;
    const double sx = viewSize.width() / visibleMapRect.width();
    const double sy = viewSize.height() / visibleMapRect.height();
    const TARNSubsolarPoint sun = subsolarPointAt(unixTime);
    LineSpan span;
    for (int i = 0; i < n; ++i) {
        span.take(terminatorViewY(sun, visibleMapRect, sx, sy, i * viewSize.width() / (n - 1)));
        if (span.crosses(viewSize.height()))
            return true;
    }
    return false;
}

void TARNDayNightMapOverlay::draw(const float* projectionMatrix, unsigned indexCount)
{
    if (!m_shader || indexCount == 0)
        return;
    m_shader->use(projectionMatrix);
    m_buffers.draw(std::min(indexCount, m_uploadedIndexCount));
    QOpenGLContext::currentContext()->functions()->glUseProgram(0);
}

std::vector<QPointF> TARNDayNightMapOverlay::pointCollection() const
{
    QMutexLocker lock(&m_pointsMutex);
    return m_pointCollection;
}
