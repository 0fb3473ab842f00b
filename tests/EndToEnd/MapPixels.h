#pragma once

// What a screenshot of the map shows at a point, and where the reference service says the
// aircraft are: the end-to-end tests check the picture against both.

#include <Platform/Map/MapGeometry.h>

#include <QColor>
#include <QEventLoop>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cmath>
#include <functional>

namespace mappixels {

// The amber fill of an aircraft marker.
inline bool isAircraftFill(QColor c)
{
    return c.red() > 200 && c.green() > 120 && c.green() < 220 && c.blue() < 90;
}

// The red fill of a selected marker.
inline bool isSelectedFill(QColor c)
{
    return c.red() > 190 && c.green() < 90 && c.blue() < 90;
}

// The blue ring of an airport marker.
inline bool isAirportRing(QColor c)
{
    return c.blue() > 150 && c.red() < 80 && c.green() < 150;
}

// Water on the offline standard map: pale blue.
inline bool isWater(QColor c)
{
    return c.blue() > c.red() + 25 && c.blue() > 170;
}

inline int countPixels(const QImage& image, QPointF centre, int radius, const std::function<bool(QColor)>& test)
{
    int count = 0;
    const QPoint c = centre.toPoint();
    for (int y = c.y() - radius; y <= c.y() + radius; ++y)
        for (int x = c.x() - radius; x <= c.x() + radius; ++x)
            if (image.rect().contains(x, y) && test(image.pixelColor(x, y)))
                ++count;
    return count;
}

// The base map around a point, marker colours left out: land when most of it is not water.
inline bool isLandAround(const QImage& image, QPointF centre, int radius)
{
    int land = 0;
    int water = 0;
    const QPoint c = centre.toPoint();
    for (int y = c.y() - radius; y <= c.y() + radius; ++y) {
        for (int x = c.x() - radius; x <= c.x() + radius; ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QColor colour = image.pixelColor(x, y);
            if (isAircraftFill(colour) || isSelectedFill(colour) || isAirportRing(colour))
                continue;
            (isWater(colour) ? water : land) += 1;
        }
    }
    return land > 2 * water;
}

// The aircraft of a full poll of the service, by hex address.
inline QHash<QString, sv::Coordinate2D> servicePositions(const QString& baseURL)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(
        QNetworkRequest(QUrl(baseURL + QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0"))));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QHash<QString, sv::Coordinate2D> positions;
    const QJsonObject classes
        = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("planes")).toObject();
    for (const QJsonValue& planes : classes) {
        const QJsonObject byHex = planes.toObject();
        for (auto it = byHex.begin(); it != byHex.end(); ++it) {
            const QJsonArray row = it.value().toArray();
            if (row.size() > 5 && row.at(4).isDouble() && row.at(5).isDouble())
                positions.insert(it.key(), { row.at(4).toDouble(), row.at(5).toDouble() });
        }
    }
    reply->deleteLater();
    return positions;
}

// Points of `points` with no other point within `distance` of them.
inline QList<QPointF> isolated(const QList<QPointF>& points, double distance)
{
    QList<QPointF> alone;
    for (qsizetype i = 0; i < points.size(); ++i) {
        bool near = false;
        for (qsizetype j = 0; j < points.size() && !near; ++j)
            near = j != i && std::hypot(points[i].x() - points[j].x(), points[i].y() - points[j].y()) < distance;
        if (!near)
            alone.append(points[i]);
    }
    return alone;
}

// What differs between two views of the map beyond a hundredth of the first (east and west
// compared round the world); empty when they show the same part of the world.
inline QString viewDifference(const sv::MapRect& before, const sv::MapRect& after)
{
    const double dx = std::remainder(after.minX() - before.minX(), sv::kMapWorldWidth);
    if (std::abs(dx) < before.width() / 100 && std::abs(after.minY() - before.minY()) < before.height() / 100
        && std::abs(after.width() - before.width()) < before.width() / 100
        && std::abs(after.height() - before.height()) < before.height() / 100)
        return {};
    return QStringLiteral("(%1, %2, %3 x %4) became (%5, %6, %7 x %8)")
        .arg(before.minX())
        .arg(before.minY())
        .arg(before.width())
        .arg(before.height())
        .arg(after.minX())
        .arg(after.minY())
        .arg(after.width())
        .arg(after.height());
}

} // namespace mappixels
