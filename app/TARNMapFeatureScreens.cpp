#include "TARNMapFeatureScreens.h"

#include <TARNMapContainerViewController.h>
#include <TARNMapViewController.h>
#include <ViewControllers/MapFeatures/TARNPlaybackViewController.h>

#include <QDateTime>

void registerMapFeatureScreens()
{
    using Screen = TARNMapContainerViewController::Screen;
    TARNMapContainerViewController::setScreenFactory(Screen::PlaybackControls,
        [](const QVariant& date) { return new TARNPlaybackViewController(date.toDateTime()); });
}
