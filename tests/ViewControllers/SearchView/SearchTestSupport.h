#pragma once

// Shared pieces of the search tests: live aircraft and airports made from rows, placed in
// the shared marker collection or in a snapshot of the test's own.

#include "LiveTraffic/ApplyBatch.h"

#include <DataManagers/AirportManager.h>
#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <ViewControllers/SearchView/SearchSnapshot.h>

#include <QVariantList>

#include <string>

namespace searchtest {

struct PlaneTexts {
    QString adshex;
    QString fltno;
    QString callsign;
    QString reg;
    QString route;
};

inline std::shared_ptr<TARNPlane> makePlane(const PlaneTexts& texts)
{
    const std::string fltno = texts.fltno.toStdString();
    const std::string callsign = texts.callsign.toStdString();
    const std::string reg = texts.reg.toStdString();
    const std::string route = texts.route.toStdString();
    TARNPlaneRow row;
    // A null text stands for JSON null, as the reply parser gives it.
    row.fltno = texts.fltno.isNull() ? std::string_view() : std::string_view(fltno);
    row.callsign = texts.callsign.isNull() ? std::string_view() : std::string_view(callsign);
    row.reg = texts.reg.isNull() ? std::string_view() : std::string_view(reg);
    row.route = texts.route.isNull() ? std::string_view() : std::string_view(route);
    row.type = "B738";
    row.latitude = 51;
    row.longitude = 0;
    row.altitude = 30000;
    row.speed = 400;
    row.mtime = 1700000000;
    return std::make_shared<TARNPlane>(TARNPlaneDataManager::sharedInstance().context(), texts.adshex, "A", row);
}

inline std::shared_ptr<TARNAirport> makeAirport(const QString& name, const QString& city, const QString& country,
    const QString& iata, const QString& icao, bool visible = true)
{
    const QVariantList row { name.isNull() ? QVariant() : QVariant(name), city.isNull() ? QVariant() : QVariant(city),
        country.isNull() ? QVariant() : QVariant(country), iata.isNull() ? QVariant() : QVariant(iata),
        icao.isNull() ? QVariant() : QVariant(icao), 51.47, -0.45, true, QString(), visible };
    return std::make_shared<TARNAirport>(row);
}

inline SearchAircraftRecord aircraftRecord(const PlaneTexts& texts)
{
    SearchAircraftRecord record;
    record.adshex = texts.adshex;
    record.fltno = texts.fltno;
    record.callsign = texts.callsign;
    record.reg = texts.reg;
    record.route = texts.route;
    return record;
}

inline SearchAirportRecord airportRecord(const QString& name, const QString& iata, const QString& icao,
    const QString& city = {}, const QString& country = {})
{
    SearchAirportRecord record;
    record.name = name;
    record.iata = iata;
    record.icao = icao;
    record.city = city;
    record.country = country;
    return record;
}

inline SearchSnapshot snapshot(
    std::vector<SearchAircraftRecord> aircraft, std::vector<SearchAirportRecord> airports = {})
{
    SearchSnapshot result;
    result.aircraft = std::make_shared<std::vector<SearchAircraftRecord>>(std::move(aircraft));
    result.airports = std::make_shared<std::vector<SearchAirportRecord>>(std::move(airports));
    return result;
}

} // namespace searchtest
