// Flight paths: fetching the path of the selected aircraft and preparing it for drawing.

#include <LiveTraffic/LiveTrafficLogging.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>

#include <Platform/Map/SphericalGeometry.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kInfillDistance = 80467.0; // metres: a longer step is bridged on the great circle
constexpr double kInfillSpacing = 160934.0; // metres between bridging points
constexpr int64_t kGapSeconds = 120;
constexpr double kTopAltitude = 42000.0;

struct ParsedPath {
    TARNPathElements elements;
    bool hasPath = false;
};

FlightPathColor colorForAltitude(double altitude)
{
    const double t = std::clamp(altitude, 0.0, kTopAltitude) / kTopAltitude;
    return { float(t), 0.0f, float(1.0 - t), 1.0f };
}

} // namespace

void TARNPlaneDataManager::performFlightPathFetch(const std::shared_ptr<TARNPlane>& plane, double timestamp)
{
    if (!plane)
        return;
    const QString flight = plane->fltno().isEmpty() && !plane->fltno().isNull() ? plane->callsign() : plane->fltno();
    const bool playback = playbackActive();
    if (playback) {
        if (std::shared_ptr<const TARNPathElements> kept = plane->playbackFlightPathJSON()) {
            parseFlightPathJSON(*kept, plane);
            return;
        }
    }
    const QString adshex = plane->adshex();
    if (adshex.isNull())
        return;

    QUrl url;
    if (playback) {
        url = applicationAPIURL(QStringLiteral("APPAPIv4/playback/planeFlightPath.php?flight_id=%1&timestamp=%2")
                                    .arg(plane->flightId().value_or(0))
                                    .arg(qint64(timestamp)));
    } else {
        auto encode = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
        QString path = QStringLiteral("APPAPIv4/planeFlightPath.php?adshex=%1&timestamp=%2")
                           .arg(encode(adshex), QString::number(qint64(timestamp)));
        // An aircraft without a flight number or callsign sends none, rather than a placeholder
        // the service would take for one.
        if (!flight.isEmpty())
            path += QStringLiteral("&flightno=") + encode(flight);
        url = applicationAPIURL(path);
    }

    performFetchWithURL<ParsedPath>(
        url, Channel::Metadata,
        [this](const QByteArray& body, QString* error) -> std::optional<ParsedPath> {
            ParsedPath parsed;
            std::optional<TARNPathElements> elements = m_parser.parseFlightPathReply(body, &parsed.hasPath, error);
            if (!elements)
                return std::nullopt;
            parsed.elements = std::move(*elements);
            return parsed;
        },
        [this, adshex](ParsedPath parsed) {
            auto path = std::make_shared<const TARNPathElements>(std::move(parsed.elements));
            const bool hasPath = parsed.hasPath;
            sv::DispatchQueue::main().async([this, adshex, path, hasPath] {
                if (!hasPath)
                    return;
                // The collection may hold a newer marker for the aircraft by now.
                TARNQuadTreeManager& quadTree = TARNQuadTreeManager::sharedInstance();
                TARNAnnotationPtr marker = quadTree.fetchAnnotationWithIdentifier(adshex);
                if (!marker || !marker->isPlane())
                    return;
                auto plane = std::static_pointer_cast<TARNPlane>(marker);
                quadTree.performWithMarkers([&] {
                    if (playbackActive())
                        plane->setPlaybackFlightPathJSON(path);
                    parseFlightPathJSON(*path, plane);
                });
            });
        },
        [](const sv::Error& error) {
            qCWarning(lcLiveTraffic).noquote()
                << QStringLiteral("Flight path fetch error: Error Domain=%1 Code=%2 \"%3\"")
                       .arg(error.domain)
                       .arg(error.code)
                       .arg(error.localizedDescription);
        });
}

void TARNPlaneDataManager::parseFlightPathJSON(const TARNPathElements& path, const std::shared_ptr<TARNPlane>& plane)
{
    if (plane)
        plane->setFlightPath(prepareFlightPath(path), m_context);
}

std::unique_ptr<FlightPath> TARNPlaneDataManager::prepareFlightPath(const TARNPathElements& path) const
{
    auto record = std::make_unique<FlightPath>();
    const bool playback = playbackActive();
    const double clock = playbackCurrentTS();
    bool infill = false;

    auto pointAt = [](const sv::Coordinate2D& coordinate, double timestamp, double altitude, double speed,
                       const FlightPathColor& color, float type) {
        FlightPathPoint point;
        point.coordinate = coordinate;
        point.mapPoint = sv::mapPointForCoordinate(coordinate);
        point.timestamp = timestamp;
        point.altitude = altitude;
        point.speed = speed;
        point.color = color;
        point.type = type;
        return point;
    };

    const auto n = int64_t(path.size());
    for (int64_t i = n - 2; i >= -1; --i) {
        const TARNPathElement& cur = path[size_t(i + 1)];
        const TARNPathElement* prev = i >= 0 ? &path[size_t(i)] : nullptr;

        double altitude = cur.altitude;
        double speed = cur.speed;
        FlightPathColor color = colorForAltitude(altitude);
        sv::Coordinate2D coordinate { cur.latitude, cur.longitude };

        if (infill) {
            if (!record->points.empty()) {
                const FlightPathPoint& last = record->points.back();
                coordinate = last.coordinate;
                color = last.color;
                altitude = last.altitude;
                speed = last.speed;
            }
            infill = false;
        }
        if (playback && (prev ? prev->time : 0) > clock)
            color.alpha = 0.7f;

        const int64_t tCur = cur.time;
        const int64_t tPrev = prev ? prev->time : 0;
        const int64_t dt = std::llabs(tCur - tPrev);
        if (dt < 1)
            continue;

        float type = 0;
        if (prev) {
            const sv::Coordinate2D from { prev->latitude, prev->longitude };
            const sv::Coordinate2D to { cur.latitude, cur.longitude };
            const double distance = sv::geometryDistance(from, to);
            const auto k = uint32_t(std::min(distance / kInfillSpacing, 1.0e6));
            if (distance >= kInfillDistance && k > 0) {
                const std::vector<sv::Coordinate2D> arc = generateGeodesicFrom(to, from, k);
                const double infillTime = double(tCur + dt / int64_t(k));
                for (uint32_t j = 0; j < k; ++j)
                    record->append(pointAt(arc[j], infillTime, altitude, speed, color, 1));
                infill = true;
                continue;
            }
            // A step too long to measure but too short to bridge keeps both real positions,
            // joined as a gap.
            type = (distance >= kInfillDistance || std::llabs(tPrev - tCur) > kGapSeconds) ? 1 : 0;
        }
        record->append(pointAt(coordinate, double(tCur), altitude, speed, color, type));
    }

    // A lone point between two gaps is drawn as part of the gap.
    float previousType = 0;
    int run = 0;
    for (size_t j = 0; j < record->points.size(); ++j) {
        const float type = record->points[j].type;
        if (type != previousType) {
            if (j > 0 && run <= 1)
                record->points[j - 1].type = 1;
            run = 1;
        } else {
            ++run;
        }
        previousType = type;
    }
    return record;
}

std::vector<sv::Coordinate2D> TARNPlaneDataManager::generateGeodesicFrom(
    const sv::Coordinate2D& from, const sv::Coordinate2D& to, uint32_t n)
{
    constexpr double toRadians = 0.01745327;
    constexpr double toDegrees = 57.2957795;
    std::vector<sv::Coordinate2D> points;
    points.reserve(n + 1);
    if (n == 0) {
        points.push_back(from);
        return points;
    }
    const double lat1 = from.latitude * toRadians, lon1 = from.longitude * toRadians;
    const double lat2 = to.latitude * toRadians, lon2 = to.longitude * toRadians;
    const double sinHalfLat = std::sin((lat1 - lat2) / 2);
    const double sinHalfLon = std::sin((lon1 - lon2) / 2);
    const double d
        = 2 * std::asin(std::sqrt(sinHalfLat * sinHalfLat + std::cos(lat1) * std::cos(lat2) * sinHalfLon * sinHalfLon));
    const double sinD = std::sin(d);
    for (uint32_t j = 0; j <= n; ++j) {
        const double f = j * (1.0 / n);
        // Identical or antipodal ends have no single great circle: step straight between
        // them instead of dividing by zero.
        if (!(std::abs(sinD) > 1e-12)) {
            points.push_back({ from.latitude + (to.latitude - from.latitude) * f,
                from.longitude + (to.longitude - from.longitude) * f });
            continue;
        }
        const double A = std::sin((1 - f) * d) / sinD;
        const double B = std::sin(f * d) / sinD;
        const double x = A * std::cos(lat1) * std::cos(lon1) + B * std::cos(lat2) * std::cos(lon2);
        const double y = A * std::cos(lat1) * std::sin(lon1) + B * std::cos(lat2) * std::sin(lon2);
        const double z = A * std::sin(lat1) + B * std::sin(lat2);
        points.push_back({ std::atan2(z, std::sqrt(x * x + y * y)) * toDegrees, std::atan2(y, x) * toDegrees });
    }
    return points;
}
