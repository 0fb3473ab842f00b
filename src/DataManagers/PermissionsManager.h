#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace sv {
class ViewController;
}

// Answers whether the application may use the camera and the device's position, asks the user
// where nobody has yet, and explains a refusal once with an alert ("Open Settings" leads to the
// application's own settings). Camera before location, whatever order they are asked in. A
// location the user allowed counts as allowed even when the first fix then fails.
class PermissionsManager {
public:
    enum class Permission { camera = 0, location = 1 };
    enum class PermissionStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

    // Calls back once, on the main queue, with whether every listed permission ended authorised;
    // numbers other than the two permissions are ignored.
    static void fetchPermissionsFromViewControllerWithCallback(
        const QList<int>& permissions, sv::ViewController* viewController, std::function<void(bool)> callback);
    // The settings alert: the texts given, "Open Settings" and "Continue".
    static void showPermissionsErrorReasonFromViewController(
        const QString& title, const QString& message, sv::ViewController* viewController);
    [[nodiscard]] static bool authorizedForLocationServices();

    // The texts of a refused permission's alert.
    [[nodiscard]] static QString deniedTitle(Permission permission);
    [[nodiscard]] static QString deniedMessage(Permission permission);
};
