#pragma once

#include <Networking/NetworkResponse.h>
#include <Platform/Http/URLSession.h>

#include <QHash>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>

// The one delegate of NetworkManager's sessions: collects each task's reply into its
// NetworkResponse, hands the header fields of every HTTP reply on, then calls the record's
// completion. Entries are keyed by task identifier, which is unique across both sessions.
class NetworkSessionDelegateManager : public sv::URLSessionDelegate {
public:
    using HeadersHandler = std::function<void(const QVariantMap& headers)>;

    static NetworkSessionDelegateManager& sharedManager();
    [[nodiscard]] static std::shared_ptr<NetworkSessionDelegateManager> sharedPointer();

    // Registers an empty record for the task unless it has one already.
    void addResponseForTask(const sv::URLSessionTask& task);
    void removeTask(const sv::URLSessionTask& task);
    [[nodiscard]] NetworkResponsePtr responseForTask(const sv::URLSessionTask& task) const;

    // Receives the header fields of every HTTP reply before the caller sees the reply. The
    // metadata files install it (they are built after this layer); runs on the delegate queue.
    void setHeadersHandler(HeadersHandler handler);

    void didReceiveData(sv::URLSession& session, sv::URLSessionTask& task, const QByteArray& data) override;
    void didFinishDownloadingToURL(sv::URLSession& session, sv::URLSessionTask& task, const QString& location) override;
    void didCompleteWithError(
        sv::URLSession& session, sv::URLSessionTask& task, const std::optional<sv::Error>& error) override;

private:
    NetworkResponsePtr takeResponse(const sv::URLSessionTask& task);

    mutable std::mutex m_mutex;
    QHash<quint64, NetworkResponsePtr> m_tasks;
    HeadersHandler m_headersHandler;
};
