#include "CameraViewScreens.h"

#include "DetailSummaryViewController.h"

#include <CameraView/TARNARViewController.h>
#include <LiveTraffic/TARNPlane.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>

void registerCameraViewScreens()
{
    // A screen registered before launch (a test's stand-in) is kept.
    if (!TARNMapContainerViewController::hasScreenFactory(TARNMapContainerViewController::Screen::AR))
        TARNMapContainerViewController::setScreenFactory(TARNMapContainerViewController::Screen::AR,
            [](const QVariant&) -> sv::ViewController* { return new TARNARViewController; });
    TARNARViewController::setPlaneDetailFactory([](const std::shared_ptr<TARNPlane>& plane) -> sv::ViewController* {
        return new DetailSummaryViewController(plane);
    });
}
