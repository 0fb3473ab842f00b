#include "DetailPaneScreens.h"

#include "DetailSummaryViewController.h"

#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

void registerDetailPaneScreens()
{
    TARNMapContainerViewController::setDetailPanePresenter(&DetailPresentationViewController::presentInContainer);
    // Markers whose own screen has not registered yet still open the pane, with a summary.
    DetailSummaryViewController::registerForMissingKinds();
}
