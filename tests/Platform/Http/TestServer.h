#pragma once

// A real HTTP server on 127.0.0.1 for network tests: every request is answered by the handler
// set for its path (404 otherwise) and recorded.

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <functional>
#include <vector>

struct TestReply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", "application/json" } };
};

struct TestRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QString rawQuery;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

class TestServer {
public:
    using Handler = std::function<TestReply(const QHttpServerRequest&)>;

    TestServer()
    {
        m_server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QString path = request.url().path();
            {
                QMutexLocker lock(&m_mutex);
                m_requests.push_back(TestRequest { methodName(request.method()), path, request.query(),
                    request.url().query(QUrl::FullyEncoded), request.headers(), request.body() });
            }
            const auto handler = m_handlers.value(path);
            const TestReply reply = handler ? handler(request) : TestReply { 404, "{}" };
            QByteArray contentType = "application/octet-stream";
            for (const auto& [name, value] : reply.headers) {
                if (name.compare("Content-Type", Qt::CaseInsensitive) == 0)
                    contentType = value;
            }
            QHttpServerResponse response(contentType, reply.body, QHttpServerResponder::StatusCode(reply.status));
            for (const auto& [name, value] : reply.headers) {
                if (name.compare("Content-Type", Qt::CaseInsensitive) != 0)
                    response.addHeader(name, value);
            }
            response.write(std::move(responder));
        });
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
    }

    void on(const QString& path, Handler handler) { m_handlers.insert(path, std::move(handler)); }
    void on(const QString& path, const TestReply& reply)
    {
        m_handlers.insert(path, [reply](const QHttpServerRequest&) { return reply; });
    }

    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    [[nodiscard]] QString url(const QString& pathAndQuery) const { return base() + pathAndQuery; }

    [[nodiscard]] std::vector<TestRequest> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }
    [[nodiscard]] int hits(const QString& path) const
    {
        QMutexLocker lock(&m_mutex);
        return int(
            std::count_if(m_requests.begin(), m_requests.end(), [&](const TestRequest& r) { return r.path == path; }));
    }

private:
    static QByteArray methodName(QHttpServerRequest::Method method)
    {
        switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        default:
            return "OTHER";
        }
    }

    QHttpServer m_server;
    quint16 m_port = 0;
    QHash<QString, Handler> m_handlers;
    mutable QMutex m_mutex;
    std::vector<TestRequest> m_requests;
};

// Accepts connections and never answers: requests to it stay in flight until cancelled.
class SilentServer {
public:
    SilentServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                m_sockets.push_back(socket);
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    [[nodiscard]] QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    [[nodiscard]] int connections() const { return int(m_sockets.size()); }

private:
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_sockets;
};
