#include "TARNMapFeatureSupport.h"

#include <LiveTraffic/TARNMapScreenServices.h>
#include <Platform/UI/AlertController.h>
#include <TARNMapContainerViewController.h>
#include <TARNMapViewController.h>

TARNMapContainerViewController* mapContainer()
{
    return dynamic_cast<TARNMapContainerViewController*>(TARNMapScreenServices::shared());
}

void showMessageAlert(
    sv::ViewController* presenter, const QString& title, const QString& message, const QString& button)
{
    if (!presenter)
        return;
    while (presenter->presentedViewController())
        presenter = presenter->presentedViewController();
    auto* alert = new sv::AlertController(title, message, sv::AlertController::Style::Alert);
    alert->addAction({ button, sv::AlertController::ActionStyle::Cancel, {} });
    presenter->presentViewController(alert, true);
}
