#pragma once

#include <Platform/Http/HTTPRequestOperation.h>
#include <Platform/Http/MultipartFormData.h>
#include <Platform/Http/ResponseSerializer.h>

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace sv {

class DispatchQueue;
class OperationQueue;
class URLSession;

// Sends GET, form POST and multipart POST requests as operations on its own operation queue
// and parses the replies with its response serializer (JSON unless changed). Blocks run on the
// completion queue, the main queue unless set.
class HTTPRequestOperationManager {
public:
    using Success = HTTPRequestOperation::Success;
    using Failure = HTTPRequestOperation::Failure;

    explicit HTTPRequestOperationManager(QUrl baseURL = {});
    ~HTTPRequestOperationManager();
    HTTPRequestOperationManager(const HTTPRequestOperationManager&) = delete;
    HTTPRequestOperationManager& operator=(const HTTPRequestOperationManager&) = delete;

    // GET with the parameters in the query. A URL that cannot be made reaches `failure`
    // asynchronously and gives no operation.
    std::shared_ptr<HTTPRequestOperation> GET(
        const QString& urlString, const QVariantMap& parameters, Success success, Failure failure);
    // POST with the parameters as an application/x-www-form-urlencoded body.
    std::shared_ptr<HTTPRequestOperation> POST(
        const QString& urlString, const QVariantMap& parameters, Success success, Failure failure);
    // POST as multipart/form-data: the parameters as text parts, then what the block appends.
    std::shared_ptr<HTTPRequestOperation> POST(const QString& urlString, const QVariantMap& parameters,
        const std::function<void(MultipartFormData&)>& constructingBody, Success success, Failure failure);
    // An operation for a request of the caller's own; not queued.
    [[nodiscard]] std::shared_ptr<HTTPRequestOperation> HTTPRequestOperationWithRequest(
        const URLRequest& request, Success success, Failure failure);

    [[nodiscard]] const QUrl& baseURL() const { return m_baseURL; }
    [[nodiscard]] const ResponseSerializer& responseSerializer() const { return m_responseSerializer; }
    void setResponseSerializer(ResponseSerializer serializer) { m_responseSerializer = std::move(serializer); }
    [[nodiscard]] const std::shared_ptr<OperationQueue>& operationQueue() const { return m_operationQueue; }
    void setOperationQueue(std::shared_ptr<OperationQueue> queue);
    void setCompletionQueue(DispatchQueue* queue) { m_completionQueue = queue; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }
    [[nodiscard]] const std::shared_ptr<URLSession>& session() const { return m_session; }

    // Cancels every queued and running operation of the manager's queue.
    void cancelAllOperations();

private:
    std::shared_ptr<HTTPRequestOperation> enqueue(std::optional<URLRequest> request, Success success, Failure failure);
    [[nodiscard]] std::optional<QUrl> resolvedURL(const QString& urlString) const;

    QUrl m_baseURL;
    ResponseSerializer m_responseSerializer = ResponseSerializer::json();
    std::shared_ptr<OperationQueue> m_operationQueue;
    std::shared_ptr<URLSession> m_session;
    DispatchQueue* m_completionQueue = nullptr;
    double m_timeoutInterval = 60.0;
};

} // namespace sv
