#include <Platform/UI/OutsideRequest.h>

#include <QJsonDocument>
#include <QJsonObject>

namespace sv {

namespace {
const QString kKind = QStringLiteral("kind");
const QString kURL = QStringLiteral("url");
const QString kShortcut = QStringLiteral("shortcut");
const QString kActivityType = QStringLiteral("activityType");
const QString kUserInfo = QStringLiteral("userInfo");
const QString kWebpageURL = QStringLiteral("webpageURL");

const char* kindName(OutsideRequest::Kind kind)
{
    switch (kind) {
    case OutsideRequest::Kind::Activate:
        return "activate";
    case OutsideRequest::Kind::OpenURL:
        return "openURL";
    case OutsideRequest::Kind::Shortcut:
        return "shortcut";
    case OutsideRequest::Kind::UserActivity:
        return "userActivity";
    }
    return "activate";
}
} // namespace

OutsideRequest OutsideRequest::openURL(const QUrl& url)
{
    OutsideRequest request;
    request.kind = Kind::OpenURL;
    request.url = url;
    return request;
}

OutsideRequest OutsideRequest::shortcut(const QString& type)
{
    OutsideRequest request;
    request.kind = Kind::Shortcut;
    request.shortcutType = type;
    return request;
}

OutsideRequest OutsideRequest::userActivity(const sv::UserActivity& activity)
{
    OutsideRequest request;
    request.kind = Kind::UserActivity;
    request.activity = activity;
    return request;
}

QByteArray OutsideRequest::toJson() const
{
    QJsonObject object { { kKind, QString::fromLatin1(kindName(kind)) } };
    switch (kind) {
    case Kind::Activate:
        break;
    case Kind::OpenURL:
        object.insert(kURL, url.toString(QUrl::FullyEncoded));
        break;
    case Kind::Shortcut:
        object.insert(kShortcut, shortcutType);
        break;
    case Kind::UserActivity:
        object.insert(kActivityType, activity.activityType);
        object.insert(kUserInfo, QJsonObject::fromVariantMap(activity.userInfo));
        if (!activity.webpageURL.isEmpty())
            object.insert(kWebpageURL, activity.webpageURL.toString(QUrl::FullyEncoded));
        break;
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<OutsideRequest> OutsideRequest::fromJson(const QByteArray& message)
{
    if (message.size() > kMaximumMessageSize)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(message);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString kind = object.value(kKind).toString();
    if (kind == QLatin1String("activate"))
        return activate();
    if (kind == QLatin1String("openURL")) {
        const QUrl url = QUrl::fromEncoded(object.value(kURL).toString().toUtf8(), QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty())
            return std::nullopt;
        return openURL(url);
    }
    if (kind == QLatin1String("shortcut")) {
        const QString type = object.value(kShortcut).toString();
        if (type.isEmpty())
            return std::nullopt;
        return shortcut(type);
    }
    if (kind == QLatin1String("userActivity")) {
        sv::UserActivity activity;
        activity.activityType = object.value(kActivityType).toString();
        activity.userInfo = object.value(kUserInfo).toObject().toVariantMap();
        if (object.contains(kWebpageURL))
            activity.webpageURL = QUrl::fromEncoded(object.value(kWebpageURL).toString().toUtf8(), QUrl::StrictMode);
        if (activity.activityType.isEmpty())
            return std::nullopt;
        return userActivity(activity);
    }
    return std::nullopt;
}

} // namespace sv
