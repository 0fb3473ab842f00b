#pragma once

// A desktop notification service for tests: "org.freedesktop.Notifications" on the private
// session bus, served from a thread of its own (the application calls Notify blocking), which
// records what it was asked to show and lets the test click a notification (ActionInvoked).

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <QVariantMap>

#include <memory>

class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        uint id;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    explicit NotificationService(const QString& connectionName)
        : m_connectionName(connectionName)
    {
    }

    QList<Shown> shown() const
    {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public slots:
    uint Notify(const QString& application, uint replaces, const QString& icon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(application);
        Q_UNUSED(replaces);
        Q_UNUSED(icon);
        Q_UNUSED(timeout);
        QMutexLocker lock(&m_mutex);
        const uint id = ++m_next;
        m_shown.append(Shown { id, summary, body, actions, hints });
        return id;
    }
    QStringList GetCapabilities() const { return { QStringLiteral("actions"), QStringLiteral("body") }; }

private:
    QString m_connectionName;
    mutable QMutex m_mutex;
    QList<Shown> m_shown;
    uint m_next = 100;
};

class TestNotificationServer {
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

    TestNotificationServer()
        : m_connection(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("test-notification-service")))
    {
        m_thread.start();
        m_service = std::make_unique<NotificationService>(m_connection.name());
        m_service->moveToThread(&m_thread);
    }

    ~TestNotificationServer()
    {
        m_connection.unregisterObject(QString::fromLatin1(kPath));
        m_connection.interface()->unregisterService(QString::fromLatin1(kService));
        QDBusConnection::disconnectFromBus(m_connection.name());
        m_thread.quit();
        m_thread.wait();
    }

    // Takes the name, waiting while another test of the same bus holds it.
    bool start()
    {
        if (!m_connection.isConnected()
            || !m_connection.registerObject(
                QString::fromLatin1(kPath), m_service.get(), QDBusConnection::ExportAllSlots))
            return false;
        m_connection.interface()->registerService(QString::fromLatin1(kService), QDBusConnectionInterface::QueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        return QTest::qWaitFor(
            [&] { return bus->serviceOwner(QString::fromLatin1(kService)).value() == m_connection.baseService(); },
            60000);
    }

    [[nodiscard]] QList<NotificationService::Shown> shown() const { return m_service->shown(); }

    // The user clicks the notification (its default action).
    void click(uint id, const QString& action = QStringLiteral("default")) { emitFrom(m_connection, id, action); }

    // The same signal from whoever `connection` is.
    static void emitFrom(QDBusConnection connection, uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QString::fromLatin1(kPath), QString::fromLatin1(kService), QStringLiteral("ActionInvoked"));
        signal << id << action;
        connection.send(signal);
    }

private:
    QDBusConnection m_connection;
    QThread m_thread;
    std::unique_ptr<NotificationService> m_service;
};
