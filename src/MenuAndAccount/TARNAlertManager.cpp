#include <MenuAndAccount/TARNAlertManager.h>

#include <MenuAndAccount/TARNAlertSync.h>
#include <MenuAndAccount/TARNApplicationInfo.h>
#include <MenuAndAccount/TARNScreenPresenter.h>

#include <Application/TARNAlert.h>
#include <Application/TARNCoreDataManager.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Foundation/Values.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/Localization.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>

Q_LOGGING_CATEGORY(lcAlerts, "skyvane.menuandaccount.alerts")

namespace {

constexpr int kDesktopTokenBytes = 32;

QString alertServerURL(const QString& path)
{
    return sv::ServiceConfiguration::shared().alertServerBaseURL() + path;
}

const QString kRegisterPath = QStringLiteral("APNS/apns_new_device.php");
const QString kChangePath = QStringLiteral("APNS/apns_change_device.php");
const QString kSyncPath = QStringLiteral("APNS/sync_user_alerts.php");
const QString kOneShotPath = QStringLiteral("APNS/create_oneshot_alert.php");
// Ours: the notifications a push would have brought.
const QString kDueNotificationsPath = QStringLiteral("APNS/due_notifications.php");

bool isOne(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (sv::isNumber(value))
        return value.toDouble() == 1.0;
    if (sv::isString(value))
        return value.toString() == QLatin1String("1");
    return false;
}

} // namespace

TARNAlertManager& TARNAlertManager::sharedInstance()
{
    static TARNAlertManager* instance
        = new TARNAlertManager(sv::UserDefaults::standard(), &TARNCoreDataManager::sharedInstance());
    return *instance;
}

TARNAlertManager::TARNAlertManager(sv::UserDefaults& defaults, TARNCoreDataManager* store, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_store(store)
    , m_requestManager(std::make_unique<sv::HTTPRequestOperationManager>())
{
    m_requestManager->setResponseSerializer(sv::ResponseSerializer::json());
    const QString stored = m_defaults.stringForKey(QString::fromLatin1(kDeviceTokenKey));
    if (!stored.isEmpty())
        m_storedDeviceToken = stored;
    m_pollTimer.setInterval(kDefaultNotificationPollMilliseconds);
    connect(&m_pollTimer, &QTimer::timeout, this, &TARNAlertManager::pollDueNotifications);
}

TARNAlertManager::~TARNAlertManager()
{
    m_requestManager->cancelAllOperations();
}

QString TARNAlertManager::tokenText(const QByteArray& token)
{
    return QString::fromLatin1(token.toHex());
}

QByteArray TARNAlertManager::desktopDeviceToken() const
{
    const QByteArray stored = QByteArray::fromHex(m_storedDeviceToken.toLatin1());
    if (stored.size() == kDesktopTokenBytes)
        return stored;
    QByteArray token(kDesktopTokenBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(token.data()), kDesktopTokenBytes / 4);
    return token;
}

void TARNAlertManager::post(const QString& path, const Fields& fields, ReplyHandler success, FailureHandler failure)
{
    // Parts go out in the order given, as the server's form reader expects them. The answer
    // reaches the main queue even after this manager has gone (cancelling it only turns it into
    // a failure): the handlers, which work on the manager, run only while it is there.
    QPointer<TARNAlertManager> guard(this);
    m_requestManager->POST(
        alertServerURL(path), {},
        [fields](sv::MultipartFormData& form) {
            for (const auto& [name, value] : fields)
                form.appendPartWithFormData(value.toUtf8(), name);
        },
        [guard, success = std::move(success)](const std::shared_ptr<sv::HTTPRequestOperation>&, const QVariant& reply) {
            if (guard && success)
                success(reply);
        },
        [guard, failure = std::move(failure)](
            const std::shared_ptr<sv::HTTPRequestOperation>&, const sv::Error& error) {
            qCInfo(lcAlerts) << "The alert server did not answer:" << error.localizedDescription;
            if (guard && failure)
                failure();
        });
}

void TARNAlertManager::registerDeviceWithServer(const QByteArray& token)
{
    const QString text = tokenText(token);
    if (text.isEmpty())
        return;
    if (text != m_storedDeviceToken) {
        if (!m_storedDeviceToken.isEmpty())
            changeDeviceTokenOldToken(text, m_storedDeviceToken);
        m_defaults.setObject(text, QString::fromLatin1(kDeviceTokenKey));
        m_defaults.synchronize();
        m_storedDeviceToken = text;
    }
    post(kRegisterPath,
        { { QStringLiteral("cmd"), QStringLiteral("reg") }, { QStringLiteral("token"), text },
            { QStringLiteral("name"), TARNApplicationInfo::bundleIdentifier() },
            { QStringLiteral("appversion"), TARNApplicationInfo::shortVersion() },
            { QStringLiteral("deviceversion"), TARNApplicationInfo::systemVersion() },
            { QStringLiteral("debugDevice"), QStringLiteral("0") } },
        {});
    updateNotificationPolling();
}

void TARNAlertManager::changeDeviceTokenOldToken(const QString& newToken, const QString& oldToken)
{
    post(kChangePath,
        { { QStringLiteral("cmd"), QStringLiteral("change") }, { QStringLiteral("oldtoken"), oldToken },
            { QStringLiteral("newtoken"), newToken },
            { QStringLiteral("name"), TARNApplicationInfo::bundleIdentifier() } },
        {});
}

std::optional<QString> TARNAlertManager::uploadText() const
{
    if (!m_store)
        return std::nullopt;
    std::unique_ptr<sv::ManagedObjectContext> context = m_store->newChildContext();
    if (!context)
        return std::nullopt;
    std::optional<QString> text;
    context->performAndWait([&] {
        std::optional<sv::StoreError> error;
        const auto objects = context->executeFetchRequest({ TARNAlert::entityName() }, &error);
        if (error || objects.empty())
            return;
        QJsonArray upload;
        for (const auto& object : objects) {
            if (const auto alert = std::dynamic_pointer_cast<TARNAlert>(object))
                upload.append(QJsonValue::fromVariant(alert->toDictionary()));
        }
        text = QString::fromUtf8(QJsonDocument(upload).toJson(QJsonDocument::Indented));
    });
    return text;
}

void TARNAlertManager::syncAlerts()
{
    // Without a token the server cannot tell whose alerts these are: nothing to send or merge.
    if (m_storedDeviceToken.isEmpty())
        return;
    Fields fields { { QStringLiteral("devicetoken"), m_storedDeviceToken } };
    if (const std::optional<QString> upload = uploadText()) {
        fields.emplace_back(QStringLiteral("deviceAlerts"), *upload);
        fields.emplace_back(QStringLiteral("alertMode"), QStringLiteral("0"));
    }
    post(kSyncPath, fields, [this](const QVariant& reply) { mergeAlertsOfReply(reply); });
}

void TARNAlertManager::deleteAlertWithID(qint64 alertID, const QString& alertuuid)
{
    // The caller has deleted the alert from the store: with the last one gone, nothing is left
    // to wait for.
    updateNotificationPolling();
    if (m_storedDeviceToken.isEmpty())
        return;
    post(kSyncPath,
        { { QStringLiteral("devicetoken"), m_storedDeviceToken },
            { QStringLiteral("alertID"), QString::number(std::max<qint64>(alertID, 0)) },
            { QStringLiteral("alertMode"), QStringLiteral("1") }, { QStringLiteral("alertUUID"), alertuuid } },
        [this](const QVariant& reply) { mergeAlertsOfReply(reply); });
}

void TARNAlertManager::createOneShotAlert(const QString& flightNumber)
{
    if (m_storedDeviceToken.isEmpty() || flightNumber.isEmpty()) {
        showOneShotOutcome(false);
        return;
    }
    post(
        kOneShotPath,
        { { QStringLiteral("devicetoken"), m_storedDeviceToken }, { QStringLiteral("flightno"), flightNumber } },
        [this](const QVariant& reply) {
            const bool succeeded
                = reply.typeId() == QMetaType::QVariantMap && isOne(reply.toMap().value(QStringLiteral("success")));
            if (succeeded) {
                m_oneShotPending = true;
                updateNotificationPolling();
            }
            showOneShotOutcome(succeeded);
        },
        [this] { showOneShotOutcome(false); });
}

void TARNAlertManager::showOneShotOutcome(bool succeeded)
{
    auto* alert = succeeded
        ? new sv::AlertController(sv::localizedString("Success"),
            sv::localizedStringWithDefaultValue(
                "Alert was succesfully added", QStringLiteral("Alert was successfully added")),
            sv::AlertController::Style::Alert)
        : new sv::AlertController(sv::localizedString("Failed"),
            sv::localizedString("Alert was not added, try again later"), sv::AlertController::Style::Alert);
    alert->setObjectName(QStringLiteral("oneShotAlertOutcome"));
    alert->addAction({ sv::localizedString("Continue"), sv::AlertController::ActionStyle::Cancel, {} });
    if (m_alertPresenter)
        m_alertPresenter(alert);
    else
        TARNScreenPresenter::presentOnTop(alert);
}

void TARNAlertManager::mergeAlertsOfReply(const QVariant& reply)
{
    if (const auto alerts = TARNAlertSync::alertsOfReply(reply))
        updateCoreDataStore(*alerts);
}

bool TARNAlertManager::updateCoreDataStore(const QVariantList& replyObjects)
{
    if (!m_store)
        return false;
    std::unique_ptr<sv::ManagedObjectContext> context = m_store->newChildContext();
    if (!context)
        return false;
    std::optional<sv::StoreError> saveError;
    context->performAndWait([&] {
        TARNAlertSync::mergeServerAlerts(*context, replyObjects);
        saveError = context->save();
    });
    if (saveError) {
        qCWarning(lcAlerts) << "The server's alerts could not be merged:" << saveError->message;
        return false;
    }
    if (const auto error = m_store->saveContext()) {
        qCWarning(lcAlerts) << "The server's alerts could not be saved:" << error->message;
        return false;
    }
    sv::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kAlertsSyncNotification));
    updateNotificationPolling();
    return true;
}

std::optional<std::vector<std::shared_ptr<TARNAlert>>> TARNAlertManager::alerts() const
{
    if (!m_store || !m_store->managedObjectContext())
        return std::nullopt;
    std::optional<sv::StoreError> error;
    const auto objects = m_store->managedObjectContext()->executeFetchRequest({ TARNAlert::entityName() }, &error);
    if (error)
        return std::nullopt;
    std::vector<std::shared_ptr<TARNAlert>> alerts;
    for (const auto& object : objects) {
        if (auto alert = std::dynamic_pointer_cast<TARNAlert>(object))
            alerts.push_back(std::move(alert));
    }
    return alerts;
}

void TARNAlertManager::setNotificationPollInterval(int milliseconds)
{
    m_pollTimer.setInterval(milliseconds);
}

void TARNAlertManager::updateNotificationPolling()
{
    bool couldFire = m_oneShotPending;
    if (!couldFire) {
        const auto stored = alerts();
        couldFire = stored && !stored->empty();
    }
    if (couldFire && !m_storedDeviceToken.isEmpty()) {
        if (!m_pollTimer.isActive())
            m_pollTimer.start();
    } else {
        m_pollTimer.stop();
    }
}

qint64 TARNAlertManager::lastNotificationID() const
{
    return m_defaults.integerForKey(QString::fromLatin1(kLastNotificationIDKey));
}

void TARNAlertManager::pollDueNotifications()
{
    if (m_storedDeviceToken.isEmpty() || m_pollInFlight)
        return;
    m_pollInFlight = true;
    // Asking from the last id handed on gives every notification once; a lost answer is asked
    // for again.
    const QVariantMap parameters { { QStringLiteral("devicetoken"), m_storedDeviceToken },
        { QStringLiteral("lastid"), lastNotificationID() } };
    // As in post: an answer that comes after the manager has gone finds nothing to hand on to.
    QPointer<TARNAlertManager> guard(this);
    m_requestManager->GET(
        alertServerURL(kDueNotificationsPath), parameters,
        [guard](const std::shared_ptr<sv::HTTPRequestOperation>&, const QVariant& reply) {
            if (!guard)
                return;
            guard->m_pollInFlight = false;
            guard->handleDueNotifications(reply);
        },
        [guard](const std::shared_ptr<sv::HTTPRequestOperation>&, const sv::Error& error) {
            if (!guard)
                return;
            guard->m_pollInFlight = false;
            qCInfo(lcAlerts) << "The alert server did not answer the poll:" << error.localizedDescription;
        });
}

void TARNAlertManager::handleDueNotifications(const QVariant& reply)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return;
    const qint64 last = lastNotificationID();
    qint64 latest = last;
    for (const QVariant& entry : reply.toMap().value(QStringLiteral("notifications")).toList()) {
        const QVariantMap notification = entry.toMap();
        const QVariant payload = notification.value(QStringLiteral("payload"));
        const QVariant id = notification.value(QStringLiteral("id"));
        // Only what comes after the last one handed on: a server that tells a notification
        // again does not make it show again.
        if (payload.typeId() != QMetaType::QVariantMap || !sv::isNumber(id) || sv::integerValue(id) <= last)
            continue;
        latest = std::max(latest, sv::integerValue(id));
        if (m_notificationHandler)
            m_notificationHandler(payload.toMap());
    }
    if (latest > last) {
        m_defaults.setInteger(latest, QString::fromLatin1(kLastNotificationIDKey));
        m_defaults.synchronize();
    }
}
