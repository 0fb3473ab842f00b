#include <Platform/Http/HTTPRequestOperationManager.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/OperationQueue.h>
#include <Platform/Http/QueryString.h>
#include <Platform/Http/URLSession.h>

namespace sv {

namespace {

QByteArray formEncoded(const QVariantMap& parameters)
{
    return queryString(parameters).toLatin1();
}

} // namespace

HTTPRequestOperationManager::HTTPRequestOperationManager(QUrl baseURL)
    : m_baseURL(std::move(baseURL))
    , m_operationQueue(std::make_shared<OperationQueue>(std::string("HTTPRequestOperationManager")))
    , m_session(URLSession::sessionWithConfiguration(URLSessionConfiguration::defaultSessionConfiguration()))
{
}

HTTPRequestOperationManager::~HTTPRequestOperationManager() = default;

void HTTPRequestOperationManager::setOperationQueue(std::shared_ptr<OperationQueue> queue)
{
    if (queue)
        m_operationQueue = std::move(queue);
}

void HTTPRequestOperationManager::cancelAllOperations()
{
    m_operationQueue->cancelAllOperations();
}

std::optional<QUrl> HTTPRequestOperationManager::resolvedURL(const QString& urlString) const
{
    QUrl url(urlString, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (url.isRelative() && m_baseURL.isValid())
        url = m_baseURL.resolved(url);
    if (url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

std::shared_ptr<HTTPRequestOperation> HTTPRequestOperationManager::GET(
    const QString& urlString, const QVariantMap& parameters, Success success, Failure failure)
{
    const auto url = resolvedURL(urlStringByAppendingQuery(urlString, queryString(parameters)));
    std::optional<URLRequest> request;
    if (url)
        request = URLRequest(*url);
    return enqueue(std::move(request), std::move(success), std::move(failure));
}

std::shared_ptr<HTTPRequestOperation> HTTPRequestOperationManager::POST(
    const QString& urlString, const QVariantMap& parameters, Success success, Failure failure)
{
    std::optional<URLRequest> request;
    if (const auto url = resolvedURL(urlString)) {
        request = URLRequest(*url);
        request->httpMethod = "POST";
        request->setValueForHTTPHeaderField("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
        request->httpBody = formEncoded(parameters);
    }
    return enqueue(std::move(request), std::move(success), std::move(failure));
}

std::shared_ptr<HTTPRequestOperation> HTTPRequestOperationManager::POST(const QString& urlString,
    const QVariantMap& parameters, const std::function<void(MultipartFormData&)>& constructingBody, Success success,
    Failure failure)
{
    std::optional<URLRequest> request;
    if (const auto url = resolvedURL(urlString)) {
        MultipartFormData form;
        for (auto it = parameters.constBegin(); it != parameters.constEnd(); ++it) {
            if (it.value().isValid() && !it.value().isNull())
                form.appendPartWithFormData(it.value().toString().toUtf8(), it.key());
        }
        if (constructingBody)
            constructingBody(form);
        request = URLRequest(*url);
        request->httpMethod = "POST";
        request->setValueForHTTPHeaderField(form.contentType(), "Content-Type");
        request->httpBody = form.body();
    }
    return enqueue(std::move(request), std::move(success), std::move(failure));
}

std::shared_ptr<HTTPRequestOperation> HTTPRequestOperationManager::HTTPRequestOperationWithRequest(
    const URLRequest& request, Success success, Failure failure)
{
    auto operation = std::make_shared<HTTPRequestOperation>(request, m_session, m_responseSerializer);
    operation->setCompletionBlockWithSuccess(std::move(success), std::move(failure), m_completionQueue);
    return operation;
}

std::shared_ptr<HTTPRequestOperation> HTTPRequestOperationManager::enqueue(
    std::optional<URLRequest> request, Success success, Failure failure)
{
    if (!request) {
        DispatchQueue& target = m_completionQueue ? *m_completionQueue : DispatchQueue::main();
        target.async([failure = std::move(failure)] {
            if (failure)
                failure(nullptr, urlError(URLErrorCode::BadURL));
        });
        return nullptr;
    }
    request->timeoutInterval = m_timeoutInterval;
    auto operation = HTTPRequestOperationWithRequest(*request, std::move(success), std::move(failure));
    m_operationQueue->addOperation(operation);
    return operation;
}

} // namespace sv
