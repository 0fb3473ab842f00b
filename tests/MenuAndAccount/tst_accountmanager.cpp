// The account manager's credentials in the desktop's secret service, its device fields and
// its requests to the account service.

#include "MenuTestSupport.h"

#include <MenuAndAccount/TARNAlertManager.h>
#include <MenuAndAccount/TARNAuthManager.h>
#include <MenuAndAccount/TARNKeychainWrapper.h>
#include <Platform/Device/Keychain.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {
const QString kService = QStringLiteral("svIDTest");
const QString kAccountPath = QStringLiteral("/account/auth/api/v1.php");

void clearItem(const QString& account, const QString& service = kService)
{
    (void)sv::Keychain::deletePassword(service, account);
}
} // namespace

class TestAccountManager : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_data;
    std::unique_ptr<TestServer> m_server;

    static sv::UserDefaults& defaults() { return sv::UserDefaults::standard(); }
    static TARNAuthManager& manager() { return TARNAuthManager::sharedInstance(); }

    void signOutEverything()
    {
        manager().removeStoredCredentials();
        defaults().removeObject(QStringLiteral("svIDEmail"));
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_data.path());
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QLatin1Char('/')));
        m_server->on(kAccountPath, TestReply { 200, R"({"success": true})" });
    }

    void init() { signOutEverything(); }

    void keychainReadsWhatWasStoredAndNothingForAnUnknownAccount()
    {
        clearItem(QStringLiteral("pilot@example.org"));
        std::optional<sv::Error> error = sv::Error {};
        QVERIFY(!TARNKeychainWrapper::getPasswordForUsernameAndServiceName(
            QStringLiteral("pilot@example.org"), kService, &error));
        QVERIFY2(!error, "no item is no error");

        QVERIFY(TARNKeychainWrapper::storeUsernameAndPasswordForServiceNameUpdateExisting(
            QStringLiteral("pilot@example.org"), QStringLiteral("påss wörd"), kService, true, &error));
        QCOMPARE(
            TARNKeychainWrapper::getPasswordForUsernameAndServiceName(QStringLiteral("pilot@example.org"), kService),
            QStringLiteral("påss wörd"));
        QVERIFY(TARNKeychainWrapper::deleteItemForUsernameAndServiceName(
            QStringLiteral("pilot@example.org"), kService, &error));
        QVERIFY(!TARNKeychainWrapper::deleteItemForUsernameAndServiceName(
            QStringLiteral("pilot@example.org"), kService, &error));
        QVERIFY2(error && error->code == sv::Keychain::ItemNotFound, "deleting a missing item is a failure");
    }

    void keychainRefusesMissingArguments_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("service");
        QTest::newRow("no user") << ""
                                 << "secret" << kService;
        QTest::newRow("no password") << "a@b.c"
                                     << "" << kService;
        QTest::newRow("no service") << "a@b.c"
                                    << "secret"
                                    << "";
    }
    void keychainRefusesMissingArguments()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, service);
        std::optional<sv::Error> error;
        QVERIFY(!TARNKeychainWrapper::storeUsernameAndPasswordForServiceNameUpdateExisting(
            user, password, service, true, &error));
        QVERIFY(error);
        QCOMPARE(error->code, TARNKeychainWrapper::kMissingArgumentError);
        QCOMPARE(error->domain, QStringLiteral("svErrorDomain"));
        if (!password.isEmpty()) {
            error.reset();
            QVERIFY(!TARNKeychainWrapper::getPasswordForUsernameAndServiceName(user, service, &error));
            QCOMPARE(error->code, TARNKeychainWrapper::kMissingArgumentError);
        }
    }

    void theSamePasswordIsNotWrittenTwiceAndANewOneReplacesIt()
    {
        const QString user = QStringLiteral("same@example.org");
        QVERIFY(TARNKeychainWrapper::storeUsernameAndPasswordForServiceNameUpdateExisting(user, "one", kService, true));
        const int writes = sv::Keychain::writeCount();
        QVERIFY(TARNKeychainWrapper::storeUsernameAndPasswordForServiceNameUpdateExisting(user, "one", kService, true));
        QCOMPARE(sv::Keychain::writeCount(), writes);
        QVERIFY(
            TARNKeychainWrapper::storeUsernameAndPasswordForServiceNameUpdateExisting(user, "two", kService, false));
        QCOMPARE(sv::Keychain::writeCount(), writes);
        QCOMPARE(TARNKeychainWrapper::getPasswordForUsernameAndServiceName(user, kService), QStringLiteral("one"));
        QVERIFY(TARNKeychainWrapper::storeUsernameAndPasswordForServiceNameUpdateExisting(user, "two", kService, true));
        QCOMPARE(sv::Keychain::writeCount(), writes + 1);
        QCOMPARE(TARNKeychainWrapper::getPasswordForUsernameAndServiceName(user, kService), QStringLiteral("two"));
        clearItem(user);
    }

    void anItemWithoutAPasswordIsRemovedAndStoredAfresh()
    {
        const QString user = QStringLiteral("empty@example.org");
        QCOMPARE(sv::Keychain::writePassword(kService, user, QByteArray()), int(sv::Keychain::Success));
        std::optional<sv::Error> error;
        QVERIFY(!TARNKeychainWrapper::getPasswordForUsernameAndServiceName(user, kService, &error));
        QVERIFY(error);
        QCOMPARE(error->code, TARNKeychainWrapper::kMissingPasswordError);
        QVERIFY(TARNKeychainWrapper::storeUsernameAndPasswordForServiceNameUpdateExisting(
            user, "fresh", kService, false, &error));
        QCOMPARE(TARNKeychainWrapper::getPasswordForUsernameAndServiceName(user, kService), QStringLiteral("fresh"));
        clearItem(user);
    }

    void theDeviceIdentifierIsARandomUUIDKeptInTheKeychain()
    {
        const QString first = sv::DeviceIdentifier::identifier();
        QVERIFY(!QUuid(first).isNull());
        QCOMPARE(first, first.toUpper());
        // As after a restart: read back from the secret service, not made again.
        sv::DeviceIdentifier::resetForTesting();
        QCOMPARE(sv::DeviceIdentifier::identifier(), first);
    }

    void credentialsAreStoredOnlyWhole()
    {
        QVERIFY(!manager().storeUserCredentials({ { "email", "half@example.org" } }));
        QVERIFY(!manager().storeUserCredentials({ { "password", "secret" } }));
        QVERIFY(manager().storedEmail().isEmpty());
        QVERIFY(!manager().hasStoredCredentials());

        QVERIFY(manager().storeUserCredentials({ { "email", "whole@example.org" }, { "password", "secret" } }));
        QCOMPARE(manager().storedEmail(), QStringLiteral("whole@example.org"));
        QVERIFY(manager().hasStoredCredentials());
        QCOMPARE(TARNKeychainWrapper::getPasswordForUsernameAndServiceName("whole@example.org", "svID"),
            QStringLiteral("secret"));
        // The password is never in the user defaults.
        QVERIFY(!QJsonDocument::fromVariant(defaults().dictionaryRepresentation()).toJson().contains("secret"));
    }

    void newCredentialsTakeTheOldAddressPasswordOutOfTheKeychain()
    {
        QVERIFY(manager().storeUserCredentials({ { "email", "old@example.org" }, { "password", "old-secret" } }));
        QVERIFY(manager().storeUserCredentials({ { "email", "new@example.org" }, { "password", "new-secret" } }));
        QCOMPARE(manager().storedEmail(), QStringLiteral("new@example.org"));
        std::optional<sv::Error> error;
        QVERIFY(!TARNKeychainWrapper::getPasswordForUsernameAndServiceName("old@example.org", "svID", &error));
        QVERIFY(!error);
    }

    void signingOutRemovesTheAddressEvenWhenTheItemIsGone()
    {
        manager().removeStoredCredentials(); // nothing stored: nothing happens
        QVERIFY(manager().storeUserCredentials({ { "email", "gone@example.org" }, { "password", "x" } }));
        clearItem(QStringLiteral("gone@example.org"), QStringLiteral("svID"));
        QVERIFY(!manager().hasStoredCredentials());
        QVERIFY(manager().hasValidStoredCredentials());
        manager().removeStoredCredentials();
        QVERIFY(manager().storedEmail().isEmpty());
        QVERIFY(!manager().hasValidStoredCredentials());
    }

    void onlyThisDevicesTemporaryAddressIsNotASignedInAccount_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("temporary");
        const QString id = sv::DeviceIdentifier::identifier();
        QTest::newRow("this device's temporary account") << "temp_" + id + "_123456" << false << true;
        QTest::newRow("another device's temporary account") << "temp_ABC_1" << true << false;
        QTest::newRow("a real address") << "pilot@example.org" << true << false;
    }
    void onlyThisDevicesTemporaryAddressIsNotASignedInAccount()
    {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QFETCH(bool, temporary);
        QVERIFY(manager().storeUserCredentials({ { "email", email }, { "password", "pw" } }));
        QCOMPARE(manager().hasValidStoredCredentials(), valid);
        QCOMPARE(manager().temporaryAccountFields().has_value(), temporary);
        if (temporary) {
            QCOMPARE(manager().temporaryAccountFields()->value("tmp_email").toString(), email);
            QCOMPARE(manager().temporaryAccountFields()->value("tmp_password").toString(), QStringLiteral("pw"));
        }
    }

    void randomStringsAreLettersAndDigitsEachEquallyLikely()
    {
        QCOMPARE(TARNAuthManager::randomStringWithLength(0), QString());
        const QString sixteen = TARNAuthManager::randomStringWithLength(16);
        QCOMPARE(sixteen.size(), 16);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{16}$")).match(sixteen).hasMatch());
        // 62,000 draws: every character about 1,000 times (a biased draw would still pass,
        // but a missing or stuck character would not).
        QHash<QChar, int> counts;
        for (const QChar c : TARNAuthManager::randomStringWithLength(62000))
            ++counts[c];
        QCOMPARE(counts.size(), 62);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            QVERIFY2(it.value() > 800 && it.value() < 1200, qPrintable(QString(it.key())));
    }

    void requestsCarryTheDeviceFieldsOverTheirOwn()
    {
        TARNAlertManager::sharedInstance().setStoredDeviceToken(QStringLiteral("ab").repeated(32));
        bool done = false;
        manager().performRequest(
            { { "action", "login" }, { "email", "a@b.c" }, { "password", "p w&d" }, { "uuid", "mine" } },
            [&](const QByteArray&) { done = true; }, {});
        QTRY_VERIFY(done);
        const auto sent = requestsTo(*m_server, kAccountPath);
        QVERIFY(!sent.empty());
        QCOMPARE(sent.back().method, QByteArray("POST"));
        QVERIFY(headerValue(sent.back().headers, "Content-Type").startsWith("application/x-www-form-urlencoded"));
        const QMap<QString, QString> fields = formFields(sent.back());
        QCOMPARE(fields.value("uuid"), sv::DeviceIdentifier::identifier());
        QCOMPARE(fields.value("password"), QStringLiteral("p w&d"));
        QCOMPARE(fields.value("push_token"), QStringLiteral("ab").repeated(32));
        for (const char* key : { "model", "bundle_id", "device_version", "app_version", "country" })
            QVERIFY2(!fields.value(key).isEmpty(), key);
        TARNAlertManager::sharedInstance().setStoredDeviceToken({});
    }

    void aFailureHandsOnTheReplyBodyAndItsResponseText_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("json with response")
            << QByteArray(R"({"response": "Incorrect password"})") << "Incorrect password";
        QTest::newRow("not json") << QByteArray("<html>oops</html>") << "";
        QTest::newRow("json without response") << QByteArray(R"({"error": 1})") << "";
    }
    void aFailureHandsOnTheReplyBodyAndItsResponseText()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        m_server->on(kAccountPath, TestReply { 401, body });
        QByteArray received;
        bool failed = false;
        manager().performRequest({ { "action", "login" } }, {}, [&](const QByteArray& reply, const sv::Error&) {
            received = reply;
            failed = true;
        });
        QTRY_VERIFY(failed);
        QCOMPARE(received, body);
        QCOMPARE(TARNAuthManager::responseMessage(received), message);
        m_server->on(kAccountPath, TestReply { 200, R"({"success": true})" });
    }

    void aTemporaryAccountIsMadeStoredAndItsFailureLogsNoReply()
    {
        bool made = false;
        manager().createTempAccountWithCompletionFailure([&] { made = true; }, {});
        QTRY_VERIFY(made);
        const QString email = manager().storedEmail();
        QVERIFY2(email.startsWith("temp_" + sv::DeviceIdentifier::identifier() + "_"), qPrintable(email));
        QVERIFY(manager().hasStoredCredentials());
        QVERIFY(!manager().hasValidStoredCredentials());
        const auto sent = requestsTo(*m_server, kAccountPath);
        QCOMPARE(formFields(sent.back()).value("action"), QStringLiteral("create"));
        QCOMPARE(formFields(sent.back()).value("password").size(), 16);

        m_server->on(kAccountPath, TestReply { 500, R"({"response": "echo of secret-password-text"})" });
        QStringList logged;
        static QStringList* sink = nullptr;
        sink = &logged;
        const QtMessageHandler previous
            = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { sink->append(m); });
        bool failed = false;
        manager().createTempAccountWithCompletionFailure({}, [&] { failed = true; });
        QTRY_VERIFY(failed);
        qInstallMessageHandler(previous);
        QVERIFY(!logged.join('\n').contains("secret-password-text"));
        QVERIFY(logged.join('\n').contains("temporary account"));
        m_server->on(kAccountPath, TestReply { 200, R"({"success": true})" });
    }
};

QTEST_MAIN(TestAccountManager)
#include "tst_accountmanager.moc"
