#pragma once

#include <Networking/NetworkOperation.h>
#include <Networking/NetworkResponse.h>
#include <Platform/Http/URLSession.h>

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace sv {
class OperationQueue;
}

// The newer request stack: plain GETs on a default and a background URL session, each request
// wrapped in a NetworkOperation on an operation queue so that callers can cancel one or all.
// Completions run on the delegate queue of the session that ran the task (or at once, on the
// calling thread, for a URL that cannot be made); callers move to the main queue themselves.
class NetworkManager {
public:
    using Completion = NetworkResponse::Callback;

    static NetworkManager& sharedManager();

    // GET of `url` with the parameters as its query. Returns the operation, or null when the
    // URL cannot be made: the completion has then already run with an empty record.
    std::shared_ptr<NetworkOperation> performFetch(const QString& url, const std::optional<QVariantMap>& parameters,
        std::shared_ptr<sv::URLSession> session, sv::OperationQueue* queue, Completion completion);
    // As performFetch, as a download task of the background session on the background queue.
    void performBackgroundDownload(const QString& url, const QVariantMap& parameters, Completion completion);

    // Pairs of percent-encoded key, "=" and value joined by "&"; see sv::queryString.
    [[nodiscard]] static QString queryString(const QVariantMap& parameters);

    [[nodiscard]] const sv::URLSessionConfiguration& defaultSessionConfig() const { return m_defaultSessionConfig; }
    [[nodiscard]] const sv::URLSessionConfiguration& backgroundSessionConfig() const
    {
        return m_backgroundSessionConfig;
    }
    [[nodiscard]] const std::shared_ptr<sv::URLSession>& defaultSession() const { return m_defaultSession; }
    [[nodiscard]] const std::shared_ptr<sv::URLSession>& backgroundSession() const { return m_backgroundSession; }
    [[nodiscard]] sv::OperationQueue& defaultQueue() const { return *m_defaultQueue; }
    [[nodiscard]] sv::OperationQueue& backgroundQueue() const { return *m_backgroundQueue; }

private:
    NetworkManager();
    [[nodiscard]] static std::optional<QString> requestURL(
        const QString& url, const std::optional<QVariantMap>& parameters);

    sv::URLSessionConfiguration m_defaultSessionConfig;
    sv::URLSessionConfiguration m_backgroundSessionConfig;
    std::unique_ptr<sv::OperationQueue> m_defaultQueue;
    std::unique_ptr<sv::OperationQueue> m_backgroundQueue;
    std::shared_ptr<sv::URLSession> m_defaultSession;
    std::shared_ptr<sv::URLSession> m_backgroundSession;
};
