#pragma once

#include <Platform/Http/URLSession.h>

#include <functional>
#include <memory>

namespace sv {

class DispatchQueue;

// Download tasks over a session of its own whose files are moved where the caller says;
// completions run on the completion queue (the main queue unless set).
class URLSessionManager {
public:
    using Destination
        = std::function<QString(const QString& temporaryLocation, const std::optional<HTTPURLResponse>& response)>;
    using DownloadCompletion = std::function<void(
        const std::optional<HTTPURLResponse>& response, const QString& filePath, const std::optional<Error>& error)>;

    explicit URLSessionManager(URLSessionConfiguration configuration);

    // The task is made suspended; resume it to send it.
    [[nodiscard]] std::shared_ptr<URLSessionTask> downloadTaskWithRequest(
        const URLRequest& request, Destination destination, DownloadCompletion completion);
    void setCompletionQueue(DispatchQueue* queue) { m_completionQueue = queue; }
    [[nodiscard]] const std::shared_ptr<URLSession>& session() const { return m_session; }

private:
    std::shared_ptr<URLSession> m_session;
    DispatchQueue* m_completionQueue = nullptr;
};

} // namespace sv
