#include <Platform/Device/DeviceAuthorization.h>

#include <Platform/Device/LocationConfiguration.h>

#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>

#include <QCameraDevice>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>

Q_LOGGING_CATEGORY(lcAuthorization, "skyvane.platform.device.authorization")

namespace sv {

namespace {
const QString kGranted = QStringLiteral("granted");
const QString kDenied = QStringLiteral("denied");

QMutex g_mutex;
DeviceAuthorization::Prompt g_prompt;
DeviceAuthorization::AvailabilityCheck g_cameraCheck;
DeviceAuthorization::AvailabilityCheck g_locationCheck;
// The callers waiting for a question that is on screen, by resource: a second request while
// the first question is up waits for the same answer instead of asking twice.
QHash<int, QList<DeviceAuthorization::Answer>> g_waiting;

QString storedAnswer(ProtectedResource resource)
{
    return UserDefaults::standard()
        .dictionaryForKey(QString::fromLatin1(DeviceAuthorization::kUserDefaultsKey))
        .value(DeviceAuthorization::resourceKey(resource))
        .toString();
}

void storeAnswer(ProtectedResource resource, const QString& answer)
{
    UserDefaults& defaults = UserDefaults::standard();
    const QString key = QString::fromLatin1(DeviceAuthorization::kUserDefaultsKey);
    QVariantMap answers = defaults.dictionaryForKey(key);
    const QString resourceKey = DeviceAuthorization::resourceKey(resource);
    if (answers.value(resourceKey).toString() == answer)
        return;
    if (answer.isEmpty())
        answers.remove(resourceKey);
    else
        answers.insert(resourceKey, answer);
    defaults.setObject(answers.isEmpty() ? QVariant() : QVariant(answers), key);
    defaults.synchronize();
    // Whoever uses the resource now follows the new answer (a map that tracks the position
    // stops when it is withdrawn).
    NotificationCenter::defaultCenter().postNotificationName(
        QString::fromLatin1(DeviceAuthorization::kDidChangeNotification), nullptr,
        DeviceAuthorization::DidChangePayload { resourceKey }.toUserInfo());
}

void answerLater(DeviceAuthorization::Answer answer, bool granted)
{
    QTimer::singleShot(0, [answer = std::move(answer), granted] {
        if (answer)
            answer(granted);
    });
}
} // namespace

QString DeviceAuthorization::resourceKey(ProtectedResource resource)
{
    return resource == ProtectedResource::Camera ? QStringLiteral("camera") : QStringLiteral("location");
}

bool DeviceAuthorization::isAvailable(ProtectedResource resource)
{
    AvailabilityCheck check;
    {
        QMutexLocker lock(&g_mutex);
        check = resource == ProtectedResource::Camera ? g_cameraCheck : g_locationCheck;
    }
    if (check)
        return check();
    if (resource == ProtectedResource::Camera)
        return !QMediaDevices::videoInputs().isEmpty();
    return LocationConfiguration::shared().kind() != LocationConfiguration::Kind::None;
}

AuthorizationStatus DeviceAuthorization::status(ProtectedResource resource)
{
    if (!isAvailable(resource))
        return AuthorizationStatus::Restricted;
    const QString answer = storedAnswer(resource);
    if (answer == kGranted)
        return resource == ProtectedResource::Location ? AuthorizationStatus::AuthorizedWhenInUse
                                                       : AuthorizationStatus::Authorized;
    if (answer == kDenied)
        return AuthorizationStatus::Denied;
    return AuthorizationStatus::NotDetermined;
}

void DeviceAuthorization::request(ProtectedResource resource, const QString& usageDescription, Answer answer)
{
    const AuthorizationStatus current = status(resource);
    if (current != AuthorizationStatus::NotDetermined) {
        answerLater(std::move(answer),
            current == AuthorizationStatus::Authorized || current == AuthorizationStatus::AuthorizedWhenInUse);
        return;
    }
    Prompt prompt;
    {
        QMutexLocker lock(&g_mutex);
        prompt = g_prompt;
        if (prompt) {
            QList<Answer>& waiting = g_waiting[int(resource)];
            waiting.append(std::move(answer));
            if (waiting.size() > 1)
                return;
        }
    }
    if (!prompt) {
        qCWarning(lcAuthorization) << "Nothing can ask the user for" << resourceKey(resource) << "- taken as refused";
        answerLater(std::move(answer), false);
        return;
    }
    // The prompt may answer at once or much later; either way each caller hears once, afterwards.
    auto answered = std::make_shared<bool>(false);
    const auto finish = [resource, answered](bool granted, bool remember) {
        if (*answered)
            return;
        *answered = true;
        if (remember)
            storeAnswer(resource, granted ? kGranted : kDenied);
        QList<Answer> waiting;
        {
            QMutexLocker lock(&g_mutex);
            waiting = g_waiting.take(int(resource));
        }
        for (Answer& each : waiting)
            answerLater(std::move(each), granted);
    };
    const auto promptAnswer
        = [finish](std::optional<bool> granted) { finish(granted.value_or(false), granted.has_value()); };
    if (!prompt(resource, usageDescription, promptAnswer)) {
        qCWarning(lcAuthorization) << "Could not ask the user for" << resourceKey(resource) << "- refused for now";
        finish(false, false);
    }
}

void DeviceAuthorization::setPrompt(Prompt prompt)
{
    QMutexLocker lock(&g_mutex);
    g_prompt = std::move(prompt);
}

void DeviceAuthorization::setAvailabilityCheck(ProtectedResource resource, AvailabilityCheck check)
{
    QMutexLocker lock(&g_mutex);
    (resource == ProtectedResource::Camera ? g_cameraCheck : g_locationCheck) = std::move(check);
}

void DeviceAuthorization::forgetAnswer(ProtectedResource resource)
{
    storeAnswer(resource, {});
}

void DeviceAuthorization::setAnswer(ProtectedResource resource, bool granted)
{
    storeAnswer(resource, granted ? kGranted : kDenied);
}

} // namespace sv
