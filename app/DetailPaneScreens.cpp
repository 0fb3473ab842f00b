#include "DetailPaneScreens.h"

#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

void registerDetailPaneScreens()
{
    TARNMapContainerViewController::setDetailPanePresenter(&DetailPresentationViewController::presentInContainer);
}
