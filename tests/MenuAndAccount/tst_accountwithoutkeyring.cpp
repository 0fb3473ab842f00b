// Without a secret service nothing is kept in the clear, and the user is told that signing in
// could not be kept rather than shown a success.

#include "MenuTestSupport.h"

#include <MenuAndAccount/TARNAuthLoginView.h>
#include <MenuAndAccount/TARNAuthManager.h>
#include <Platform/Device/Keychain.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/Window.h>

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

class TestAccountWithoutKeyring : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_data;
    std::unique_ptr<TestServer> m_server;

    bool anyFileHolds(const QByteArray& text)
    {
        QDirIterator files(m_data.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_data.path());
        qputenv("HOME", m_data.path().toUtf8());
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QLatin1Char('/')));
        m_server->on(QStringLiteral("/account/auth/api/v1.php"), TestReply { 200, R"({"response": "ok"})" });
    }

    void theKeychainRefusesRatherThanFallingBackToAFile()
    {
        QVERIFY(sv::Keychain::writePassword("svIDTest", "nobody@example.org", "in-the-clear") != sv::Keychain::Success);
        QVERIFY(!anyFileHolds("in-the-clear"));
    }

    void aLoginThatCannotBeKeptIsReportedAndLeavesNoAccount()
    {
        sv::Window window;
        window.resize(800, 600);
        auto* root = new sv::ViewController;
        window.setRootViewController(root);
        window.makeKeyAndVisible();
        int completions = 0;
        TARNAuthManager::sharedInstance().presentLoginInControllerCompletionFailure(root, [&] { ++completions; }, {});
        TARNAuthLoginView* login = nullptr;
        QTRY_VERIFY((login = qobject_cast<TARNAuthLoginView*>(topScreen(root))) && login->isViewLoaded());
        login->emailTextField()->setText(QStringLiteral("pilot@example.org"));
        login->passwordTextField()->setText(QStringLiteral("not-in-a-file"));
        login->pressedLoginButton();
        QTRY_VERIFY(shownAlert(root));
        QCOMPARE(shownAlert(root)->alertTitle(), QStringLiteral("Error"));
        QCOMPARE(completions, 0);
        QVERIFY(TARNAuthManager::sharedInstance().storedEmail().isEmpty());
        QVERIFY(!anyFileHolds("not-in-a-file"));
    }
};

int main(int argc, char* argv[])
{
    // No session bus: no secret service to keep anything in.  The address names a socket that does
    // not exist; with no address at all D-Bus would autolaunch a bus through the X display, and the
    // keyring it activates there waits for a prompt no one answers.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/skyvane-no-session-bus");
    QApplication app(argc, argv);
    TestAccountWithoutKeyring test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accountwithoutkeyring.moc"
