#include <Platform/UI/PermissionPrompt.h>

#include <Platform/UI/AlertController.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/Window.h>

#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Foundation/Bundle.h>

namespace sv {

namespace {
ViewController* topScreen()
{
    Window* window = Window::keyWindow();
    if (!window || !window->isVisible() || !window->rootViewController())
        return nullptr;
    return window->rootViewController()->frontmostPresentedViewController();
}
} // namespace

void installPermissionPrompt()
{
    DeviceAuthorization::setPrompt(
        [](ProtectedResource resource, const QString& usageDescription, DeviceAuthorization::PromptAnswer answer) {
            ViewController* presenter = topScreen();
            if (!presenter)
                return false;
            QString name = Bundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
            if (name.isEmpty())
                name = QStringLiteral("Skyvane");
            const QString title = resource == ProtectedResource::Camera
                ? stringWithFormat(localizedString("Allow \u201c%@\u201d to use the camera?"), { name })
                : stringWithFormat(localizedString("Allow \u201c%@\u201d to use your location?"), { name });
            auto* alert = new AlertController(title, usageDescription, AlertController::Style::Alert);
            alert->setObjectName(QStringLiteral("permissionPrompt"));
            alert->addAction(
                { localizedString("Don't Allow"), AlertController::ActionStyle::Cancel, [answer] { answer(false); } });
            alert->addAction(
                { localizedString("Allow"), AlertController::ActionStyle::Default, [answer] { answer(true); } });
            // Taken off the screen without a choice (another screen dismissed it): no answer, so
            // whoever waits hears a refusal and the question comes again next time.
            QObject::connect(alert, &QObject::destroyed, [answer] { answer(std::nullopt); });
            presenter->presentViewController(alert, true);
            return true;
        });
}

} // namespace sv
