#include <Platform/Map/MapGeometry.h>

#include <algorithm>
#include <numbers>

namespace sv {

namespace {

constexpr double kDegreesToRadians = std::numbers::pi / 180.0;

double clampedLatitude(double latitude)
{
    return std::clamp(latitude, -kMapMaximumLatitude, kMapMaximumLatitude);
}

// Brings an x back into [0, world width) by whole world widths.
double wrappedX(double x)
{
    const double wrapped = std::fmod(x, kMapWorldWidth);
    return wrapped < 0 ? wrapped + kMapWorldWidth : wrapped;
}

} // namespace

double wrappedLongitude(double longitude)
{
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped - 180.0;
}

bool mapRectIsNull(const MapRect& rect)
{
    return std::isinf(rect.origin.x) || std::isinf(rect.origin.y);
}

bool mapRectIsEmpty(const MapRect& rect)
{
    return mapRectIsNull(rect) || rect.size.width <= 0 || rect.size.height <= 0;
}

MapPoint mapPointForCoordinate(const Coordinate2D& coordinate)
{
    return mapPointForLongitudeAndSineOfLatitude(
        coordinate.longitude, std::sin(clampedLatitude(coordinate.latitude) * kDegreesToRadians));
}

MapPoint mapPointForLongitudeAndSineOfLatitude(double longitude, double sinLatitude)
{
    const double x = (longitude + 180.0) / 360.0 * kMapWorldWidth;
    const double y = (0.5 - std::log((1 + sinLatitude) / (1 - sinLatitude)) / (4 * std::numbers::pi)) * kMapWorldHeight;
    return { x, y };
}

Coordinate2D coordinateForMapPoint(const MapPoint& point)
{
    const double longitude = point.x / kMapWorldWidth * 360.0 - 180.0;
    const double n = std::numbers::pi * (1 - 2 * point.y / kMapWorldHeight);
    const double latitude = std::atan(std::sinh(n)) / kDegreesToRadians;
    return { latitude, longitude };
}

double mapPointsPerMeterAtLatitude(double latitude)
{
    const double circumference
        = 2 * std::numbers::pi * kMapEquatorialRadius * std::cos(clampedLatitude(latitude) * kDegreesToRadians);
    return kMapWorldWidth / circumference;
}

double metersPerMapPointAtLatitude(double latitude)
{
    return 1.0 / mapPointsPerMeterAtLatitude(latitude);
}

MapRect mapRectUnion(const MapRect& a, const MapRect& b)
{
    if (mapRectIsNull(a))
        return b;
    if (mapRectIsNull(b))
        return a;
    const double minX = std::min(a.minX(), b.minX());
    const double minY = std::min(a.minY(), b.minY());
    const double maxX = std::max(a.maxX(), b.maxX());
    const double maxY = std::max(a.maxY(), b.maxY());
    return mapRectMake(minX, minY, maxX - minX, maxY - minY);
}

MapRect mapRectIntersection(const MapRect& a, const MapRect& b)
{
    if (mapRectIsNull(a) || mapRectIsNull(b))
        return mapRectNull();
    const double minX = std::max(a.minX(), b.minX());
    const double minY = std::max(a.minY(), b.minY());
    const double maxX = std::min(a.maxX(), b.maxX());
    const double maxY = std::min(a.maxY(), b.maxY());
    if (maxX < minX || maxY < minY)
        return mapRectNull();
    return mapRectMake(minX, minY, maxX - minX, maxY - minY);
}

bool mapRectIntersectsRect(const MapRect& a, const MapRect& b)
{
    return !mapRectIsNull(mapRectIntersection(a, b));
}

bool mapRectContainsPoint(const MapRect& rect, const MapPoint& point)
{
    return point.x >= rect.minX() && point.x < rect.maxX() && point.y >= rect.minY() && point.y < rect.maxY();
}

bool mapRectContainsRect(const MapRect& outer, const MapRect& inner)
{
    if (mapRectIsNull(outer) || mapRectIsNull(inner))
        return false;
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY()
        && inner.maxY() <= outer.maxY();
}

MapRect mapRectInset(const MapRect& rect, double dx, double dy)
{
    if (mapRectIsNull(rect))
        return rect;
    const MapRect inset
        = mapRectMake(rect.origin.x + dx, rect.origin.y + dy, rect.size.width - 2 * dx, rect.size.height - 2 * dy);
    if (inset.size.width < 0 || inset.size.height < 0)
        return mapRectNull();
    return inset;
}

MapRect mapRectOffset(const MapRect& rect, double dx, double dy)
{
    return mapRectMake(rect.origin.x + dx, rect.origin.y + dy, rect.size.width, rect.size.height);
}

bool mapRectSpans180thMeridian(const MapRect& rect)
{
    return !mapRectIsNull(rect) && (rect.minX() < 0 || rect.maxX() > kMapWorldWidth);
}

MapRect mapRectRemainder(const MapRect& rect)
{
    if (mapRectIsNull(rect))
        return mapRectNull();
    if (rect.maxX() > kMapWorldWidth) {
        const double start = std::max(rect.minX(), kMapWorldWidth);
        return mapRectMake(start - kMapWorldWidth, rect.minY(), rect.maxX() - start, rect.height());
    }
    if (rect.minX() < 0) {
        const double end = std::min(rect.maxX(), 0.0);
        return mapRectMake(rect.minX() + kMapWorldWidth, rect.minY(), end - rect.minX(), rect.height());
    }
    return mapRectNull();
}

MapRect mapRectForCoordinateRegion(const CoordinateRegion& region)
{
    // The rect is centred on the region's centre, as the map is when it shows the region, and
    // its edges' latitudes differ by the span. Mercator stretches the north, so the edges do
    // not lie half a span either side of the centre: the height is found by halving.
    const MapPoint centre = mapPointForCoordinate(region.center);
    const double span = std::abs(region.span.latitudeDelta);
    const auto spanOfHalfHeight = [&](double halfHeight) {
        const double north = coordinateForMapPoint({ centre.x, std::max(0.0, centre.y - halfHeight) }).latitude;
        const double south
            = coordinateForMapPoint({ centre.x, std::min(kMapWorldHeight, centre.y + halfHeight) }).latitude;
        return north - south;
    };
    double low = 0;
    double high = kMapWorldHeight;
    if (spanOfHalfHeight(high) > span) {
        for (int step = 0; step < 100 && high - low > 1e-6; ++step) {
            const double middle = (low + high) / 2;
            (spanOfHalfHeight(middle) < span ? low : high) = middle;
        }
    } else {
        low = high;
    }
    const double halfHeight = (low + high) / 2;
    const double width = region.span.longitudeDelta / 360.0 * kMapWorldWidth;
    return mapRectMake(wrappedX(centre.x - width / 2), centre.y - halfHeight, width, 2 * halfHeight);
}

CoordinateRegion coordinateRegionForMapRect(const MapRect& rect)
{
    // The centre is the coordinate in the middle of the rect, where the map's centre is when
    // it shows the rect; Mercator puts it north of the midpoint of the edges' latitudes.
    const Coordinate2D centre = coordinateForMapPoint({ rect.midX(), rect.midY() });
    const double north = coordinateForMapPoint({ rect.midX(), rect.minY() }).latitude;
    const double south = coordinateForMapPoint({ rect.midX(), rect.maxY() }).latitude;
    return { { centre.latitude, wrappedLongitude(centre.longitude) },
        { north - south, rect.width() / kMapWorldWidth * 360.0 } };
}

bool coordinateIsValid(const Coordinate2D& coordinate)
{
    return coordinate.latitude >= -90 && coordinate.latitude <= 90 && coordinate.longitude >= -180
        && coordinate.longitude <= 180;
}

} // namespace sv
