#pragma once

// Shared pieces of the aircraft detail's tests: a private application root with a small
// airports file, aircraft copies, and replies written as JSON.

#include <DataManagers/AirportManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailAircraft.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailInfo.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace planedetailtest {

// Airports of the tests: AAA and BBB about 100 km apart, SAM at exactly AAA's place, NOC without
// a city.
inline void installAirports(const QString& bundleFolder)
{
    QDir().mkpath(bundleFolder);
    QFile file(QDir(bundleFolder).filePath(QStringLiteral("airports.json")));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write("["
               "[\"Alpha Field\",\"Alphaville\",\"Country\",\"AAA\",\"XAAA\",51.0,0.0,true,\"\",true],"
               "[\"Bravo Field\",\"Bravo City\",\"Country\",\"BBB\",\"XBBB\",51.0,1.4285,true,\"\",true],"
               "[\"Same Place\",\"Alphaville\",\"Country\",\"SAM\",\"XSAM\",51.0,0.0,true,\"\",true],"
               "[\"No City\",null,\"Country\",\"NOC\",\"XNOC\",40.0,10.0,true,\"\",true]"
               "]");
    file.close();
    AirportManager::setMarkerBinding(makeAirportMarkerBinding<TARNAirport, TARNQuadTreeManager, TARNMarkerBatch>());
}

// A private root and bundle for the whole test program.
class Environment {
public:
    Environment()
    {
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        sv::ApplicationPaths::setBundleOverride(m_bundle.path());
        installAirports(m_bundle.path());
    }

private:
    QTemporaryDir m_root;
    QTemporaryDir m_bundle;
};

inline PlaneDetailAircraft aircraft(const QString& adshex = QStringLiteral("4CA1F2"))
{
    PlaneDetailAircraft plane;
    plane.adshex = adshex;
    plane.reg = QStringLiteral("EI-ABC");
    plane.fltno = QStringLiteral("EI123");
    plane.callsign = QStringLiteral("EIN123");
    plane.type = QStringLiteral("A320");
    plane.squawk = QStringLiteral("4521");
    plane.speed = 420;
    plane.rotation = 90;
    plane.altitude = 35000;
    plane.coordinate = { 51.0, 0.7 };
    plane.estimatedCoordinate = plane.coordinate;
    return plane;
}

inline QVariantMap json(const QByteArray& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    if (!document.isObject())
        qFatal("test JSON is not an object: %s", text.constData());
    return document.object().toVariantMap();
}

inline QByteArray envelope(const QByteArray& payload)
{
    return "{\"success\":true,\"payload\":" + payload + "}";
}

// A detail that has taken up `payload` as its full reply, its times in UTC. Its pictures would
// come from a closed port, and no photo address is accepted.
inline std::shared_ptr<PlaneDetailData> detailWith(
    const QByteArray& payload, const PlaneDetailAircraft& plane = aircraft())
{
    auto data = PlaneDetailData::create(plane, 0);
    data->setFlightStatusHost(QStringLiteral("http://127.0.0.1:9/"));
    data->setPictureHosts({});
    data->takeFullReply(data->requestNumber(), PlaneDetailReply::parseFullPayload(json(payload)));
    data->setUserTimezone(QTimeZone::utc());
    data->updateAirportTimezones(AirportTimeZone::airport);
    return data;
}

} // namespace planedetailtest
