#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace sv {

// The phone platform's authorisation states, by their values.
enum class AuthorizationStatus {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    // The camera's "authorised" and location's "always" share this value.
    Authorized = 3,
    AuthorizedWhenInUse = 4,
};

// Whether the state lets the application use the resource.
[[nodiscard]] constexpr bool isAuthorized(AuthorizationStatus status)
{
    return status == AuthorizationStatus::Authorized || status == AuthorizationStatus::AuthorizedWhenInUse;
}

// What an application must ask the user for before it uses it.
enum class ProtectedResource { Camera, Location };

// The desktop's stand-in for the phone's permission prompts. The desktop grants an application
// every device it has, so the states are what the desktop can tell plus the user's own answer:
// a resource the machine does not have (no camera, no position source) is restricted; else the
// answer to a first-use question, remembered in the user defaults, is authorised or denied;
// with no answer yet it is not determined. The question is asked by a prompt that the user
// interface installs; without one the request is denied (nothing can ask the user).
class DeviceAuthorization {
public:
    using Answer = std::function<void(bool granted)>;
    // The user's choice, or nothing when the question went without one (it was taken off the
    // screen): that refuses for now without remembering.
    using PromptAnswer = std::function<void(std::optional<bool> granted)>;
    // Shows the question with the usage description and calls `answer` once; false when it
    // cannot ask now (nothing on screen), which also refuses without remembering.
    using Prompt
        = std::function<bool(ProtectedResource resource, const QString& usageDescription, PromptAnswer answer)>;
    using AvailabilityCheck = std::function<bool()>;

    static constexpr const char* kUserDefaultsKey = "svPermissionAnswers";
    // Posted on the thread that changed an answer (the user's, or one forgotten); user info
    // "resource" holds resourceKey() of the resource.
    static constexpr const char* kDidChangeNotification = "svDeviceAuthorizationDidChange";

    // What the change notification carries.
    struct DidChangePayload {
        QString resource; // resourceKey() of the resource

        [[nodiscard]] QVariantMap toUserInfo() const { return { { QStringLiteral("resource"), resource } }; }
        [[nodiscard]] static DidChangePayload fromUserInfo(const QVariantMap& userInfo)
        {
            return { userInfo.value(QStringLiteral("resource")).toString() };
        }
    };

    [[nodiscard]] static AuthorizationStatus status(ProtectedResource resource);
    // Whether the machine has the resource at all.
    [[nodiscard]] static bool isAvailable(ProtectedResource resource);

    // Asks the user when the status is not determined, remembers the answer and calls `answer`
    // with it; otherwise calls `answer` at once with whether the status is authorised. The
    // answer comes on the calling thread (which must run an event loop) and never inside this call.
    static void request(ProtectedResource resource, const QString& usageDescription, Answer answer);

    static void setPrompt(Prompt prompt);
    // Replaces how the machine is asked whether it has the resource (cameras cannot be faked
    // at the system level); an empty check restores the built-in one.
    static void setAvailabilityCheck(ProtectedResource resource, AvailabilityCheck check);
    // Forgets the user's answer, so that the next request asks again.
    static void forgetAnswer(ProtectedResource resource);
    // The user's own change of the answer, from the application's settings (the phone's system
    // settings page): remembered as if given to the question.
    static void setAnswer(ProtectedResource resource, bool granted);

    [[nodiscard]] static QString resourceKey(ProtectedResource resource);
};

} // namespace sv
