#include <ViewControllers/PlaneDetailView/PlaneDetailAircraft.h>

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>

PlaneDetailAircraft PlaneDetailAircraft::ofGuarded(const TARNPlane& plane)
{
    PlaneDetailAircraft aircraft;
    aircraft.adshex = plane.adshex();
    aircraft.reg = plane.reg();
    aircraft.fltno = plane.fltno();
    aircraft.callsign = plane.callsign();
    aircraft.type = plane.type();
    aircraft.squawk = plane.squawk();
    aircraft.visFlag = plane.visFlag();
    aircraft.flightId = plane.flightId();
    aircraft.speed = plane.speed();
    aircraft.rotation = plane.rotation();
    aircraft.altitude = plane.altitude();
    aircraft.lastUpdatedTS = plane.lastUpdatedTS();
    aircraft.coordinate = plane.coordinate();
    aircraft.estimatedCoordinate
        = plane.estimatedCoordinateWithClamping(true, TARNPlaneDataManager::sharedInstance().context());
    aircraft.mtime = plane.mtime();
    aircraft.replayed = plane.isPlaybackRepresentation();
    if (aircraft.replayed && plane.hasPlaybackTarget())
        aircraft.replayTarget = ReplayTarget { plane.playbackTargetAltitude(), plane.playbackTargetSpeed(),
            plane.playbackTargetMtime(), plane.playbackTargetPosition() };
    return aircraft;
}

PlaneDetailAircraft PlaneDetailAircraft::of(const TARNPlane& plane)
{
    PlaneDetailAircraft aircraft;
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] { aircraft = ofGuarded(plane); });
    return aircraft;
}
