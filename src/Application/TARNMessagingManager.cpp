#include <Application/TARNMessagingManager.h>

#include <Platform/Foundation/Bundle.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QLoggingCategory>
#include <QMetaType>
#include <QVariantMap>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcMessaging, "skyvane.application.messaging")

namespace {
const QString kVersion = QStringLiteral("version");
const QString kMessage = QStringLiteral("message");

QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

std::shared_ptr<TARNMessagingManager> TARNMessagingManager::create(TARNMessagingManagerDelegate* delegate)
{
    return std::shared_ptr<TARNMessagingManager>(new TARNMessagingManager(delegate));
}

TARNMessagingManager::TARNMessagingManager(TARNMessagingManagerDelegate* delegate)
    : m_delegate(delegate)
    , m_manager(std::make_unique<sv::HTTPRequestOperationManager>())
{
    readSeenNumbers();
}

TARNMessagingManager::~TARNMessagingManager() = default;

void TARNMessagingManager::readSeenNumbers()
{
    sv::UserDefaults& defaults = sv::UserDefaults::standard();
    m_lastMessageID = defaults.integerForKey(QString::fromLatin1(kLastMessageKey));
    m_seenUpdateTextFor = defaults.integerForKey(QString::fromLatin1(kLastVersionKey));
}

QString TARNMessagingManager::requestURL(qint64 lastMessage, qint64 seenVersion)
{
    return QStringLiteral(
        "%1APPAPIv2/TARNPoll/tarnPOLL.php?bundleID=%2&lastMessage=%3&seenVersion=%4&currentVersion=%5")
        .arg(sv::ServiceConfiguration::shared().appAPIBaseURL(), encoded(sv::Bundle::bundleIdentifier()),
            QString::number(lastMessage), QString::number(seenVersion), encoded(sv::Bundle::bundleVersion()));
}

void TARNMessagingManager::fetchLatestMessage()
{
    readSeenNumbers();
    const qint64 sentLast = m_lastMessageID;
    const qint64 sentSeen = m_seenUpdateTextFor;
    // The request holds the manager until it completes, whoever else lets go of it.
    std::shared_ptr<TARNMessagingManager> self = shared_from_this();
    m_manager->POST(
        requestURL(sentLast, sentSeen), {}, [](sv::MultipartFormData&) {},
        [self, sentLast, sentSeen](
            const auto&, const QVariant& reply) { self->handleReply(reply, sentLast, sentSeen); },
        [self](const auto&, const sv::Error& error) {
            // Silent: the next activation asks again with the same numbers.
            qCInfo(lcMessaging) << "Server message poll failed:" << error.localizedDescription;
        });
}

std::optional<qint64> TARNMessagingManager::strictInteger(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return value.toLongLong();
    case QMetaType::ULongLong:
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9.0e15)
            return std::nullopt;
        return qint64(number);
    }
    case QMetaType::QString: {
        bool ok = false;
        const qint64 number = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void TARNMessagingManager::handleReply(const QVariant& reply, qint64 sentLastMessage, qint64 sentSeenVersion)
{
    const QVariantMap object = reply.toMap();
    if (object.isEmpty())
        return;
    if (object.contains(kVersion)) {
        const QVariantMap version = object.value(kVersion).toMap();
        const std::optional<qint64> latest = strictInteger(version.value(QStringLiteral("latestVersion")));
        if (!latest) {
            qCWarning(lcMessaging) << "Ignored a server message reply without a usable latestVersion";
            return;
        }
        takeAnnouncement(*latest, sentSeenVersion, kLastVersionKey, version.value(QStringLiteral("versionURL")), 0);
    } else if (object.contains(kMessage)) {
        const QVariantMap message = object.value(kMessage).toMap();
        const std::optional<qint64> id = strictInteger(message.value(QStringLiteral("messageID")));
        if (!id) {
            qCWarning(lcMessaging) << "Ignored a server message reply without a usable messageID";
            return;
        }
        takeAnnouncement(*id, sentLastMessage, kLastMessageKey, message.value(QStringLiteral("messageURL")),
            kMessageCloseButtonDelay);
    }
    sv::UserDefaults::standard().synchronize();
}

void TARNMessagingManager::takeAnnouncement(
    qint64 announced, qint64 sent, const char* key, const QVariant& urlText, int closeDelay)
{
    sv::UserDefaults& defaults = sv::UserDefaults::standard();
    defaults.setInteger(announced, QString::fromLatin1(key));
    defaults.synchronize();
    // The very first answer only tells where the user starts from.
    if (sent == 0 || announced <= sent) {
        close();
        return;
    }
    const QString text = urlText.typeId() == QMetaType::QString ? urlText.toString() : QString();
    const QUrl url(text, QUrl::StrictMode);
    if (m_delegate)
        m_delegate->messagingManageRequestedLaunchOfURLWithCloseButtonAndTimeOut(
            url.isValid() ? url : QUrl(), true, closeDelay);
}

void TARNMessagingManager::close()
{
    TARNMessagingManagerDelegate* delegate = m_delegate;
    m_delegate = nullptr;
    if (delegate)
        delegate->messagingManagerDidClose();
}
