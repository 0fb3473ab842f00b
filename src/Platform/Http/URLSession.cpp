#include <Platform/Http/URLSession.h>

#include <Platform/Http/URLCache.h>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>

namespace sv {

namespace {

std::atomic<quint64> g_nextTaskIdentifier { 1 };

QNetworkRequest::CacheLoadControl cacheLoadControl(URLRequest::CachePolicy policy)
{
    switch (policy) {
    case URLRequest::CachePolicy::ReloadIgnoringLocalCacheData:
        return QNetworkRequest::AlwaysNetwork;
    case URLRequest::CachePolicy::ReturnCacheDataElseLoad:
        return QNetworkRequest::PreferCache;
    case URLRequest::CachePolicy::UseProtocolCachePolicy:
        break;
    }
    // Qt's default serves a fresh cached reply and revalidates a stale one, as HTTP says.
    return QNetworkRequest::PreferNetwork;
}

std::optional<HTTPURLResponse> responseOf(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return HTTPURLResponse(reply->url(), status.toInt(), reply->rawHeaderPairs());
}

// HTTP error statuses are replies, not errors: only transport failures become errors here.
std::optional<Error> transportError(QNetworkReply* reply, bool cancelledByCaller)
{
    const auto code = reply->error();
    if (code == QNetworkReply::NoError)
        return std::nullopt;
    if (code == QNetworkReply::OperationCanceledError)
        return urlError(cancelledByCaller ? URLErrorCode::Cancelled : URLErrorCode::TimedOut);
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return std::nullopt;
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return urlError(URLErrorCode::CannotConnectToHost);
    case QNetworkReply::HostNotFoundError:
        return urlError(URLErrorCode::CannotFindHost);
    case QNetworkReply::TimeoutError:
        return urlError(URLErrorCode::TimedOut);
    case QNetworkReply::RemoteHostClosedError:
        return urlError(URLErrorCode::NetworkConnectionLost);
    case QNetworkReply::SslHandshakeFailedError:
        return urlError(URLErrorCode::SecureConnectionFailed, reply->errorString());
    case QNetworkReply::ProtocolUnknownError:
        return urlError(URLErrorCode::UnsupportedURL);
    default:
        return urlError(URLErrorCode::Unknown, reply->errorString());
    }
}

} // namespace

// State that only the session's thread touches.
struct URLSessionTask::Private {
    QPointer<QNetworkReply> reply;
    QByteArray body;
    bool completed = false;
};

URLSessionConfiguration URLSessionConfiguration::defaultSessionConfiguration()
{
    return URLSessionConfiguration {};
}

URLSessionConfiguration URLSessionConfiguration::backgroundSessionConfigurationWithIdentifier(const QString& identifier)
{
    URLSessionConfiguration configuration;
    configuration.identifier = identifier;
    configuration.background = true;
    return configuration;
}

URLSessionTask::URLSessionTask(Kind kind, URLRequest request, std::weak_ptr<URLSession> session)
    : m_identifier(g_nextTaskIdentifier.fetch_add(1))
    , m_kind(kind)
    , m_request(std::move(request))
    , m_session(std::move(session))
    , d(std::make_unique<Private>())
{
}

URLSessionTask::~URLSessionTask() = default;

std::optional<HTTPURLResponse> URLSessionTask::response() const
{
    std::lock_guard lock(m_mutex);
    return m_response;
}

void URLSessionTask::resume()
{
    State expected = State::Suspended;
    if (!m_state.compare_exchange_strong(expected, State::Running))
        return;
    if (auto session = m_session.lock())
        session->start(shared_from_this());
}

void URLSessionTask::cancel()
{
    State current = m_state.load();
    do {
        if (current == State::Canceling || current == State::Completed)
            return;
    } while (!m_state.compare_exchange_weak(current, State::Canceling));
    if (auto session = m_session.lock())
        session->cancel(shared_from_this());
}

void URLSessionDelegate::didReceiveData(URLSession&, URLSessionTask&, const QByteArray&) { }
void URLSessionDelegate::didFinishDownloadingToURL(URLSession&, URLSessionTask&, const QString&) { }
void URLSessionDelegate::didCompleteWithError(URLSession&, URLSessionTask&, const std::optional<Error>&) { }

std::shared_ptr<URLSession> URLSession::sessionWithConfiguration(
    URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate)
{
    return std::shared_ptr<URLSession>(new URLSession(std::move(configuration), std::move(delegate)));
}

URLSession::URLSession(URLSessionConfiguration configuration, std::shared_ptr<URLSessionDelegate> delegate)
    : m_configuration(std::move(configuration))
    , m_delegate(std::move(delegate))
{
    if (!m_configuration.urlCache)
        m_configuration.urlCache = URLCache::sharedURLCache();
    m_thread = new QThread;
    m_thread->setObjectName(
        m_configuration.identifier.isEmpty() ? QStringLiteral("URLSession") : m_configuration.identifier);
    m_context = new QObject;
    m_context->moveToThread(m_thread);
    // Runs on the session's thread as it ends, so the manager and its replies die on the thread
    // they live on, whether or not an event loop is left to run deferred deletions.
    QObject* context = m_context;
    QObject::connect(
        m_thread, &QThread::finished, m_thread, [context] { delete context; }, Qt::DirectConnection);
    m_thread->start();

    URLCache* cache = m_configuration.urlCache.get();
    runOnSessionThread([context, cache] {
        auto* manager = new QNetworkAccessManager(context);
        manager->setObjectName(QStringLiteral("manager"));
        manager->setCache(cache->createSessionAdapter());
    });
}

URLSession::~URLSession()
{
    m_thread->quit();
    if (QThread::currentThread() == m_thread) {
        // Released from one of our own callbacks: the thread cannot wait for itself.
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        return;
    }
    m_thread->wait();
    delete m_thread;
}

bool URLSession::isDelegateQueueCurrent() const
{
    return QThread::currentThread() == m_thread;
}

void URLSession::runOnSessionThread(std::function<void()> block)
{
    QMetaObject::invokeMethod(m_context, std::move(block), Qt::QueuedConnection);
}

std::shared_ptr<URLSessionTask> URLSession::makeTask(URLSessionTask::Kind kind, URLRequest request)
{
    if (request.timeoutInterval <= 0)
        request.timeoutInterval = m_configuration.timeoutIntervalForRequest;
    auto task = std::shared_ptr<URLSessionTask>(new URLSessionTask(kind, std::move(request), weak_from_this()));
    std::lock_guard lock(m_tasksMutex);
    m_liveTasks.push_back(task);
    return task;
}

URLRequest URLSession::requestWithDefaults(const QUrl& url) const
{
    URLRequest request(url);
    request.cachePolicy = m_configuration.requestCachePolicy;
    request.timeoutInterval = m_configuration.timeoutIntervalForRequest;
    return request;
}

std::shared_ptr<URLSessionTask> URLSession::dataTaskWithURL(const QUrl& url)
{
    return makeTask(URLSessionTask::Kind::Data, requestWithDefaults(url));
}

std::shared_ptr<URLSessionTask> URLSession::dataTaskWithRequest(
    const URLRequest& request, URLSessionTask::DataCompletion completion)
{
    auto task = makeTask(URLSessionTask::Kind::Data, request);
    task->m_dataCompletion = std::move(completion);
    return task;
}

std::shared_ptr<URLSessionTask> URLSession::downloadTaskWithURL(const QUrl& url)
{
    return makeTask(URLSessionTask::Kind::Download, requestWithDefaults(url));
}

std::shared_ptr<URLSessionTask> URLSession::downloadTaskWithRequest(
    const URLRequest& request, URLSessionTask::DownloadCompletion completion)
{
    auto task = makeTask(URLSessionTask::Kind::Download, request);
    task->m_downloadCompletion = std::move(completion);
    return task;
}

void URLSession::invalidateAndCancel()
{
    std::vector<std::shared_ptr<URLSessionTask>> tasks;
    {
        std::lock_guard lock(m_tasksMutex);
        tasks = m_liveTasks;
    }
    for (const auto& task : tasks)
        task->cancel();
}

void URLSession::start(const std::shared_ptr<URLSessionTask>& task)
{
    std::weak_ptr<URLSession> weakSelf = weak_from_this();
    QObject* context = m_context;
    runOnSessionThread([weakSelf, task, context] {
        auto self = weakSelf.lock();
        if (!self || task->d->completed)
            return;
        if (task->state() == URLSessionTask::State::Canceling) {
            self->complete(task, {}, urlError(URLErrorCode::Cancelled));
            return;
        }
        auto* manager = context->findChild<QNetworkAccessManager*>(QStringLiteral("manager"));
        const URLRequest& request = task->originalRequest();
        QNetworkRequest networkRequest(request.url);
        for (const auto& [name, value] : request.headers)
            networkRequest.setRawHeader(name, value);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cacheLoadControl(request.cachePolicy));
        networkRequest.setTransferTimeout(int(request.timeoutInterval * 1000));
        QNetworkReply* reply = request.httpBody.isEmpty() && request.httpMethod == "GET"
            ? manager->get(networkRequest)
            : manager->sendCustomRequest(networkRequest, request.httpMethod, request.httpBody);
        task->d->reply = reply;

        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [task, reply] {
            if (auto response = responseOf(reply)) {
                std::lock_guard lock(task->m_mutex);
                task->m_response = std::move(response);
            }
        });
        // Only a task that streams to the delegate reads as data arrives; the others read the
        // whole body when the reply finishes. Reading early while Qt is still writing the reply
        // into the cache makes an error reply (a 500 over a cached 200) sometimes never finish.
        if (task->kind() == URLSessionTask::Kind::Data && !task->m_dataCompletion) {
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [weakSelf, task, reply] {
                const QByteArray chunk = reply->isOpen() ? reply->readAll() : QByteArray();
                auto self = weakSelf.lock();
                if (!self || chunk.isEmpty() || task->d->completed)
                    return;
                if (self->m_delegate)
                    self->m_delegate->didReceiveData(*self, *task, chunk);
            });
        }
        QObject::connect(reply, &QNetworkReply::finished, reply, [weakSelf, task, reply] {
            reply->deleteLater();
            auto self = weakSelf.lock();
            if (!self || task->d->completed)
                return;
            const QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
            if (auto response = responseOf(reply)) {
                std::lock_guard lock(task->m_mutex);
                task->m_response = std::move(response);
            }
            if (!rest.isEmpty()) {
                if (task->kind() == URLSessionTask::Kind::Data && !task->m_dataCompletion) {
                    if (self->m_delegate)
                        self->m_delegate->didReceiveData(*self, *task, rest);
                } else {
                    task->d->body.append(rest);
                }
            }
            const bool cancelled = task->state() == URLSessionTask::State::Canceling;
            std::optional<Error> error = transportError(reply, cancelled);
            // Qt answers a 5xx reply with the cached copy of the address (its body run after the
            // error's). A request that must not be served from the cache only ever gets one that
            // way: the server failed, and the caller must hear so rather than the old reply.
            if (!error && task->originalRequest().cachePolicy == URLRequest::CachePolicy::ReloadIgnoringLocalCacheData
                && reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool()) {
                error = urlError(URLErrorCode::BadServerResponse, QStringLiteral("The server failed to answer"));
                task->d->body.clear();
            }
            self->complete(task, task->d->body, error);
        });
    });
}

void URLSession::cancel(const std::shared_ptr<URLSessionTask>& task)
{
    std::weak_ptr<URLSession> weakSelf = weak_from_this();
    runOnSessionThread([weakSelf, task] {
        auto self = weakSelf.lock();
        if (!self || task->d->completed)
            return;
        if (task->d->reply)
            task->d->reply->abort(); // finishes the reply, which completes the task
        else
            self->complete(task, {}, urlError(URLErrorCode::Cancelled));
    });
}

void URLSession::complete(
    const std::shared_ptr<URLSessionTask>& task, QByteArray body, const std::optional<Error>& error)
{
    if (task->d->completed)
        return;
    task->d->completed = true;
    task->m_state.store(URLSessionTask::State::Completed);
    task->d->body.clear();
    const auto response = task->response();

    if (task->kind() == URLSessionTask::Kind::Download) {
        QString location;
        std::optional<Error> outcome = error;
        if (!outcome) {
            QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("skyvane-download-XXXXXX")));
            file.setAutoRemove(false);
            if (file.open() && file.write(body) == body.size())
                location = file.fileName();
            else
                outcome = urlError(URLErrorCode::CannotCreateFile, file.errorString());
        }
        if (task->m_downloadCompletion) {
            task->m_downloadCompletion(location, response, outcome);
        } else if (m_delegate) {
            if (!location.isEmpty())
                m_delegate->didFinishDownloadingToURL(*this, *task, location);
            m_delegate->didCompleteWithError(*this, *task, outcome);
        }
        if (!location.isEmpty())
            QFile::remove(location);
    } else if (task->m_dataCompletion) {
        task->m_dataCompletion(body, response, error);
    } else if (m_delegate) {
        m_delegate->didCompleteWithError(*this, *task, error);
    }
    task->m_dataCompletion = nullptr;
    task->m_downloadCompletion = nullptr;

    std::lock_guard lock(m_tasksMutex);
    std::erase(m_liveTasks, task);
}

} // namespace sv
