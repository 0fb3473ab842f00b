#include <Networking/NetworkOperation.h>

#include <Networking/NetworkSessionDelegateManager.h>
#include <Platform/Http/URLSession.h>

NetworkOperation::NetworkOperation(std::shared_ptr<sv::URLSessionTask> task, NetworkResponse::Callback callback)
    : m_task(std::move(task))
    , m_callback(std::move(callback))
{
}

std::shared_ptr<NetworkOperation> NetworkOperation::create(
    std::shared_ptr<sv::URLSessionTask> task, NetworkResponse::Callback callback)
{
    auto operation = std::shared_ptr<NetworkOperation>(new NetworkOperation(std::move(task), std::move(callback)));
    auto& delegate = NetworkSessionDelegateManager::sharedManager();
    delegate.addResponseForTask(*operation->m_task);
    NetworkResponsePtr entry = delegate.responseForTask(*operation->m_task);

    std::weak_ptr<NetworkOperation> weakOperation = operation;
    // The caller hears of every call exactly once, also when a cancelled operation has
    // already left its queue by the time the session reports the cancellation.
    entry->completionCallback = [weakOperation, callback = operation->m_callback](const NetworkResponsePtr& response) {
        if (callback)
            callback(response);
        if (auto self = weakOperation.lock())
            self->finish();
    };

    // A queue that was told to cancel everything starts such an operation only to finish it:
    // the task, never sent, must still end so that its record leaves the delegate's table.
    std::shared_ptr<sv::URLSessionTask> taskOfOperation = operation->m_task;
    operation->setCompletionBlock([taskOfOperation] {
        if (taskOfOperation->state() == sv::URLSessionTask::State::Suspended)
            taskOfOperation->cancel();
    });
    return operation;
}

void NetworkOperation::main()
{
    m_task->resume();
    if (isCancelled())
        cancelled();
}

void NetworkOperation::cancelled()
{
    m_task->cancel();
    finish();
}
