#include <Platform/UI/SingleInstance.h>

#include <Platform/UI/OutsideRequest.h>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSingleInstance, "skyvane.ui.singleinstance")

namespace sv {

namespace {
// A client that has not sent its line by then is dropped.
constexpr int kClientTimeoutMilliseconds = 5000;
constexpr int kRetryMilliseconds = 50;
} // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent)
    , m_socketPath(socketPathForKey(key))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::socketPathForKey(const QString& key)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("skyvane-%1.socket").arg(QString::fromLatin1(digest)));
}

SingleInstance::Role SingleInstance::claim()
{
    if (m_role == Role::Primary)
        return m_role;
    m_lock = std::make_unique<QLockFile>(m_socketPath + QStringLiteral(".lock"));
    // Only a lock whose process has gone is stale, however old it is.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_role = m_lock->error() == QLockFile::LockFailedError ? Role::Secondary : Role::Failed;
        if (m_role == Role::Failed)
            qCWarning(lcSingleInstance) << "Cannot take the instance lock" << m_lock->fileName() << m_lock->error();
        m_lock.reset();
        return m_role;
    }
    // Holding the lock, any socket left at the path is a crashed run's.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcSingleInstance) << "Cannot listen on" << m_socketPath << m_server->errorString();
        delete m_server;
        m_server = nullptr;
        m_lock.reset();
        m_role = Role::Failed;
        return m_role;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::takeConnection);
    m_role = Role::Primary;
    return m_role;
}

bool SingleInstance::peerIsThisUser(const QLocalSocket& socket)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::getuid();
}

void SingleInstance::takeConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            qCWarning(lcSingleInstance) << "Refused a request from another user";
            socket->abort();
            continue;
        }
        QTimer::singleShot(kClientTimeoutMilliseconds, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > OutsideRequest::kMaximumMessageSize) {
            qCWarning(lcSingleInstance) << "Refused an oversized request";
            socket->abort();
        }
        return;
    }
    const QByteArray line = socket->readLine(OutsideRequest::kMaximumMessageSize + 2).trimmed();
    socket->disconnect(this);
    const bool handled = m_handler && m_handler(line);
    socket->write(handled ? "1\n" : "0\n");
    socket->flush();
    socket->disconnectFromServer();
}

std::optional<bool> SingleInstance::send(const QByteArray& message, int timeoutMilliseconds) const
{
    if (message.contains('\n') || message.size() > OutsideRequest::kMaximumMessageSize)
        return std::nullopt;
    const QDeadlineTimer deadline(timeoutMilliseconds);
    QLocalSocket socket;
    // The primary may still be starting: it holds the lock before it listens.
    while (true) {
        socket.connectToServer(m_socketPath);
        if (socket.waitForConnected(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(kRetryMilliseconds);
    }
    socket.write(message + '\n');
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            return std::nullopt;
    }
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
            return std::nullopt;
    }
    return socket.readLine().trimmed() == "1";
}

} // namespace sv
