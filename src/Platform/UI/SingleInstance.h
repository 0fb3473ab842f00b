#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace sv {

// One running application per user and data folder. The first process to claim the instance
// holds a lock file and listens on a local socket in the user's runtime folder; a later one
// finds the lock taken, sends its request (one line, at most OutsideRequest's size) to the
// first and exits with its answer. The listener takes connections only from processes of the
// same user (the socket's peer credentials), reads one bounded line and answers "1" or "0".
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { Primary, Secondary, Failed };
    // Returns whether the message was handled.
    using Handler = std::function<bool(const QByteArray& message)>;

    // `key` tells instances apart (the folder of the user's settings).
    explicit SingleInstance(const QString& key, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock and listens (Primary), or finds another process holding it (Secondary).
    // Failed when neither works; the caller then runs on its own.
    Role claim();
    [[nodiscard]] Role role() const { return m_role; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // Secondary only: the primary's answer, or nothing when it could not be reached in time.
    [[nodiscard]] std::optional<bool> send(const QByteArray& message, int timeoutMilliseconds = 5000) const;

    [[nodiscard]] QString socketPath() const { return m_socketPath; }
    [[nodiscard]] static QString socketPathForKey(const QString& key);

private:
    void takeConnection();
    void readRequest(QLocalSocket* socket);
    [[nodiscard]] static bool peerIsThisUser(const QLocalSocket& socket);

    QString m_socketPath;
    Role m_role = Role::Failed;
    Handler m_handler;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace sv
