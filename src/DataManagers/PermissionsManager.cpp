#include <DataManagers/PermissionsManager.h>

#include <DataManagers/DataManagersLogging.h>
#include <DataManagers/LocationManager.h>

#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Device/DeviceLocationManager.h>
#include <Platform/Foundation/Bundle.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/Application.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/ViewController.h>

#include <QPointer>

#include <map>
#include <memory>

namespace {
using Permission = PermissionsManager::Permission;
using PermissionStatus = PermissionsManager::PermissionStatus;

// One call's state, until its callback has run.
struct PermissionRequest {
    // Ordered by the permissions' values: the camera is resolved and explained first.
    std::map<Permission, PermissionStatus> table;
    QPointer<sv::ViewController> presenter;
    std::function<void(bool)> callback;
};

void presentLater(const QPointer<sv::ViewController>& presenter, sv::AlertController* alert)
{
    sv::DispatchQueue::main().async([presenter, alert] {
        if (presenter)
            presenter->presentViewController(alert, true);
        else
            delete alert;
    });
}

void showRestrictionAlert(Permission permission, const QPointer<sv::ViewController>& presenter)
{
    auto* alert = new sv::AlertController(PermissionsManager::deniedTitle(permission),
        sv::localizedString("We're unable to give you access to this feature due to device restrictions"),
        sv::AlertController::Style::Alert);
    alert->addAction({ sv::localizedString("Continue"), sv::AlertController::ActionStyle::Cancel, {} });
    presentLater(presenter, alert);
}

PermissionStatus fromPlatform(sv::AuthorizationStatus status)
{
    switch (status) {
    case sv::AuthorizationStatus::NotDetermined:
        return PermissionStatus::notDetermined;
    case sv::AuthorizationStatus::Restricted:
        return PermissionStatus::restricted;
    case sv::AuthorizationStatus::Denied:
        return PermissionStatus::denied;
    case sv::AuthorizationStatus::Authorized:
    case sv::AuthorizationStatus::AuthorizedWhenInUse:
        return PermissionStatus::authorized;
    }
    return PermissionStatus::denied;
}

void resolve(const std::shared_ptr<PermissionRequest>& request);

void store(const std::shared_ptr<PermissionRequest>& request, Permission permission, PermissionStatus status)
{
    request->table[permission] = status;
    resolve(request);
}

void askForCamera(const std::shared_ptr<PermissionRequest>& request)
{
    const QString reason
        = sv::Bundle::objectForInfoDictionaryKey(QStringLiteral("NSCameraUsageDescription")).toString();
    if (reason.isEmpty()) {
        // Nothing could tell the user why: refused, not stopped.
        qCCritical(lcDataManagers) << "The bundle has no camera usage description; the camera is refused";
        store(request, Permission::camera, PermissionStatus::denied);
        return;
    }
    sv::DeviceAuthorization::request(sv::ProtectedResource::Camera, reason, [request](bool granted) {
        sv::DispatchQueue::main().async([request, granted] {
            store(request, Permission::camera, granted ? PermissionStatus::authorized : PermissionStatus::denied);
        });
    });
}

void askForLocation(const std::shared_ptr<PermissionRequest>& request)
{
    LocationManager::sharedManager().fetchLocation([request](const auto&, const auto&) {
        sv::DispatchQueue::main().async([request] {
            // What the user allowed decides, not whether the first fix came.
            PermissionStatus status = fromPlatform(sv::DeviceLocationManager::authorizationStatus());
            if (status == PermissionStatus::notDetermined)
                status = PermissionStatus::denied;
            store(request, Permission::location, status);
        });
    });
}

void report(const std::shared_ptr<PermissionRequest>& request)
{
    bool granted = true;
    for (const auto& [permission, status] : request->table) {
        if (status == PermissionStatus::authorized)
            continue;
        if (status == PermissionStatus::restricted)
            showRestrictionAlert(permission, request->presenter);
        else
            PermissionsManager::showPermissionsErrorReasonFromViewController(
                PermissionsManager::deniedTitle(permission), PermissionsManager::deniedMessage(permission),
                request->presenter);
        granted = false;
        break;
    }
    sv::DispatchQueue::main().async([request, granted] {
        if (request->callback)
            request->callback(granted);
    });
}

void resolve(const std::shared_ptr<PermissionRequest>& request)
{
    for (auto& [permission, status] : request->table) {
        if (status != PermissionStatus::notDetermined)
            continue;
        if (permission == Permission::camera) {
            const PermissionStatus now = fromPlatform(sv::DeviceAuthorization::status(sv::ProtectedResource::Camera));
            if (now == PermissionStatus::notDetermined) {
                askForCamera(request);
                return;
            }
            status = now;
        } else {
            const PermissionStatus now = fromPlatform(sv::DeviceLocationManager::authorizationStatus());
            if (now == PermissionStatus::notDetermined) {
                askForLocation(request);
                return;
            }
            status = now;
        }
    }
    report(request);
}
} // namespace

void PermissionsManager::fetchPermissionsFromViewControllerWithCallback(
    const QList<int>& permissions, sv::ViewController* viewController, std::function<void(bool)> callback)
{
    auto request = std::make_shared<PermissionRequest>();
    request->presenter = viewController;
    request->callback = std::move(callback);
    for (int value : permissions) {
        if (value == int(Permission::camera) || value == int(Permission::location))
            request->table.emplace(Permission(value), PermissionStatus::notDetermined);
        else
            qCWarning(lcDataManagers) << "Ignored an unknown permission" << value;
    }
    sv::DispatchQueue::main().async([request] { resolve(request); });
}

void PermissionsManager::showPermissionsErrorReasonFromViewController(
    const QString& title, const QString& message, sv::ViewController* viewController)
{
    auto* alert = new sv::AlertController(title, message, sv::AlertController::Style::Alert);
    alert->addAction({ sv::localizedString("Open Settings"), sv::AlertController::ActionStyle::Default, [] {
                          if (sv::Application* application = sv::Application::shared())
                              application->openURL(QUrl(sv::Application::openSettingsURLString()));
                      } });
    alert->addAction({ sv::localizedString("Continue"), sv::AlertController::ActionStyle::Cancel, {} });
    presentLater(viewController, alert);
}

bool PermissionsManager::authorizedForLocationServices()
{
    const sv::AuthorizationStatus status = sv::DeviceLocationManager::authorizationStatus();
    if (status == sv::AuthorizationStatus::Restricted || status == sv::AuthorizationStatus::Denied)
        return false;
    return sv::DeviceLocationManager::locationServicesEnabled();
}

QString PermissionsManager::deniedTitle(Permission permission)
{
    return permission == Permission::camera ? sv::localizedString("Unable to access camera")
                                            : sv::localizedString("Unable to access user location");
}

QString PermissionsManager::deniedMessage(Permission permission)
{
    return permission == Permission::camera
        ? sv::localizedString("To use this feature you need to give Skyvane access to your devices camera. Tap Open "
                              "Settings to enable that setting.")
        : sv::localizedString("To use this feature you need to give Skyvane access to your devices location. Tap Open "
                              "Settings to enable that setting.");
}
