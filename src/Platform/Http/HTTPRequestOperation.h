#pragma once

#include <Platform/Foundation/Operation.h>
#include <Platform/Http/HTTPURLResponse.h>
#include <Platform/Http/HttpError.h>
#include <Platform/Http/ResponseSerializer.h>
#include <Platform/Http/URLRequest.h>

#include <QByteArray>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace sv {

class DispatchQueue;
class URLSession;
class URLSessionTask;

// One request of a request-operation manager: an asynchronous operation that sends its
// request when its queue starts it and calls exactly one of its two blocks, once, on the
// completion queue. An operation cancelled before it starts still finishes (and so leaves its
// queue) and reports the cancellation through its failure block.
class HTTPRequestOperation : public Operation {
public:
    using Success = std::function<void(const std::shared_ptr<HTTPRequestOperation>&, const QVariant& responseObject)>;
    using Failure = std::function<void(const std::shared_ptr<HTTPRequestOperation>&, const Error& error)>;

    HTTPRequestOperation(URLRequest request, std::shared_ptr<URLSession> session, ResponseSerializer serializer);
    ~HTTPRequestOperation() override;

    [[nodiscard]] bool isAsynchronous() const override { return true; }

    // `queue` null: the main queue.
    void setCompletionBlockWithSuccess(Success success, Failure failure, DispatchQueue* queue = nullptr);

    [[nodiscard]] const URLRequest& request() const { return m_request; }
    [[nodiscard]] std::optional<HTTPURLResponse> response() const;
    [[nodiscard]] QByteArray responseData() const;
    [[nodiscard]] QVariant responseObject() const;
    [[nodiscard]] std::optional<Error> error() const;

protected:
    void main() override;
    void cancelled() override;

private:
    const URLRequest m_request;
    const std::shared_ptr<URLSession> m_session;
    const ResponseSerializer m_serializer;
    mutable std::mutex m_resultMutex;
    std::shared_ptr<URLSessionTask> m_task;
    std::optional<HTTPURLResponse> m_response;
    QByteArray m_responseData;
    QVariant m_responseObject;
    std::optional<Error> m_error;
};

} // namespace sv
