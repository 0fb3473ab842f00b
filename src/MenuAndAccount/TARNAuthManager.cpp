#include <MenuAndAccount/TARNAuthManager.h>

#include <MenuAndAccount/TARNAlertManager.h>
#include <MenuAndAccount/TARNApplicationInfo.h>
#include <MenuAndAccount/TARNAuthLoginView.h>
#include <MenuAndAccount/TARNAuthMenuView.h>
#include <MenuAndAccount/TARNKeychainWrapper.h>

#include <Platform/Device/DeviceInfo.h>
#include <Platform/Device/Keychain.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/NavigationController.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>

#include <limits>

Q_LOGGING_CATEGORY(lcAccount, "skyvane.menuandaccount.account")

namespace {

const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");

QString serviceName()
{
    return QString::fromLatin1(TARNAuthManager::kServiceName);
}

QString emailKey()
{
    return QString::fromLatin1(TARNAuthManager::kEmailKey);
}

// Shows the account screen as the root of its own navigation controller over `controller`.
void presentAccountScreen(sv::ViewController* controller, sv::ViewController* screen)
{
    if (!controller) {
        delete screen;
        return;
    }
    auto* navigation = new sv::NavigationController(screen);
    navigation->setModalPresentationStyle(sv::ModalPresentationStyle::OverCurrentContext);
    controller->presentViewController(navigation, true);
}

} // namespace

TARNAuthManager& TARNAuthManager::sharedInstance()
{
    static TARNAuthManager* instance = new TARNAuthManager(sv::UserDefaults::standard());
    return *instance;
}

TARNAuthManager::TARNAuthManager(sv::UserDefaults& defaults)
    : m_defaults(defaults)
    , m_requestManager(std::make_unique<sv::HTTPRequestOperationManager>())
{
    // The reply is taken as raw bytes: only its status decides, and a failure's body is read
    // by the screens.
    m_requestManager->setResponseSerializer(sv::ResponseSerializer::raw());
}

TARNAuthManager::~TARNAuthManager()
{
    m_requestManager->cancelAllOperations();
}

QVariantMap TARNAuthManager::deviceInfo() const
{
    QVariantMap info;
    const auto add = [&info](const char* key, const QString& value) {
        if (!value.isEmpty())
            info.insert(QString::fromLatin1(key), value);
    };
    add("uuid", sv::DeviceIdentifier::identifier());
    add("model", sv::DeviceInfo::deviceName());
    add("push_token", TARNAlertManager::sharedInstance().storedDeviceToken());
    add("bundle_id", TARNApplicationInfo::bundleIdentifier());
    add("device_version", TARNApplicationInfo::systemVersion());
    add("app_version", TARNApplicationInfo::shortVersion());
    add("language", TARNApplicationInfo::preferredLanguage());
    add("country", TARNApplicationInfo::localeIdentifier());
    return info;
}

void TARNAuthManager::performRequest(const QVariantMap& fields, Success success, Failure failure)
{
    QVariantMap parameters = fields;
    const QVariantMap device = deviceInfo();
    for (auto it = device.cbegin(); it != device.cend(); ++it)
        parameters.insert(it.key(), it.value());
    const QString url = sv::ServiceConfiguration::shared().accountURL() + QStringLiteral("auth/api/v1.php");
    m_requestManager->POST(
        url, parameters,
        [success = std::move(success)](const std::shared_ptr<sv::HTTPRequestOperation>& operation, const QVariant&) {
            if (success)
                success(operation ? operation->responseData() : QByteArray());
        },
        [failure = std::move(failure)](
            const std::shared_ptr<sv::HTTPRequestOperation>& operation, const sv::Error& error) {
            if (failure)
                failure(operation ? operation->responseData() : QByteArray(), error);
        });
}

bool TARNAuthManager::storeUserCredentials(const QVariantMap& fields)
{
    const QString email = fields.value(QStringLiteral("email")).toString();
    const QString password = fields.value(QStringLiteral("password")).toString();
    if (email.isEmpty() || password.isEmpty())
        return false;
    const QString previous = storedEmail();
    std::optional<sv::Error> error;
    if (!TARNKeychainWrapper::storeUsernameAndPasswordForServiceNameUpdateExisting(
            email, password, serviceName(), true, &error)) {
        qCWarning(lcAccount) << "The keychain refused the account's password:" << (error ? error->code : 0);
        m_defaults.removeObject(emailKey());
        m_defaults.synchronize();
        return false;
    }
    // One account at a time: the password of the address replaced must not stay behind.
    if (!previous.isEmpty() && previous != email)
        (void)TARNKeychainWrapper::deleteItemForUsernameAndServiceName(previous, serviceName());
    m_defaults.setObject(email, emailKey());
    m_defaults.synchronize();
    return true;
}

void TARNAuthManager::removeStoredCredentials()
{
    const QString email = storedEmail();
    if (email.isEmpty())
        return;
    (void)TARNKeychainWrapper::deleteItemForUsernameAndServiceName(email, serviceName());
    m_defaults.removeObject(emailKey());
    m_defaults.synchronize();
}

QString TARNAuthManager::storedEmail() const
{
    return m_defaults.stringForKey(emailKey());
}

bool TARNAuthManager::hasStoredCredentials() const
{
    const QString email = storedEmail();
    if (email.isEmpty())
        return false;
    return TARNKeychainWrapper::getPasswordForUsernameAndServiceName(email, serviceName()).has_value();
}

bool TARNAuthManager::isTemporaryAddress(const QString& email) const
{
    return email.startsWith(QStringLiteral("temp_") + sv::DeviceIdentifier::identifier());
}

bool TARNAuthManager::hasValidStoredCredentials() const
{
    const QString email = storedEmail();
    return !email.isEmpty() && !isTemporaryAddress(email);
}

std::optional<QVariantMap> TARNAuthManager::temporaryAccountFields() const
{
    const QString email = storedEmail();
    if (email.isEmpty() || !isTemporaryAddress(email))
        return std::nullopt;
    std::optional<sv::Error> error;
    const std::optional<QString> password
        = TARNKeychainWrapper::getPasswordForUsernameAndServiceName(email, serviceName(), &error);
    if (error || !password)
        return std::nullopt;
    return QVariantMap { { QStringLiteral("tmp_email"), email }, { QStringLiteral("tmp_password"), *password } };
}

QString TARNAuthManager::randomStringWithLength(unsigned length)
{
    // Draws above the largest multiple of 62 are thrown away, so that no character is likelier
    // than another.
    constexpr quint32 alphabet = 62;
    constexpr quint32 limit = std::numeric_limits<quint32>::max() - std::numeric_limits<quint32>::max() % alphabet;
    QString text;
    text.reserve(int(length));
    QRandomGenerator* generator = QRandomGenerator::system();
    while (unsigned(text.size()) < length) {
        const quint32 draw = generator->generate();
        if (draw >= limit)
            continue;
        text.append(kLetters.at(int(draw % alphabet)));
    }
    return text;
}

void TARNAuthManager::createTempAccountWithCompletionFailure(Callback completion, Callback failure)
{
    const QString stamp = QString::number(qHash(QDateTime::currentDateTimeUtc()));
    const QVariantMap fields { { QStringLiteral("action"), QStringLiteral("create") },
        { QStringLiteral("email"),
            QStringLiteral("temp_") + sv::DeviceIdentifier::identifier() + QLatin1Char('_') + stamp },
        { QStringLiteral("password"), randomStringWithLength(16) } };
    performRequest(
        fields,
        [this, fields, completion](const QByteArray&) {
            storeUserCredentials(fields);
            if (completion)
                completion();
        },
        [failure](const QByteArray&, const sv::Error& error) {
            // The reply may echo what was sent; only its status is logged.
            qCWarning(lcAccount) << "A temporary account could not be made:" << error.code;
            if (failure)
                failure();
        });
}

void TARNAuthManager::authenticateInControllerTempAccountAcceptableCompletionFailure(
    sv::ViewController* controller, bool tempAccountAcceptable, Callback completion, Callback failure)
{
    const bool stored = tempAccountAcceptable ? hasStoredCredentials() : hasValidStoredCredentials();
    if (!stored) {
        presentManagerInControllerCompletionFailure(controller, completion, failure);
        return;
    }
    const QString email = storedEmail();
    std::optional<sv::Error> error;
    const std::optional<QString> password
        = TARNKeychainWrapper::getPasswordForUsernameAndServiceName(email, serviceName(), &error);
    if (email.isEmpty() || !password || error) {
        presentLoginInControllerCompletionFailure(controller, completion, failure);
        return;
    }
    QPointer<sv::ViewController> weakController(controller);
    performRequest(
        { { QStringLiteral("action"), QStringLiteral("login") }, { QStringLiteral("email"), email },
            { QStringLiteral("password"), *password } },
        [completion](const QByteArray&) {
            if (completion)
                completion();
        },
        [this, weakController, completion, failure](const QByteArray&, const sv::Error&) {
            presentLoginInControllerCompletionFailure(weakController, completion, failure);
        });
}

void TARNAuthManager::presentManagerInControllerCompletionFailure(
    sv::ViewController* controller, Callback completion, Callback failure)
{
    presentAccountScreen(controller, new TARNAuthMenuView(std::move(completion), std::move(failure)));
}

void TARNAuthManager::presentLoginInControllerCompletionFailure(
    sv::ViewController* controller, Callback completion, Callback failure)
{
    presentAccountScreen(controller, new TARNAuthLoginView(std::move(completion), std::move(failure)));
}

QString TARNAuthManager::responseMessage(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return {};
    const QJsonValue response = document.object().value(QStringLiteral("response"));
    return response.isString() ? response.toString() : QString();
}

QString TARNAuthManager::supportAddress()
{
    return QStringLiteral("support@skyvane.example");
}
