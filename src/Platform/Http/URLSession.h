#pragma once

#include <Platform/Http/HTTPURLResponse.h>
#include <Platform/Http/HttpError.h>
#include <Platform/Http/URLRequest.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class QObject;

namespace sv {

class URLCache;
class URLSession;

// How a session behaves. On this platform a background session is a second ordinary session
// that carries its identifier; there is no system daemon to finish its downloads.
struct URLSessionConfiguration {
    [[nodiscard]] static URLSessionConfiguration defaultSessionConfiguration();
    [[nodiscard]] static URLSessionConfiguration backgroundSessionConfigurationWithIdentifier(
        const QString& identifier);

    QString identifier;
    bool background = false;
    double timeoutIntervalForRequest = 60.0;
    URLRequest::CachePolicy requestCachePolicy = URLRequest::CachePolicy::UseProtocolCachePolicy;
    std::shared_ptr<URLCache> urlCache; // the shared cache when left empty
};

// One request of a session: a data task collects the body, a download task writes it to a
// file. Tasks are made suspended; resume() sends them.
class URLSessionTask : public std::enable_shared_from_this<URLSessionTask> {
public:
    enum class Kind { Data, Download };
    enum class State { Suspended, Running, Canceling, Completed };
    using DataCompletion = std::function<void(
        const QByteArray& data, const std::optional<HTTPURLResponse>&, const std::optional<Error>&)>;
    using DownloadCompletion = std::function<void(
        const QString& location, const std::optional<HTTPURLResponse>&, const std::optional<Error>&)>;

    ~URLSessionTask();

    // Unique across every session of the process, so that one table can hold tasks of both.
    [[nodiscard]] quint64 taskIdentifier() const { return m_identifier; }
    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const URLRequest& originalRequest() const { return m_request; }
    [[nodiscard]] State state() const { return m_state.load(); }
    // The reply's status and headers, once they have arrived.
    [[nodiscard]] std::optional<HTTPURLResponse> response() const;
    [[nodiscard]] std::shared_ptr<URLSession> session() const { return m_session.lock(); }

    void resume();
    // Ends the task with a cancellation error; a task that has not been resumed still reports
    // its completion, once.
    void cancel();

private:
    friend class URLSession;
    struct Private;
    URLSessionTask(Kind kind, URLRequest request, std::weak_ptr<URLSession> session);

    const quint64 m_identifier;
    const Kind m_kind;
    const URLRequest m_request;
    const std::weak_ptr<URLSession> m_session;
    std::atomic<State> m_state { State::Suspended };
    mutable std::mutex m_mutex;
    std::optional<HTTPURLResponse> m_response;
    DataCompletion m_dataCompletion;
    DownloadCompletion m_downloadCompletion;
    std::unique_ptr<Private> d;
};

// Receives the events of a session's tasks, all on the session's own thread, one at a time.
// Tasks made with a completion handler report to it instead.
class URLSessionDelegate {
public:
    virtual ~URLSessionDelegate() = default;
    virtual void didReceiveData(URLSession& session, URLSessionTask& task, const QByteArray& data);
    // The file is removed when this returns.
    virtual void didFinishDownloadingToURL(URLSession& session, URLSessionTask& task, const QString& location);
    virtual void didCompleteWithError(URLSession& session, URLSessionTask& task, const std::optional<Error>& error);
};

// A set of tasks over one QNetworkAccessManager living on the session's own thread. That thread
// is the session's serial delegate queue: every delegate call and completion handler of its
// tasks runs there, in order.
class URLSession : public std::enable_shared_from_this<URLSession> {
public:
    [[nodiscard]] static std::shared_ptr<URLSession> sessionWithConfiguration(
        URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate = {});
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    [[nodiscard]] const URLSessionConfiguration& configuration() const { return m_configuration; }
    [[nodiscard]] URLSessionDelegate* delegate() const { return m_delegate.get(); }
    // True on the session's delegate thread.
    [[nodiscard]] bool isDelegateQueueCurrent() const;

    [[nodiscard]] std::shared_ptr<URLSessionTask> dataTaskWithURL(const QUrl& url);
    [[nodiscard]] std::shared_ptr<URLSessionTask> dataTaskWithRequest(
        const URLRequest& request, URLSessionTask::DataCompletion completion = {});
    [[nodiscard]] std::shared_ptr<URLSessionTask> downloadTaskWithURL(const QUrl& url);
    [[nodiscard]] std::shared_ptr<URLSessionTask> downloadTaskWithRequest(
        const URLRequest& request, URLSessionTask::DownloadCompletion completion = {});

    // Cancels every task that has not completed.
    void invalidateAndCancel();

private:
    friend class URLSessionTask;
    URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate);
    [[nodiscard]] URLRequest requestWithDefaults(const QUrl& url) const;
    std::shared_ptr<URLSessionTask> makeTask(URLSessionTask::Kind kind, URLRequest request);
    void start(const std::shared_ptr<URLSessionTask>& task);
    void cancel(const std::shared_ptr<URLSessionTask>& task);
    void complete(const std::shared_ptr<URLSessionTask>& task, QByteArray body, const std::optional<Error>& error);
    void runOnSessionThread(std::function<void()> block);

    URLSessionConfiguration m_configuration;
    std::shared_ptr<URLSessionDelegate> m_delegate;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr; // lives on m_thread; parent of the network access manager
    std::mutex m_tasksMutex;
    std::vector<std::shared_ptr<URLSessionTask>> m_liveTasks;
};

} // namespace sv
