#include <ViewControllers/MapFeatures/TARNMapFeatureSupport.h>

#include <LiveTraffic/TARNMapScreenServices.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/NavigationController.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

TARNMapContainerViewController* mapContainer()
{
    return dynamic_cast<TARNMapContainerViewController*>(TARNMapScreenServices::shared());
}

void showMessageAlert(
    sv::ViewController* presenter, const QString& title, const QString& message, const QString& button)
{
    if (!presenter)
        return;
    // A screen inside a navigation stack presents from the stack, as the whole stack is what
    // the user sees.
    if (sv::ViewController* stack = presenter->navigationController())
        presenter = stack;
    presenter = presenter->frontmostPresentedViewController();
    auto* alert = new sv::AlertController(title, message, sv::AlertController::Style::Alert);
    alert->addAction({ button, sv::AlertController::ActionStyle::Cancel, {} });
    presenter->presentViewController(alert, true);
}
