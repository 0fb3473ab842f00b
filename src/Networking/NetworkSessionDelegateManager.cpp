#include <Networking/NetworkSessionDelegateManager.h>

#include <QFile>

NetworkSessionDelegateManager& NetworkSessionDelegateManager::sharedManager()
{
    return *sharedPointer();
}

std::shared_ptr<NetworkSessionDelegateManager> NetworkSessionDelegateManager::sharedPointer()
{
    static const auto instance = std::make_shared<NetworkSessionDelegateManager>();
    return instance;
}

void NetworkSessionDelegateManager::addResponseForTask(const sv::URLSessionTask& task)
{
    std::lock_guard lock(m_mutex);
    if (!m_tasks.contains(task.taskIdentifier()))
        m_tasks.insert(task.taskIdentifier(), std::make_shared<NetworkResponse>());
}

void NetworkSessionDelegateManager::removeTask(const sv::URLSessionTask& task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.remove(task.taskIdentifier());
}

NetworkResponsePtr NetworkSessionDelegateManager::responseForTask(const sv::URLSessionTask& task) const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.value(task.taskIdentifier());
}

NetworkResponsePtr NetworkSessionDelegateManager::takeResponse(const sv::URLSessionTask& task)
{
    std::lock_guard lock(m_mutex);
    return m_tasks.take(task.taskIdentifier());
}

void NetworkSessionDelegateManager::setHeadersHandler(HeadersHandler handler)
{
    std::lock_guard lock(m_mutex);
    m_headersHandler = std::move(handler);
}

void NetworkSessionDelegateManager::didReceiveData(sv::URLSession&, sv::URLSessionTask& task, const QByteArray& data)
{
    addResponseForTask(task);
    // Only this session's delegate queue writes the record, so the append needs no lock.
    NetworkResponsePtr response = responseForTask(task);
    if (!response->data)
        response->data = QByteArray();
    response->data->append(data);
}

void NetworkSessionDelegateManager::didFinishDownloadingToURL(
    sv::URLSession&, sv::URLSessionTask& task, const QString& location)
{
    NetworkResponsePtr response = takeResponse(task);
    if (!response)
        return;
    QFile file(location);
    response->data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    response->httpResponse = task.response();
    if (response->completionCallback)
        response->completionCallback(response);
}

void NetworkSessionDelegateManager::didCompleteWithError(
    sv::URLSession&, sv::URLSessionTask& task, const std::optional<sv::Error>& error)
{
    NetworkResponsePtr response = responseForTask(task);
    if (!response)
        return;
    if (auto httpResponse = task.response()) {
        response->httpResponse = httpResponse;
        HeadersHandler handler;
        {
            std::lock_guard lock(m_mutex);
            handler = m_headersHandler;
        }
        if (handler)
            handler(httpResponse->allHeaderFields());
    }
    response->error = error;
    if (response->completionCallback)
        response->completionCallback(response);
    removeTask(task);
}
