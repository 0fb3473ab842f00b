#include <Networking/NetworkManager.h>

#include <Networking/NetworkSessionDelegateManager.h>
#include <Platform/Foundation/OperationQueue.h>
#include <Platform/Http/QueryString.h>

#include <QUrl>

namespace {

constexpr const char* kBackgroundSessionIdentifier = "com.skyvane.backgroundURLSessionConfig";

} // namespace

NetworkManager& NetworkManager::sharedManager()
{
    static NetworkManager manager;
    return manager;
}

NetworkManager::NetworkManager()
    : m_defaultSessionConfig(sv::URLSessionConfiguration::defaultSessionConfiguration())
    , m_backgroundSessionConfig(sv::URLSessionConfiguration::backgroundSessionConfigurationWithIdentifier(
          QString::fromLatin1(kBackgroundSessionIdentifier)))
    , m_defaultQueue(std::make_unique<sv::OperationQueue>())
    , m_backgroundQueue(std::make_unique<sv::OperationQueue>())
    , m_defaultSession(sv::URLSession::sessionWithConfiguration(
          m_defaultSessionConfig, NetworkSessionDelegateManager::sharedPointer()))
    , m_backgroundSession(sv::URLSession::sessionWithConfiguration(
          m_backgroundSessionConfig, NetworkSessionDelegateManager::sharedPointer()))
{
    m_defaultQueue->setName("NetworkManager-DefaultQueue");
    m_backgroundQueue->setName("NetworkManager-BackgroundQueue");
}

QString NetworkManager::queryString(const QVariantMap& parameters)
{
    return sv::queryString(parameters);
}

std::optional<QString> NetworkManager::requestURL(const QString& url, const std::optional<QVariantMap>& parameters)
{
    const QString text = parameters ? sv::urlStringByAppendingQuery(url, queryString(*parameters)) : url;
    const QUrl parsed(text, QUrl::StrictMode);
    if (text.isEmpty() || !parsed.isValid())
        return std::nullopt;
    return text;
}

std::shared_ptr<NetworkOperation> NetworkManager::performFetch(const QString& url,
    const std::optional<QVariantMap>& parameters, std::shared_ptr<sv::URLSession> session, sv::OperationQueue* queue,
    Completion completion)
{
    const auto text = requestURL(url, parameters);
    if (!text) {
        if (completion)
            completion(std::make_shared<NetworkResponse>());
        return nullptr;
    }
    if (!session)
        session = m_defaultSession;
    if (!queue)
        queue = m_defaultQueue.get();
    auto operation
        = NetworkOperation::create(session->dataTaskWithURL(QUrl(*text, QUrl::StrictMode)), std::move(completion));
    queue->addOperation(operation);
    return operation;
}

void NetworkManager::performBackgroundDownload(const QString& url, const QVariantMap& parameters, Completion completion)
{
    const auto text = requestURL(url, parameters);
    if (!text) {
        if (completion)
            completion(std::make_shared<NetworkResponse>());
        return;
    }
    auto operation = NetworkOperation::create(
        m_backgroundSession->downloadTaskWithURL(QUrl(*text, QUrl::StrictMode)), std::move(completion));
    m_backgroundQueue->addOperation(operation);
}
