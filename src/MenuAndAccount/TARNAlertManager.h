#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TARNAlert;
class TARNCoreDataManager;

namespace sv {
class AlertController;
class HTTPRequestOperationManager;
class MultipartFormData;
class UserDefaults;
} // namespace sv

// Keeps the user's flight alerts in step with the alert server, which knows this device only by
// its push token: registers the token, uploads every stored alert and merges the server's answer
// into the store, deletes, and asks for one-shot alerts. A desktop cannot be reached by a push,
// so the manager also asks the server for the notifications due to this device and hands each
// on as an opened remote notification. Used on the GUI thread.
class TARNAlertManager : public QObject {
    Q_OBJECT
public:
    // Posted (no object) after every merge that reached the store.
    static constexpr const char* kAlertsSyncNotification = "com.tarnwick.skyvane.alerts.sync";
    static constexpr const char* kDeviceTokenKey = "svDeviceToken";
    // The largest id of the notifications handed on: the poll asks for what came after it, and
    // nothing at or below it is handed on again, whatever the server answers.
    static constexpr const char* kLastNotificationIDKey = "svLastNotificationID";
    static constexpr int kDefaultNotificationPollMilliseconds = 30000;

    using RemoteNotificationHandler = std::function<void(const QVariantMap& payload)>;
    using AlertPresenter = std::function<void(sv::AlertController* alert)>;

    static TARNAlertManager& sharedInstance();

    // `store` null: the store could not be opened (no alerts, nothing merged).
    TARNAlertManager(sv::UserDefaults& defaults, TARNCoreDataManager* store, QObject* parent = nullptr);
    ~TARNAlertManager() override;

    // The token as text: lower-case hexadecimal, two digits a byte, no separators.
    [[nodiscard]] static QString tokenText(const QByteArray& token);

    // Reports a changed token, stores it and registers the device (every time).
    void registerDeviceWithServer(const QByteArray& token);
    void changeDeviceTokenOldToken(const QString& newToken, const QString& oldToken);
    // Uploads every stored alert and merges the answer. Nothing is sent without a token.
    void syncAlerts();
    // Deletes the alert on the server: by its server id, or by its uuid when it was never
    // synchronised. The caller deletes the local object itself.
    void deleteAlertWithID(qint64 alertID, const QString& alertuuid);
    // Asks for a one-shot alert on a flight number and tells the user how it went.
    void createOneShotAlert(const QString& flightNumber);
    // Merges the server's list of alerts into the store; true when it was saved (and announced).
    bool updateCoreDataStore(const QVariantList& replyObjects);
    // Every stored alert of the main context; nothing when the store cannot be read.
    [[nodiscard]] std::optional<std::vector<std::shared_ptr<TARNAlert>>> alerts() const;

    [[nodiscard]] QString storedDeviceToken() const { return m_storedDeviceToken; }
    void setStoredDeviceToken(const QString& token) { m_storedDeviceToken = token; }

    // The desktop's push token: the stored one, or 32 new random bytes the first time.
    [[nodiscard]] QByteArray desktopDeviceToken() const;

    // Where the notifications due to this device go (the application's opened-notification path).
    void setRemoteNotificationHandler(RemoteNotificationHandler handler) { m_notificationHandler = std::move(handler); }
    // Asks the server for due notifications now.
    void pollDueNotifications();
    [[nodiscard]] qint64 lastNotificationID() const;
    // The poll runs only while a token is known and there is an alert that could fire.
    void setNotificationPollInterval(int milliseconds);
    [[nodiscard]] bool isPollingForNotifications() const { return m_pollTimer.isActive(); }
    // Whether a poll is under way (its answer not yet handled).
    [[nodiscard]] bool isPollInFlight() const { return m_pollInFlight; }
    // Starts or stops the poll after the alerts changed.
    void updateNotificationPolling();

    // Shows the one-shot outcome; by default over whatever the window shows on top.
    void setAlertPresenter(AlertPresenter presenter) { m_alertPresenter = std::move(presenter); }

    // For tests: the request manager's replies arrive on the main queue.
    [[nodiscard]] sv::HTTPRequestOperationManager& requestManager() const { return *m_requestManager; }

private:
    using Fields = std::vector<std::pair<QString, QString>>;
    using ReplyHandler = std::function<void(const QVariant& reply)>;
    using FailureHandler = std::function<void()>;

    void post(const QString& path, const Fields& fields, ReplyHandler success, FailureHandler failure = {});
    void mergeAlertsOfReply(const QVariant& reply);
    [[nodiscard]] std::optional<QString> uploadText() const;
    void showOneShotOutcome(bool succeeded);
    void handleDueNotifications(const QVariant& reply);

    sv::UserDefaults& m_defaults;
    TARNCoreDataManager* m_store = nullptr;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_requestManager;
    QString m_storedDeviceToken;
    RemoteNotificationHandler m_notificationHandler;
    AlertPresenter m_alertPresenter;
    QTimer m_pollTimer;
    bool m_pollInFlight = false;
    bool m_oneShotPending = false;
};
