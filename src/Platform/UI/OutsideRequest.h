#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace sv {

// A continued activity: one handed over from elsewhere (a desktop search result, a web link),
// as the phone delivers them.
struct UserActivity {
    // A web link opened in the application.
    static constexpr const char* kBrowsingWebType = "NSUserActivityTypeBrowsingWeb";
    // A result of the system search chosen by the user; its identifier is in the user info.
    static constexpr const char* kSearchableItemActionType = "com.apple.corespotlightitem";
    static constexpr const char* kSearchableItemActivityIdentifier = "kCSSearchableItemActivityIdentifier";

    QString activityType;
    QVariantMap userInfo;
    QUrl webpageURL;
};

// The phone platform's background-fetch results, by their values.
enum class BackgroundFetchResult { NewData = 0, NoData = 1, Failed = 2 };
using FetchCompletionHandler = std::function<void(BackgroundFetchResult)>;

// What the desktop hands the application from outside: the command line of this process or
// of a second one started while this one runs (`skyvane URL`, `skyvane --shortcut TYPE`), a
// chosen desktop search result, a clicked notification. Travels between processes as one line
// of JSON.
struct OutsideRequest {
    enum class Kind { Activate, OpenURL, Shortcut, UserActivity };
    // A larger message is refused unread.
    static constexpr qsizetype kMaximumMessageSize = 64 * 1024;

    Kind kind = Kind::Activate;
    QUrl url;
    QString shortcutType;
    sv::UserActivity activity;

    [[nodiscard]] static OutsideRequest activate() { return {}; }
    [[nodiscard]] static OutsideRequest openURL(const QUrl& url);
    [[nodiscard]] static OutsideRequest shortcut(const QString& type);
    [[nodiscard]] static OutsideRequest userActivity(const sv::UserActivity& activity);

    [[nodiscard]] QByteArray toJson() const;
    // Nothing when the message is not a request.
    [[nodiscard]] static std::optional<OutsideRequest> fromJson(const QByteArray& message);
};

} // namespace sv
