#include "CameraViewScreens.h"

#include <CameraView/TARNARViewController.h>
#include <LiveTraffic/TARNPlane.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

void registerCameraViewScreens()
{
    // A screen registered before launch (a test's stand-in) is kept.
    if (!TARNMapContainerViewController::hasScreenFactory(TARNMapContainerViewController::Screen::AR))
        TARNMapContainerViewController::setScreenFactory(TARNMapContainerViewController::Screen::AR,
            [](const QVariant&) -> sv::ViewController* { return new TARNARViewController; });
    // A label opens the aircraft's full detail as a screen of its own, over the camera view.
    TARNARViewController::setPlaneDetailFactory([](const std::shared_ptr<TARNPlane>& plane) -> sv::ViewController* {
        return new PlaneDetailViewController(plane, true);
    });
}
