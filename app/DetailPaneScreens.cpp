#include "DetailPaneScreens.h"

#include "DetailSummaryViewController.h"

#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailViewController.h>

void registerDetailPaneScreens()
{
    TARNMapContainerViewController::setDetailPanePresenter(&DetailPresentationViewController::presentInContainer);
    PlaneDetailViewController::registerWithDetailPane();
    // Markers whose own screen has not registered yet still open the pane, with a summary.
    DetailSummaryViewController::registerForMissingKinds();
}
