#include <Platform/Http/URLSessionManager.h>

#include <Platform/Foundation/DispatchQueue.h>

#include <QFile>

namespace sv {

URLSessionManager::URLSessionManager(URLSessionConfiguration configuration)
    : m_session(URLSession::sessionWithConfiguration(std::move(configuration)))
{
}

std::shared_ptr<URLSessionTask> URLSessionManager::downloadTaskWithRequest(
    const URLRequest& request, Destination destination, DownloadCompletion completion)
{
    DispatchQueue* queue = m_completionQueue;
    return m_session->downloadTaskWithRequest(request,
        [destination = std::move(destination), completion = std::move(completion), queue](const QString& location,
            const std::optional<HTTPURLResponse>& response, const std::optional<Error>& error) {
            QString filePath;
            std::optional<Error> outcome = error;
            if (!outcome && !location.isEmpty() && destination) {
                filePath = destination(location, response);
                QFile::remove(filePath);
                if (!QFile::copy(location, filePath)) {
                    outcome = urlError(URLErrorCode::CannotCreateFile,
                        QStringLiteral("Could not move the download to %1").arg(filePath));
                    filePath.clear();
                }
            }
            DispatchQueue& target = queue ? *queue : DispatchQueue::main();
            target.async([completion, response, filePath, outcome] {
                if (completion)
                    completion(response, filePath, outcome);
            });
        });
}

} // namespace sv
