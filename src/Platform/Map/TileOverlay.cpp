#include <Platform/Map/TileOverlay.h>

#include <QRegularExpression>

#include <algorithm>

namespace sv {

QString formatTileUrl(const QString& urlTemplate, const TileID& tile)
{
    QString url = urlTemplate;
    if (url.contains(QLatin1String("{x}")) || url.contains(QLatin1String("{y}"))
        || url.contains(QLatin1String("{z}"))) {
        url.replace(QLatin1String("{x}"), QString::number(tile.x));
        url.replace(QLatin1String("{y}"), QString::number(tile.y));
        url.replace(QLatin1String("{z}"), QString::number(tile.z));
        return url;
    }
    static const QRegularExpression conversion(QStringLiteral("%(?:l{0,2}|h{0,2}|z)[diu]"));
    const int values[] = { tile.z, tile.x, tile.y };
    QString result;
    qsizetype last = 0;
    int next = 0;
    for (auto it = conversion.globalMatch(url); it.hasNext() && next < 3;) {
        const QRegularExpressionMatch match = it.next();
        result += QStringView(url).mid(last, match.capturedStart() - last);
        result += QString::number(values[next++]);
        last = match.capturedEnd();
    }
    result += QStringView(url).mid(last);
    return result;
}

TileOverlay::TileOverlay(Source source)
    : m_source(source)
{
}

std::shared_ptr<TileOverlay> TileOverlay::withUrlTemplate(const QString& urlTemplate)
{
    std::shared_ptr<TileOverlay> overlay(new TileOverlay(Source::UrlTemplate));
    overlay->m_urlTemplate = urlTemplate;
    return overlay;
}

std::shared_ptr<TileOverlay> TileOverlay::withUrlConstructor(UrlConstructor constructor)
{
    std::shared_ptr<TileOverlay> overlay(new TileOverlay(Source::UrlConstructor));
    overlay->m_urlConstructor = std::move(constructor);
    return overlay;
}

std::shared_ptr<TileOverlay> TileOverlay::withImageLoader(ImageLoader loader)
{
    std::shared_ptr<TileOverlay> overlay(new TileOverlay(Source::ImageLoader));
    overlay->m_imageLoader = std::move(loader);
    return overlay;
}

std::shared_ptr<TileOverlay> TileOverlay::withDataLoader(DataLoader loader)
{
    std::shared_ptr<TileOverlay> overlay(new TileOverlay(Source::DataLoader));
    overlay->m_dataLoader = std::move(loader);
    return overlay;
}

QUrl TileOverlay::urlForTile(const TileID& tile) const
{
    switch (m_source) {
    case Source::UrlTemplate:
        return QUrl(formatTileUrl(m_urlTemplate, tile));
    case Source::UrlConstructor:
        return m_urlConstructor ? m_urlConstructor(tile.x, tile.y, tile.z) : QUrl();
    default:
        return {};
    }
}

void TileOverlay::setOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    emit changed();
}

void TileOverlay::setZIndex(int zIndex)
{
    if (zIndex == m_zIndex)
        return;
    m_zIndex = zIndex;
    emit changed();
}

void TileOverlay::setZoomRange(int minimumZoom, int maximumZoom)
{
    m_minimumZoom = std::clamp(minimumZoom, 0, 30);
    m_maximumZoom = std::clamp(maximumZoom, m_minimumZoom, 30);
    emit changed();
}

void TileOverlay::setBounds(const MapRect& bounds)
{
    m_bounds = bounds;
    emit changed();
}

void TileOverlay::reloadTiles()
{
    ++m_generation;
    emit contentInvalidated();
}

bool TileOverlay::coversTile(const TileID& tile) const
{
    if (tile.z < m_minimumZoom || tile.z > m_maximumZoom)
        return false;
    if (mapRectIsNull(m_bounds))
        return true;
    const double span = kMapWorldWidth / double(1 << tile.z);
    const MapRect tileRect = mapRectMake(tile.x * span, tile.y * span, span, span);
    if (mapRectIntersectsRect(tileRect, m_bounds))
        return true;
    return mapRectSpans180thMeridian(m_bounds) && mapRectIntersectsRect(tileRect, mapRectRemainder(m_bounds));
}

} // namespace sv
