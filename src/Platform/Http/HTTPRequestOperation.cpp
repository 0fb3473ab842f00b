#include <Platform/Http/HTTPRequestOperation.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Http/URLSession.h>

namespace sv {

HTTPRequestOperation::HTTPRequestOperation(
    URLRequest request, std::shared_ptr<URLSession> session, ResponseSerializer serializer)
    : m_request(std::move(request))
    , m_session(std::move(session))
    , m_serializer(std::move(serializer))
{
}

HTTPRequestOperation::~HTTPRequestOperation() = default;

void HTTPRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure, DispatchQueue* queue)
{
    // Operation::finish keeps the operation alive while its completion block runs.
    setCompletionBlock([this, success = std::move(success), failure = std::move(failure), queue] {
        auto self = std::static_pointer_cast<HTTPRequestOperation>(shared_from_this());
        const auto outcome = error();
        const QVariant object = responseObject();
        DispatchQueue& target = queue ? *queue : DispatchQueue::main();
        target.async([self, success, failure, outcome, object] {
            if (outcome) {
                if (failure)
                    failure(self, *outcome);
            } else if (success) {
                success(self, object);
            }
        });
    });
}

std::optional<HTTPURLResponse> HTTPRequestOperation::response() const
{
    std::lock_guard lock(m_resultMutex);
    return m_response;
}

QByteArray HTTPRequestOperation::responseData() const
{
    std::lock_guard lock(m_resultMutex);
    return m_responseData;
}

QVariant HTTPRequestOperation::responseObject() const
{
    std::lock_guard lock(m_resultMutex);
    return m_responseObject;
}

std::optional<Error> HTTPRequestOperation::error() const
{
    std::lock_guard lock(m_resultMutex);
    if (!m_error && isCancelled() && !m_response)
        return urlError(URLErrorCode::Cancelled);
    return m_error;
}

void HTTPRequestOperation::main()
{
    std::weak_ptr<HTTPRequestOperation> weakSelf = std::static_pointer_cast<HTTPRequestOperation>(shared_from_this());
    auto task = m_session->dataTaskWithRequest(m_request,
        [weakSelf](
            const QByteArray& data, const std::optional<HTTPURLResponse>& response, const std::optional<Error>& error) {
            auto self = weakSelf.lock();
            if (!self)
                return;
            {
                std::lock_guard lock(self->m_resultMutex);
                self->m_response = response;
                self->m_responseData = data;
                if (error) {
                    self->m_error = error;
                } else {
                    auto result = self->m_serializer.responseObjectForResponse(response, data);
                    self->m_responseObject = std::move(result.object);
                    self->m_error = std::move(result.error);
                }
            }
            self->finish();
        });
    {
        std::lock_guard lock(m_resultMutex);
        m_task = task;
    }
    task->resume();
    if (isCancelled())
        task->cancel();
}

void HTTPRequestOperation::cancelled()
{
    std::shared_ptr<URLSessionTask> task;
    {
        std::lock_guard lock(m_resultMutex);
        task = m_task;
    }
    if (task)
        task->cancel();
}

} // namespace sv
