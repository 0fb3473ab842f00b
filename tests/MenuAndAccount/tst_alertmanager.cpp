// The alert manager against an alert server on 127.0.0.1: device registration, the upload and
// merge of alerts, deletion, one-shot alerts and the notifications a push would have brought.

#include "MenuTestSupport.h"
#include "WaitFor.h"

#include <Application/TARNAlert.h>
#include <Application/TARNCoreDataManager.h>
#include <MenuAndAccount/TARNAlertManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/UI/AlertController.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

const QString kRegister = QStringLiteral("/APNS/apns_new_device.php");
const QString kChange = QStringLiteral("/APNS/apns_change_device.php");
// Serves both upload and deletion; the alertMode field tells them apart, 0 for an upload and 1 for
// a deletion.
const QString kSync = QStringLiteral("/APNS/sync_user_alerts.php");
const QString kOneShot = QStringLiteral("/APNS/create_oneshot_alert.php");
const QString kDue = QStringLiteral("/APNS/due_notifications.php");
// Two hex digits repeated 32 times make the 64-character text of a 32-byte token; tests turn it
// back into bytes with fromHex before registering it.
const QString kToken = QStringLiteral("0f").repeated(32);

QByteArray json(const QVariant& value)
{
    return QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact);
}

// Builds one alert as the server would send it. The bounds mix a double, a text and an integer on
// purpose of coverage: "50.25" has to arrive in the store as the number 50.25. An invalid id or a
// null uuid leaves its key out altogether, while a QVariant holding nullptr is valid and so sends
// the key with a JSON null.
QVariantMap entry(QVariant id, const QString& uuid, const QString& value, qint64 type = 5)
{
    QVariantMap map { { "alertvalue", value }, { "alerttype", type }, { "maxlat", 51.5 }, { "minlat", "50.25" },
        { "maxlon", 1 }, { "minlon", -1.5 } };
    if (id.isValid())
        map.insert("alertid", id);
    if (!uuid.isNull())
        map.insert("alertUUID", uuid);
    return map;
}

// Records the log, to show that no token ever reaches it.
QStringList* g_log = nullptr;
// Qt takes a plain function pointer as message handler, which can't capture the test object, so
// the list to fill is reached through g_log. While installed, it keeps messages in that list and
// prints nothing.
void recordLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (g_log)
        g_log->append(message);
}

} // namespace

// Every test runs between init and cleanup with its own temporary directory, defaults file, store,
// server and manager, so nothing stored by one test is seen by the next. Tests set the server's
// replies, call the manager, wait for a notification or a hit count, and then compare the fields
// sent and the alerts stored.
class TestAlertManager : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    // The manager is built on this object and on m_store, so both have to outlive it.
    std::unique_ptr<sv::UserDefaults> m_defaults;
    std::unique_ptr<TARNCoreDataManager> m_store;
    std::unique_ptr<TARNAlertManager> m_manager;
    std::unique_ptr<TestServer> m_server;
    // Counts the sync notifications of the current test. Tests wait on it as the sign that a reply
    // has been merged, not merely received.
    int m_syncNotifications = 0;
    sv::NotificationObserver m_observer;
    QStringList m_log;

    sv::ManagedObjectContext& context() { return *m_store->managedObjectContext(); }

    // Resets the context before fetching, so that tests compare what was saved and not objects
    // still in memory. Changes a test wants to see must therefore be saved first. The result is
    // ordered by alertuuid, which for generated identifiers says nothing about the order of
    // insertion.
    std::vector<std::shared_ptr<TARNAlert>> storedAlerts()
    {
        context().reset();
        return context().fetch<TARNAlert>({ {}, {}, { { "alertuuid", true } } });
    }

    // Inserts an alert without saving it; callers save once they have finished setting it up.
    // Leaving out alertID gives an alert the server has never numbered, and leaving out the name
    // uses the value as name.
    std::shared_ptr<TARNAlert> addLocalAlert(const QString& value, QVariant alertID = {}, const QString& name = {})
    {
        auto alert = context().insertNewObject<TARNAlert>();
        alert->setAlertValue(value);
        alert->setAlertName(name.isEmpty() ? value : name);
        alert->setAlertType(5);
        if (alertID.isValid())
            alert->setAlertID(alertID);
        alert->setAlertMaxLat(180.0);
        alert->setAlertMinLat(-180.0);
        alert->setAlertMaxLon(180.0);
        alert->setAlertMinLon(-180.0);
        return alert;
    }

    // Sets the JSON answer for a path. Setting it again replaces the earlier answer, which tests
    // with several rounds of sync or polling rely on.
    void reply(const QString& path, const QVariant& body, int status = 200)
    {
        m_server->on(path, TestReply { status, json(body) });
    }

    // Gives the form fields of the latest request to a path, or none if there was no request, so
    // that a missing request shows up as a failed comparison and not as an access to an empty
    // list.
    FormFields lastFields(const QString& path)
    {
        const auto sent = requestsTo(*m_server, path);
        return sent.empty() ? FormFields() : multipartFields(sent.back());
    }

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        // The root is redirected before any object below is created, so that paths they derive
        // from it fall in the temporary directory.
        sv::ApplicationPaths::setRootForTesting(m_root->path());
        m_defaults = std::make_unique<sv::UserDefaults>(m_root->filePath("defaults.json"));
        m_store = std::make_unique<TARNCoreDataManager>(m_root->filePath("Documents"));
        m_server = std::make_unique<TestServer>();
        // The result is false when the address was accepted, hence the negation; saveContext is
        // checked the same way throughout.
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QLatin1Char('/')));
        m_manager = std::make_unique<TARNAlertManager>(*m_defaults, m_store.get());
        m_syncNotifications = 0;
        m_observer
            = sv::NotificationCenter::defaultCenter().addObserverForName(TARNAlertManager::kAlertsSyncNotification,
                nullptr, nullptr, [this](const sv::Notification&) { ++m_syncNotifications; });
        // Registration and token change succeed by default, so tests that only need a registered
        // token don't have to set these up.
        reply(kRegister, QVariantMap { { "success", 1 } });
        reply(kChange, QVariantMap { { "success", 1 } });
        m_log.clear();
        g_log = &m_log;
        qInstallMessageHandler(recordLog);
    }

    void cleanup()
    {
        // Recording ends before the log is examined. Passing nullptr puts Qt's default handler
        // back, and clearing g_log leaves no pointer into the log behind.
        qInstallMessageHandler(nullptr);
        g_log = nullptr;
        QVERIFY2(!m_log.join('\n').contains(kToken), "a device token reached the log");
        // The observer goes first so that nothing is counted during teardown, then the manager
        // before the store it points to.
        m_observer.reset();
        m_manager.reset();
        m_store.reset();
        m_server.reset();
    }

    void aTokenOf32BytesIsSixtyFourLowerCaseHexDigits()
    {
        QByteArray token;
        // The bytes run from 0xA0 to 0xBF, all with the top bit set. Where char is signed they are
        // negative, so a conversion that widened the sign would give more than two digits a byte
        // and break the length of 64.
        for (int i = 0; i < 32; ++i)
            token.append(char(0xA0 + i));
        const QString text = TARNAlertManager::tokenText(token);
        QCOMPARE(text.size(), 64);
        QVERIFY(QRegularExpression("^[0-9a-f]{64}$").match(text).hasMatch());
        QVERIFY(text.startsWith("a0a1a2"));
    }

    void theFirstTokenIsStoredAndRegisteredWithoutAChange()
    {
        m_manager->registerDeviceWithServer(QByteArray::fromHex(kToken.toLatin1()));
        QTRY_COMPARE(m_server->hits(kRegister), 1);
        // With no token stored before, there is no old one to report, so only the registration
        // goes out.
        QCOMPARE(m_server->hits(kChange), 0);
        QCOMPARE(m_manager->storedDeviceToken(), kToken);
        // Written through to the file at once.
        QCOMPARE(sv::UserDefaults(m_root->filePath("defaults.json")).stringForKey("svDeviceToken"), kToken);
        const FormFields fields = lastFields(kRegister);
        QCOMPARE(
            fieldNames(fields), QStringList({ "cmd", "token", "name", "appversion", "deviceversion", "debugDevice" }));
        QCOMPARE(fieldValue(fields, "cmd"), QStringLiteral("reg"));
        QCOMPARE(fieldValue(fields, "token"), kToken);
        QCOMPARE(fieldValue(fields, "debugDevice"), QStringLiteral("0"));
        // The device name depends on the machine, so it is only required not to be empty.
        QVERIFY(!fieldValue(fields, "name").isEmpty());
    }

    void theSameTokenAgainIsOnlyRegisteredAgain()
    {
        m_manager->registerDeviceWithServer(QByteArray::fromHex(kToken.toLatin1()));
        // The first call has already stored the token, so the second finds it unchanged and skips
        // the change request.
        m_manager->registerDeviceWithServer(QByteArray::fromHex(kToken.toLatin1()));
        QTRY_COMPARE(m_server->hits(kRegister), 2);
        QCOMPARE(m_server->hits(kChange), 0);
    }

    void aNewTokenIsReportedAsAChangeThenRegistered()
    {
        m_manager->registerDeviceWithServer(QByteArray::fromHex(kToken.toLatin1()));
        const QString newer = QStringLiteral("1e").repeated(32);
        m_manager->registerDeviceWithServer(QByteArray::fromHex(newer.toLatin1()));
        // The change goes out before the second registration, but the two travel side by side and
        // either may reach the server first.
        QTRY_COMPARE_WITH_TIMEOUT(m_server->hits(kRegister), 2, waitfor::kTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->hits(kChange), 1, waitfor::kTimeout);
        const FormFields change = lastFields(kChange);
        QCOMPARE(fieldNames(change), QStringList({ "cmd", "oldtoken", "newtoken", "name" }));
        QCOMPARE(fieldValue(change, "oldtoken"), kToken);
        QCOMPARE(fieldValue(change, "newtoken"), newer);
        QCOMPARE(m_manager->storedDeviceToken(), newer);
        QCOMPARE(fieldValue(lastFields(kRegister), "token"), newer);
    }

    void aDesktopTokenIsThirtyTwoRandomBytesKeptOnceRegistered()
    {
        const QByteArray first = m_manager->desktopDeviceToken();
        QCOMPARE(first.size(), 32);
        // Until a token is registered, each call draws new random bytes; two equal draws of 32
        // bytes are not a practical concern.
        QVERIFY(m_manager->desktopDeviceToken() != first);
        m_manager->registerDeviceWithServer(first);
        // Compared without waiting for the server: registering stores the token at once, whatever
        // the reply turns out to be.
        QCOMPARE(m_manager->desktopDeviceToken(), first);
        // A second manager on the same defaults stands for a restart, and shows that the token
        // comes from the defaults and not from a member of the first.
        TARNAlertManager restarted(*m_defaults, m_store.get());
        QCOMPARE(restarted.desktopDeviceToken(), first);
    }

    void withoutATokenNothingIsSentAndNothingMerged()
    {
        addLocalAlert("BAW1");
        QVERIFY(!m_store->saveContext());
        // A reply that would add an alert is in place, so a request sent by mistake would show as
        // a second stored alert as well as a hit.
        reply(kSync, QVariantMap { { "alerts", QVariantList { entry(7, {}, "EZY") } } });
        m_manager->syncAlerts();
        m_manager->deleteAlertWithID(3, "X");
        // That nothing happens can't be waited for as an event, so the test gives a stray request
        // a fixed 200 ms to arrive.
        QTest::qWait(200);
        QCOMPARE(m_server->hits(kSync), 0);
        QCOMPARE(m_syncNotifications, 0);
        QCOMPARE(storedAlerts().size(), std::size_t(1));
    }

    void syncWithNoStoredAlertsSendsTheTokenAloneAndInsertsTheServersAlerts()
    {
        m_manager->setStoredDeviceToken(kToken);
        reply(kSync, QVariantMap { { "alerts", QVariantList { entry(7, "SERVER-UUID", "EZY12") } } });
        m_manager->syncAlerts();
        // Waits for the notification and not for the hit, since the server counts the request
        // before the manager has merged the answer.
        QTRY_COMPARE(m_syncNotifications, 1);
        QCOMPARE(fieldNames(lastFields(kSync)), QStringList({ "devicetoken" }));
        const auto alerts = storedAlerts();
        QCOMPARE(alerts.size(), std::size_t(1));
        // The entry carries no name, so a newly inserted alert takes its value as name.
        QCOMPARE(alerts.front()->alertName(), QStringLiteral("EZY12"));
        QCOMPARE(alerts.front()->alertValue(), QStringLiteral("EZY12"));
        QCOMPARE(alerts.front()->alertID().toLongLong(), 7);
        QCOMPARE(alerts.front()->alertMinLat().toDouble(), 50.25);
        QCOMPARE(alerts.front()->alertMinLon().toDouble(), -1.5);
        // A fresh local identifier, not the server's.
        QVERIFY(alerts.front()->alertuuid() != QStringLiteral("SERVER-UUID"));
    }

    void syncUploadsEveryAlertAsPrettyJSONWithNullsForAbsentValues()
    {
        m_manager->setStoredDeviceToken(kToken);
        auto alert = addLocalAlert("BAW123");
        const QString uuid = alert->alertuuid();
        QVERIFY(!m_store->saveContext());
        reply(kSync, QVariantMap { { "alerts", QVariantList() } });
        m_manager->syncAlerts();
        QTRY_COMPARE(m_syncNotifications, 1);
        const FormFields fields = lastFields(kSync);
        QCOMPARE(fieldNames(fields), QStringList({ "devicetoken", "deviceAlerts", "alertMode" }));
        QCOMPARE(fieldValue(fields, "alertMode"), QStringLiteral("0"));
        const QString upload = fieldValue(fields, "deviceAlerts");
        // Compact JSON would hold no line breaks here, so counting them tells the indented form
        // apart.
        QVERIFY2(upload.count('\n') > 5, "pretty-printed");
        const QJsonArray alerts = QJsonDocument::fromJson(upload.toUtf8()).array();
        QCOMPARE(alerts.size(), 1);
        const QJsonObject uploaded = alerts.first().toObject();
        // Absent values still count among the 12 keys. QJsonValue::isNull is true for an explicit
        // null but false for a missing key, so the checks below also fail if a key is dropped.
        QCOMPARE(uploaded.size(), 12);
        QCOMPARE(uploaded.value("alertuuid").toString(), uuid);
        QCOMPARE(uploaded.value("alertValue").toString(), QStringLiteral("BAW123"));
        QVERIFY(uploaded.value("alertID").isNull());
        QVERIFY(uploaded.value("alertTimesRun").isNull());
    }

    void mergeRules_data()
    {
        // The lists names, ids and values run in parallel, one position per alert expected to have
        // been touched; count is the size of the whole store. It starts at 2, so a row expecting 3
        // expects exactly one insertion.
        QTest::addColumn<QVariantList>("reply");
        QTest::addColumn<QStringList>("names"); // by local uuid order: the local alerts first
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("count");
        // Two local alerts: "mine-synced" (id 5) and "mine-new" (no id).
        QTest::newRow("an id updates and keeps the local name")
            << QVariantList { entry(5, {}, "BAW9") } << QStringList { "mine-synced" } << QList<qint64> { 5 }
            << QStringList { "BAW9" } << 2;
        // No local alert has id 8, so the match falls to the uuid; the alert then takes over the
        // id and can be matched by it from then on.
        QTest::newRow("a uuid alone matches and gains the id")
            << QVariantList { entry(8, "NEW-UUID", "EZY") } << QStringList { "mine-new" } << QList<qint64> { 8 }
            << QStringList { "EZY" } << 2;
        QTest::newRow("an unknown id is inserted under its value")
            << QVariantList { entry(11, "OTHER", "RYR") } << QStringList { "RYR" } << QList<qint64> { 11 }
            << QStringList { "RYR" } << 3;
        // Three ways of having no usable id: the key left out, a null, and text that is not a
        // number. The first is skipped even though its uuid matches a local alert.
        QTest::newRow("an entry without an id is skipped") << QVariantList { entry({}, "NEW-UUID", "EZY"),
            entry(QVariant::fromValue(nullptr), {}, "X"), entry("abc", {}, "Y") }
                                                           << QStringList {} << QList<qint64> {} << QStringList {} << 2;
        // The first entry inserts an alert named AAA1 with id 12. The second finds it by that id
        // and changes only the value to AAA2, since updates keep the name: 2 + 1 = 3 alerts.
        QTest::newRow("duplicates of one id make one alert")
            << QVariantList { entry(12, {}, "AAA1"), entry(12, {}, "AAA2") } << QStringList { "AAA1" }
            << QList<qint64> { 12 } << QStringList { "AAA2" } << 3;
        QTest::newRow("ids as text are read")
            << QVariantList { entry("5", {}, "TXT1") } << QStringList { "mine-synced" } << QList<qint64> { 5 }
            << QStringList { "TXT1" } << 2;
        QTest::newRow("entries that are not objects are ignored")
            << QVariantList { QVariant(3), QVariant("text") } << QStringList {} << QList<qint64> {} << QStringList {}
            << 2;
    }
    void mergeRules()
    {
        QFETCH(QVariantList, reply);
        QFETCH(QStringList, names);
        QFETCH(QList<qint64>, ids);
        QFETCH(QStringList, values);
        QFETCH(int, count);
        addLocalAlert("BAW1", 5, "mine-synced");
        auto unsynced = addLocalAlert("EZY1", {}, "mine-new");
        // Gives the alert the uuid that the rows name, in place of the one it was created with.
        unsynced->setAlertuuid(QStringLiteral("NEW-UUID"));
        QVERIFY(!m_store->saveContext());

        // Calls the merge directly, with no server involved. It finishes before returning, so the
        // count can be compared at once. Even a list in which every entry is skipped counts as a
        // merge: the result is true and one notification is posted.
        QVERIFY(m_manager->updateCoreDataStore(reply));
        QCOMPARE(m_syncNotifications, 1);
        const auto alerts = storedAlerts();
        QCOMPARE(int(alerts.size()), count);
        // Alerts are looked up by name because their order follows the uuid, which is not fixed
        // for all of them.
        for (int i = 0; i < names.size(); ++i) {
            const auto found = std::find_if(
                alerts.begin(), alerts.end(), [&](const auto& a) { return a->alertName() == names.at(i); });
            QVERIFY2(found != alerts.end(), qPrintable(names.at(i)));
            QCOMPARE((*found)->alertID().toLongLong(), ids.at(i));
            QCOMPARE((*found)->alertValue(), values.at(i));
        }
        // The unsynced alert keeps having no id unless an entry named it.
        if (names.isEmpty()) {
            const auto found = std::find_if(
                alerts.begin(), alerts.end(), [](const auto& a) { return a->alertName() == "mine-new"; });
            QVERIFY(!(*found)->alertID().isValid());
        }
    }

    // Both alerts carry id 21, and one entry for that id may change only one of them. The sum adds
    // 1 for each alert now holding "Z"; the test does not pin down which of the two it is.
    void severalLocalMatchesUpdateOnlyTheFirst()
    {
        addLocalAlert("A", 21, "first");
        addLocalAlert("B", 21, "second");
        QVERIFY(!m_store->saveContext());
        QVERIFY(m_manager->updateCoreDataStore({ entry(21, {}, "Z") }));
        int updated = 0;
        for (const auto& alert : storedAlerts())
            updated += alert->alertValue() == QStringLiteral("Z");
        QCOMPARE(updated, 1);
    }

    void anEmptyListIsAnnouncedAndAReplyWithoutAlertsIsNot()
    {
        m_manager->setStoredDeviceToken(kToken);
        reply(kSync, QVariantMap { { "success", 1 } });
        m_manager->syncAlerts();
        QTRY_COMPARE(m_server->hits(kSync), 1);
        // The hit only shows that the request arrived. The pause leaves time for the reply to be
        // handled, so that a wrong notification would have been counted.
        QTest::qWait(100);
        QCOMPARE(m_syncNotifications, 0);
        reply(kSync, QVariantMap { { "alerts", "not a list" } });
        m_manager->syncAlerts();
        QTRY_COMPARE(m_server->hits(kSync), 2);
        QTest::qWait(100);
        QCOMPARE(m_syncNotifications, 0);
        // An empty list is a valid answer, unlike a missing or mistyped one, and is announced
        // although it changes nothing.
        reply(kSync, QVariantMap { { "alerts", QVariantList() } });
        m_manager->syncAlerts();
        QTRY_COMPARE(m_syncNotifications, 1);
    }

    void aMergeThatCannotBeSavedIsNotAnnounced()
    {
        QVERIFY(!m_store->saveContext());
        // Set up to fail an INSERT into the alert table. Id 30 matches no stored alert, so the
        // merge has to insert one and runs into it; the merge must then return false and stay
        // silent.
        FailingWrites failing(m_store->persistentStoreURL(), QStringLiteral("ZTARNALERT"), "INSERT");
        QVERIFY(!m_manager->updateCoreDataStore({ entry(30, {}, "FAIL1") }));
        QCOMPARE(m_syncNotifications, 0);
    }

    void deletingNamesTheServerIdOrTheUuidOfANeverSyncedAlert_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("uuid");
        QTest::newRow("synced") << qint64(14) << "UUID-14";
        QTest::newRow("never synced") << qint64(0) << "UUID-NEW";
    }
    void deletingNamesTheServerIdOrTheUuidOfANeverSyncedAlert()
    {
        QFETCH(qint64, id);
        QFETCH(QString, uuid);
        m_manager->setStoredDeviceToken(kToken);
        // A reply with a list makes the manager announce the sync, which gives the test something
        // to wait for.
        reply(kSync, QVariantMap { { "alerts", QVariantList() } });
        m_manager->deleteAlertWithID(id, uuid);
        QTRY_COMPARE(m_syncNotifications, 1);
        const FormFields fields = lastFields(kSync);
        // The server takes the id 0 with the uuid for an alert it never gave an id.
        QCOMPARE(fieldNames(fields), QStringList({ "devicetoken", "alertID", "alertMode", "alertUUID" }));
        QCOMPARE(fieldValue(fields, "alertID"), QString::number(id));
        QCOMPARE(fieldValue(fields, "alertMode"), QStringLiteral("1"));
        QCOMPARE(fieldValue(fields, "alertUUID"), uuid);
    }

    void oneShotOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        // Success is read loosely, as 1, true or the text "1", but only from a reply whose status
        // is good: the last row carries success 1 with status 500 and still fails.
        QTest::newRow("success 1") << 200 << QByteArray(R"({"success": 1})") << "Success";
        QTest::newRow("success true") << 200 << QByteArray(R"({"success": true})") << "Success";
        QTest::newRow("success as text") << 200 << QByteArray(R"({"success": "1"})") << "Success";
        QTest::newRow("success 0") << 200 << QByteArray(R"({"success": 0})") << "Failed";
        QTest::newRow("empty object") << 200 << QByteArray("{}") << "Failed";
        QTest::newRow("not json") << 200 << QByteArray("<b>no</b>") << "Failed";
        QTest::newRow("server error") << 500 << QByteArray(R"({"success": 1})") << "Failed";
    }
    void oneShotOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        m_manager->setStoredDeviceToken(kToken);
        m_server->on(kOneShot, TestReply { status, body });
        QString shown;
        QString message;
        // The presenter receives a bare pointer and here deletes it, so the title and message are
        // copied out first.
        m_manager->setAlertPresenter([&](sv::AlertController* alert) {
            shown = alert->alertTitle();
            message = alert->message();
            delete alert;
        });
        m_manager->createOneShotAlert(QStringLiteral("BAW123"));
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown, title);
        QCOMPARE(message,
            title == "Success" ? QStringLiteral("Alert was successfully added")
                               : QStringLiteral("Alert was not added, try again later"));
        const FormFields fields = lastFields(kOneShot);
        QCOMPARE(fieldNames(fields), QStringList({ "devicetoken", "flightno" }));
        QCOMPARE(fieldValue(fields, "flightno"), QStringLiteral("BAW123"));
    }

    // The success message is still looked up by its first spelling, so that a string table's
    // entry for it applies; only the English shown without one is spelt anew.
    void theSuccessMessageKeepsItsKeyInTheStringTable()
    {
        // Answers for a single key. For anything else it returns a null QString, which Qt takes as
        // "no translation" and moves on to the source text; an empty but non-null string would be
        // shown as it is.
        class StringTable : public QTranslator {
        public:
            QString translate(const char* context, const char* source, const char*, int) const override
            {
                const bool successKey = QLatin1String(context) == QLatin1String("Localizable")
                    && QLatin1String(source) == QLatin1String("Alert was succesfully added");
                return successKey ? QStringLiteral("Alerte ajout\u00e9e") : QString();
            }
            // A QTranslator with no file loaded reports itself empty. This one makes its text in
            // code, so it has to say otherwise.
            bool isEmpty() const override { return false; }
        } table;
        QCoreApplication::installTranslator(&table);
        // QVERIFY and QCOMPARE return from the function on failure. The guard, declared after the
        // table and so run before its destruction, takes the translator out on that path too.
        const auto uninstall = qScopeGuard([&] { QCoreApplication::removeTranslator(&table); });
        m_manager->setStoredDeviceToken(kToken);
        m_server->on(kOneShot, TestReply { 200, QByteArray(R"({"success": 1})") });
        QString message;
        m_manager->setAlertPresenter([&](sv::AlertController* alert) {
            message = alert->message();
            delete alert;
        });
        m_manager->createOneShotAlert(QStringLiteral("BAW123"));
        QTRY_VERIFY(!message.isEmpty());
        QCOMPARE(message, QStringLiteral("Alerte ajout\u00e9e"));
    }

    void aOneShotWithoutATokenFailsWithoutAsking()
    {
        QString shown;
        m_manager->setAlertPresenter([&](sv::AlertController* alert) {
            shown = alert->alertTitle();
            delete alert;
        });
        m_manager->createOneShotAlert(QStringLiteral("BAW123"));
        // Checked without waiting: with no token the failure is presented before
        // createOneShotAlert returns.
        QCOMPARE(shown, QStringLiteral("Failed"));
        QTest::qWait(100);
        QCOMPARE(m_server->hits(kOneShot), 0);
    }

    void dueNotificationsAreHandedOnOnceAndTheNextPollAsksAfterTheLast()
    {
        m_manager->setStoredDeviceToken(kToken);
        // Builds the payload of one notification. The same call gives the expected value later, so
        // the whole nested map is compared after its trip through JSON.
        const auto payloadFor = [](const QString& flight) {
            return QVariantMap { { "aps",
                                     QVariantMap { { "alert",
                                         QVariantMap { { "loc-key", "%@ is now being tracked" },
                                             { "loc-args", QVariantList { flight } } } } } },
                { "custom", QVariantMap { { "flightno", flight }, { "adshex", "4CA1B2" } } } };
        };
        // Too large for 32 bits, so an id cut down to an int would show. It is far below 2^53, so
        // the double used for the JSON number holds it exactly.
        const qint64 first = 7230000000001;
        // Only the first entry is usable: the second has a text for a payload and the third an id
        // that is not a number.
        reply(kDue,
            QVariantMap { { "notifications",
                QVariantList { QVariantMap { { "id", double(first) }, { "payload", payloadFor("BAW123") } },
                    QVariantMap { { "id", double(first + 1) }, { "payload", "broken" } },
                    QVariantMap { { "id", "not a number" }, { "payload", payloadFor("BAW9") } } } } });
        QList<QVariantMap> handed;
        m_manager->setRemoteNotificationHandler([&](const QVariantMap& p) { handed.append(p); });
        m_manager->pollDueNotifications();
        QTRY_COMPARE(handed.size(), 1);
        QCOMPARE(handed.front(), payloadFor("BAW123"));
        auto sent = requestsTo(*m_server, kDue);
        QCOMPARE(sent.back().method, QByteArray("GET"));
        QCOMPARE(sent.back().query.queryItemValue("devicetoken"), kToken);
        // Nothing has been handed on yet, so the first poll asks from 0.
        QCOMPARE(sent.back().query.queryItemValue("lastid"), QStringLiteral("0"));

        // A server that tells the same notification again, with a new one after it: only the
        // new one is handed on, and the next poll asks after it.
        reply(kDue,
            QVariantMap { { "notifications",
                QVariantList { QVariantMap { { "id", double(first) }, { "payload", payloadFor("BAW123") } },
                    QVariantMap { { "id", double(first + 5) }, { "payload", payloadFor("BAW456") } } } } });
        m_manager->pollDueNotifications();
        QTRY_COMPARE(m_server->hits(kDue), 2);
        QTRY_COMPARE(handed.size(), 2);
        QCOMPARE(handed.back(), payloadFor("BAW456"));
        // The last id is still first and not first + 1: the entry with the broken payload was not
        // handed on and did not move the mark.
        QCOMPARE(requestsTo(*m_server, kDue).back().query.queryItemValue("lastid"), QString::number(first));
        // Kept across a restart: a new manager asks after the last one and hands on nothing again.
        QTRY_COMPARE(
            sv::UserDefaults(m_root->filePath("defaults.json")).integerForKey("svLastNotificationID"), first + 5);
        TARNAlertManager restarted(*m_defaults, m_store.get());
        restarted.setStoredDeviceToken(kToken);
        restarted.setRemoteNotificationHandler([&](const QVariantMap& p) { handed.append(p); });
        restarted.pollDueNotifications();
        QTRY_COMPARE(m_server->hits(kDue), 3);
        QCOMPARE(requestsTo(*m_server, kDue).back().query.queryItemValue("lastid"), QString::number(first + 5));
        // A poll goes out only once the last one has been answered (and handled).
        QTRY_VERIFY([&] {
            restarted.pollDueNotifications();
            return m_server->hits(kDue) == 4;
        }());
        // The server repeated the same two notifications to the restarted manager, which took both
        // as already handled.
        QCOMPARE(handed.size(), 2);
    }

    // A manager that goes while its requests are on their way (a restart, the end of the session)
    // leaves their answers alone: they still reach the main queue, cancelled or answered, and find
    // no manager to hand them on to.
    void answersComingAfterTheManagerWentAreLeftAlone_data()
    {
        QTest::addColumn<bool>("asTheServerAnswers");
        QTest::addRow("gone at once") << false;
        QTest::addRow("gone as the server answers") << true;
    }

    void answersComingAfterTheManagerWentAreLeftAlone()
    {
        QFETCH(bool, asTheServerAnswers);
        // A manager of the test's own, so that it can be destroyed midway while the fixture's
        // stays for cleanup.
        auto manager = std::make_unique<TARNAlertManager>(*m_defaults, m_store.get());
        manager->setStoredDeviceToken(kToken);
        QList<QVariantMap> handed;
        manager->setRemoteNotificationHandler([&](const QVariantMap& p) { handed.append(p); });
        // Makes a request handler for a given body. The unique_ptr is captured by reference, so
        // the handler can destroy the manager just before answering; when the second request
        // comes, resetting the empty pointer does nothing.
        const auto answer = [&manager, asTheServerAnswers](const QVariant& body) {
            return [&manager, asTheServerAnswers, body](const QHttpServerRequest&) {
                if (asTheServerAnswers)
                    manager.reset();
                return TestReply { 200, json(body) };
            };
        };
        m_server->on(kDue,
            answer(QVariantMap { { "notifications",
                QVariantList {
                    QVariantMap { { "id", 9.0 }, { "payload", QVariantMap { { "flight", "BAW1" } } } } } } }));
        m_server->on(kSync, answer(QVariantMap { { "alerts", QVariantList { entry(7, {}, "EZY") } } }));
        // Outlives the manager, to tell when every request has ended.
        const std::shared_ptr<sv::OperationQueue> requests = manager->requestManager().operationQueue();
        // Both requests are started before the manager goes. Their replies hold a usable
        // notification and a new alert, so either one being handled would leave a trace in the
        // checks below.
        manager->pollDueNotifications();
        manager->syncAlerts();
        if (asTheServerAnswers)
            QTRY_VERIFY_WITH_TIMEOUT(!manager, waitfor::kTimeout);
        else
            manager.reset();
        // The checks that nothing happened mean something only once both requests have ended, so
        // the queue is waited for first.
        QVERIFY(waitfor::repliesTakenUp(*requests));
        QVERIFY(handed.isEmpty());
        QCOMPARE(m_syncNotifications, 0);
        QVERIFY(storedAlerts().empty());
    }

    void thePollRunsOnlyWhileAnAlertCouldFire()
    {
        // Polling needs both a stored token and at least one stored alert. The steps add them one
        // at a time, and only the two together start it.
        m_manager->updateNotificationPolling();
        QVERIFY(!m_manager->isPollingForNotifications());
        m_manager->setStoredDeviceToken(kToken);
        m_manager->updateNotificationPolling();
        QVERIFY2(!m_manager->isPollingForNotifications(), "no alert, nothing to wait for");
        const std::shared_ptr<TARNAlert> alert = addLocalAlert("BAW1");
        QVERIFY(!m_store->saveContext());
        m_manager->updateNotificationPolling();
        QVERIFY(m_manager->isPollingForNotifications());
        // Changed while polling is already on, and it has to take effect then: the test waits for
        // two polls.
        m_manager->setNotificationPollInterval(50);
        reply(kDue, QVariantMap { { "notifications", QVariantList() } });
        QTRY_VERIFY(m_server->hits(kDue) >= 2);

        // The last alert deleted, as the alert list deletes it: the poll ends.
        context().deleteObject(alert);
        QVERIFY(!m_store->saveContext());
        reply(kSync, QVariantMap { { "alerts", QVariantList() } });
        // The deletion is saved before this call, which looks at the remaining alerts again and
        // stops the poll before returning. The id is 0 because the alert was never synced, and the
        // shared pointer keeps its uuid readable after the deletion.
        m_manager->deleteAlertWithID(0, alert->alertuuid());
        QVERIFY(!m_manager->isPollingForNotifications());
    }
};

QTEST_MAIN(TestAlertManager)
#include "tst_alertmanager.moc"
