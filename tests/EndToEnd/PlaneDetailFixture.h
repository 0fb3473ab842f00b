#pragma once

// What the end-to-end tests of the aircraft detail share: the reference service, the application
// on it, the parts of the map screen they look at, and the aircraft they can click.

#include "AppHarness.h"
#include "LoneMarkers.h"

#include <MapRenderer/TARNGLMapView.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailAircraft.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <vector>

class PlaneDetailFixture {
protected:
    ReferenceServiceProcess service;
    QString serviceURL;
    std::unique_ptr<AppHarness> app;

    // Starts the service and the application on it, and waits for the window to show. Called
    // from initTestCase: a failure there runs no test.
    void launch()
    {
        serviceURL = service.start();
        QVERIFY2(!serviceURL.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(serviceURL);
        QVERIFY(app->launch());
        QVERIFY(QTest::qWaitForWindowExposed(app->delegate->window()));
    }

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    TARNGLMapView* overlay() const { return container()->mapVC()->glMapView(); }
    DetailPresentationViewController* pane() const
    {
        return qobject_cast<DetailPresentationViewController*>(container()->detailPresentationVC());
    }
    PlaneDetailViewController* detail() const
    {
        DetailPresentationViewController* shown = pane();
        return shown ? dynamic_cast<PlaneDetailViewController*>(shown->contentViewController()) : nullptr;
    }

    // The service's own detail of an aircraft, asked for directly.
    QJsonObject serviceDetail(const PlaneDetailAircraft& aircraft) const
    {
        QUrl url(serviceURL + QStringLiteral("api.php"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("r"), QStringLiteral("aircraftMetadata"));
        query.addQueryItem(QStringLiteral("adshex"), aircraft.adshex);
        query.addQueryItem(QStringLiteral("type"), QString::number(aircraft.visFlag));
        query.addQueryItem(QStringLiteral("isPlayback"), QStringLiteral("0"));
        query.addQueryItem(QStringLiteral("flightno"), aircraft.fltno);
        query.addQueryItem(QStringLiteral("callsign"), aircraft.callsign);
        url.setQuery(query);
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(20000))
            return {};
        return QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("payload")).toObject();
    }

    // Aircraft with a registration (not one starting with "z") that `wanted` accepts, drawn well
    // inside the map, away from the toolbars and the pane, each alone on screen so that a click
    // can only mean that one.
    std::vector<TARNPlanePtr> clickableAircraft(const std::function<bool(const PlaneDetailAircraft&)>& wanted) const
    {
        sv::MapView* map = container()->mapVC()->mapView();
        QRect covered;
        if (pane() && pane()->paneView() && pane()->paneView()->isVisible())
            covered = QRect(map->mapFromGlobal(pane()->paneView()->mapToGlobal(QPoint())), pane()->paneView()->size())
                          .adjusted(-40, 0, 40, 0);
        const auto registered = [&wanted](const TARNPlane& plane) {
            const PlaneDetailAircraft fields = PlaneDetailAircraft::of(plane);
            return !fields.reg.isEmpty() && !fields.reg.startsWith(QLatin1Char('z')) && wanted(fields);
        };
        return loneAircraft(*overlay(), *map, map->rect().adjusted(80, 140, -80, -140), registered, covered);
    }

    // Clicks the aircraft's marker as a user would, where it is drawn then; whether the map
    // selected that aircraft (see clickMarker).
    bool clickSelects(const TARNPlanePtr& plane)
    {
        return clickMarker(*overlay(), *container()->mapVC()->mapView(), plane).has_value();
    }
};
