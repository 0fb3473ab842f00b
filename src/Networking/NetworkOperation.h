#pragma once

#include <Networking/NetworkResponse.h>
#include <Platform/Foundation/Operation.h>

#include <memory>

namespace sv {
class URLSessionTask;
}

// An asynchronous operation owning one URL-session task and the caller's callback. The queue
// starts it, which sends the task; the task's end calls the callback and then finishes it.
// Cancelling it, even before it starts, cancels the task and finishes the operation, so it
// always leaves its queue; the callback runs exactly once either way, a cancelled task's
// with the session's cancellation error.
class NetworkOperation : public sv::Operation {
public:
    [[nodiscard]] static std::shared_ptr<NetworkOperation> create(
        std::shared_ptr<sv::URLSessionTask> task, NetworkResponse::Callback callback);

    [[nodiscard]] bool isAsynchronous() const override { return true; }
    [[nodiscard]] const std::shared_ptr<sv::URLSessionTask>& task() const { return m_task; }

protected:
    void main() override;
    void cancelled() override;

private:
    NetworkOperation(std::shared_ptr<sv::URLSessionTask> task, NetworkResponse::Callback callback);

    std::shared_ptr<sv::URLSessionTask> m_task;
    NetworkResponse::Callback m_callback;
};
