// The account menu and forms driven as a user would, against an account service on 127.0.0.1,
// with the credentials in the real secret service.

#include "MenuTestSupport.h"
#include "WaitForScreens.h"

#include <MenuAndAccount/TARNAuthCreateAccountView.h>
#include <MenuAndAccount/TARNAuthForgottenPasswordView.h>
#include <MenuAndAccount/TARNAuthLoginView.h>
#include <MenuAndAccount/TARNAuthManager.h>
#include <MenuAndAccount/TARNAuthMenuView.h>
#include <MenuAndAccount/TARNKeychainWrapper.h>
#include <Platform/Device/Keychain.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/Window.h>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kAccountPath = QStringLiteral("/account/auth/api/v1.php");
} // namespace

class TestAccountScreens : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_data;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<sv::Window> m_window;
    sv::ViewController* m_root = nullptr;
    int m_completions = 0;
    int m_failures = 0;

    static TARNAuthManager& accounts() { return TARNAuthManager::sharedInstance(); }

    void answer(int status, const QByteArray& body) { m_server->on(kAccountPath, TestReply { status, body }); }

    QMap<QString, QString> lastRequest()
    {
        const auto sent = requestsTo(*m_server, kAccountPath);
        return sent.empty() ? QMap<QString, QString>() : formFields(sent.back());
    }

    template <typename Screen> Screen* waitForScreen()
    {
        Screen* screen = nullptr;
        QTest::qWaitFor(
            [&] {
                screen = qobject_cast<Screen*>(topScreen(m_root));
                return screen && screen->isViewLoaded() && screen->view()->isVisible();
            },
            5000);
        return screen;
    }

    void openMenu()
    {
        accounts().presentManagerInControllerCompletionFailure(
            m_root, [this] { ++m_completions; }, [this] { ++m_failures; });
    }

    void type(sv::TextField* field, const QString& text)
    {
        field->lineEdit()->clear();
        QTest::keyClicks(field->lineEdit(), text);
    }

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_data.path());
        m_server = std::make_unique<TestServer>();
        QVERIFY(!sv::ServiceConfiguration::shared().setServiceURL(m_server->base() + QLatin1Char('/')));
    }

    void init()
    {
        accounts().removeStoredCredentials();
        answer(200, R"({"response": "ok"})");
        m_window = std::make_unique<sv::Window>();
        m_window->resize(1024, 768);
        m_root = new sv::ViewController;
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_completions = 0;
        m_failures = 0;
    }

    void cleanup() { m_window.reset(); }

    void theMenuShowsWhoIsSignedInAndATemporaryAccountAsSignedOut_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("nothing stored") << QString() << false;
        QTest::newRow("a real account") << "pilot@example.org" << true;
        QTest::newRow("this device's temporary account")
            << "temp_" + sv::DeviceIdentifier::identifier() + "_42" << false;
    }
    void theMenuShowsWhoIsSignedInAndATemporaryAccountAsSignedOut()
    {
        QFETCH(QString, email);
        QFETCH(bool, signedIn);
        if (!email.isEmpty())
            QVERIFY(accounts().storeUserCredentials({ { "email", email }, { "password", "pw-12345678" } }));
        openMenu();
        auto* menu = waitForScreen<TARNAuthMenuView>();
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("Skyvane ID"));
        QCOMPARE(menu->loggedInView()->isVisible(), signedIn);
        QCOMPARE(menu->loggedOutView()->isVisible(), !signedIn);
        if (signedIn)
            QCOMPARE(menu->loggedInAsLabel()->text(), "Logged in as " + email);
    }

    void loggingOutShowsTheSignedOutFaceAndForgetsTheAccount()
    {
        QVERIFY(accounts().storeUserCredentials({ { "email", "out@example.org" }, { "password", "pw-12345678" } }));
        openMenu();
        auto* menu = waitForScreen<TARNAuthMenuView>();
        QTest::mouseClick(menu->logoutButton(), Qt::LeftButton);
        QVERIFY(menu->loggedOutView()->isVisible());
        QVERIFY(accounts().storedEmail().isEmpty());
        QVERIFY(!TARNKeychainWrapper::getPasswordForUsernameAndServiceName("out@example.org", "svID"));
        QCOMPARE(m_completions + m_failures, 0);
    }

    void closeRunsTheFailureBlockOnceAfterTheMenuHasGoneAndGoingBackRunsNothing()
    {
        openMenu();
        auto* menu = waitForScreen<TARNAuthMenuView>();
        QTest::mouseClick(menu->loginButton(), Qt::LeftButton);
        auto* login = waitForScreen<TARNAuthLoginView>();
        QVERIFY(login);
        qobject_cast<sv::NavigationController*>(topmostPresented(m_root))->popViewControllerAnimated(false);
        QVERIFY(waitForScreen<TARNAuthMenuView>());
        QCOMPARE(m_failures, 0);
        menu->navigationItem()->leftBarButtonItem()->trigger();
        QTRY_COMPARE(m_failures, 1);
        QCOMPARE(topmostPresented(m_root), m_root);
        // The menu's going is over, and what it queued has run.
        QVERIFY(waitfor::windowAtRest(m_window.get()));
        QVERIFY(waitfor::mainQueueDrained());
        QCOMPARE(m_failures, 1);
        QCOMPARE(m_completions, 0);
    }

    void aFailedLoginKeepsTheAccountAlreadyStoredAndShowsTheServicesWords()
    {
        QVERIFY(accounts().storeUserCredentials({ { "email", "kept@example.org" }, { "password", "kept-password" } }));
        accounts().presentLoginInControllerCompletionFailure(
            m_root, [this] { ++m_completions; }, [this] { ++m_failures; });
        auto* login = waitForScreen<TARNAuthLoginView>();
        QVERIFY(login->navigationItem()->leftBarButtonItem());
        QVERIFY(login->passwordTextField()->isSecureTextEntry());
        answer(401, R"({"response": "Incorrect email address or password"})");
        type(login->emailTextField(), "other@example.org");
        type(login->passwordTextField(), "wrong-password");
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        QTRY_VERIFY(shownAlert(m_root));
        QCOMPARE(shownAlert(m_root)->alertTitle(), QStringLiteral("Error"));
        QCOMPARE(shownAlert(m_root)->message(), QStringLiteral("Incorrect email address or password"));
        QCOMPARE(accounts().storedEmail(), QStringLiteral("kept@example.org"));
        QVERIFY(accounts().hasStoredCredentials());
        // A real account is never handed over to another login.
        QVERIFY(!lastRequest().contains("tmp_email"));
        QVERIFY(!lastRequest().contains("tmp_password"));
        QCOMPARE(m_completions + m_failures, 0);
    }

    void aFailureWhoseBodyIsNotJSONShowsTheDefaultMessage()
    {
        accounts().presentLoginInControllerCompletionFailure(m_root, {}, {});
        auto* login = waitForScreen<TARNAuthLoginView>();
        answer(500, "<html>busy</html>");
        login->pressedLoginButton();
        QTRY_VERIFY(shownAlert(m_root));
        QCOMPARE(shownAlert(m_root)->message(),
            "We were unable to access your Skyvane account. Please try again. If this "
            "problem persists, contact "
                + TARNAuthManager::supportAddress());
    }

    void aLoginStoresThePasswordOnlyInTheKeychainAndClosesTheFlow()
    {
        accounts().presentLoginInControllerCompletionFailure(
            m_root, [this] { ++m_completions; }, [this] { ++m_failures; });
        auto* login = waitForScreen<TARNAuthLoginView>();
        type(login->emailTextField(), "new@example.org");
        type(login->passwordTextField(), "secret-words");
        // Return moves from the address to the password; Return there submits.
        login->emailTextField()->becomeFirstResponder();
        QTest::keyClick(login->emailTextField()->lineEdit(), Qt::Key_Return);
        QVERIFY(login->passwordTextField()->isEditing());
        QTest::keyClick(login->passwordTextField()->lineEdit(), Qt::Key_Return);
        QTRY_COMPARE(m_completions, 1);
        QTRY_COMPARE(topmostPresented(m_root), m_root);
        QCOMPARE(lastRequest().value("action"), QStringLiteral("login"));
        QCOMPARE(accounts().storedEmail(), QStringLiteral("new@example.org"));
        QCOMPARE(TARNKeychainWrapper::getPasswordForUsernameAndServiceName("new@example.org", "svID"),
            QStringLiteral("secret-words"));
        QVERIFY(!QJsonDocument::fromVariant(sv::UserDefaults::standard().dictionaryRepresentation())
                     .toJson()
                     .contains("secret-words"));
        QCOMPARE(m_failures, 0);
    }

    void creatingAnAccountHandsOverOnlyATemporaryOneAndReplacesTheStoredAddress_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("a real account stored") << "old@example.org" << false;
        QTest::newRow("a temporary account stored") << "temp_" + sv::DeviceIdentifier::identifier() + "_7" << true;
    }
    void creatingAnAccountHandsOverOnlyATemporaryOneAndReplacesTheStoredAddress()
    {
        QFETCH(QString, stored);
        QFETCH(bool, handedOver);
        QVERIFY(accounts().storeUserCredentials({ { "email", stored }, { "password", "old-password" } }));
        openMenu();
        auto* menu = waitForScreen<TARNAuthMenuView>();
        if (!handedOver) {
            // Signed in: the menu offers "Log out"; a new account comes from the signed-out face.
            menu->pressedCreateNewAccount();
        } else {
            QTest::mouseClick(menu->createAccountButton(), Qt::LeftButton);
        }
        auto* create = waitForScreen<TARNAuthCreateAccountView>();
        type(create->emailTextField(), "fresh@example.org");
        type(create->passwordTextField(), "fresh-password");
        QTest::mouseClick(create->createAccountButton(), Qt::LeftButton);
        QTRY_COMPARE(m_completions, 1);
        QTRY_VERIFY(shownAlert(m_root));
        QCOMPARE(shownAlert(m_root)->alertTitle(), QStringLiteral("Account created"));
        const QMap<QString, QString> sent = lastRequest();
        QCOMPARE(sent.value("action"), QStringLiteral("create"));
        QCOMPARE(sent.contains("tmp_email"), handedOver);
        QCOMPARE(sent.contains("tmp_password"), handedOver);
        if (handedOver) {
            QCOMPARE(sent.value("tmp_email"), stored);
            QCOMPARE(sent.value("tmp_password"), QStringLiteral("old-password"));
        }
        QCOMPARE(accounts().storedEmail(), QStringLiteral("fresh@example.org"));
        std::optional<sv::Error> error;
        QVERIFY(!TARNKeychainWrapper::getPasswordForUsernameAndServiceName(stored, "svID", &error));
        QVERIFY(!error);
    }

    void aResetFromTheMenuReportsAndReturnsToTheMenuAndFromTheLoginFormToTheForm()
    {
        openMenu();
        auto* menu = waitForScreen<TARNAuthMenuView>();
        QTest::mouseClick(menu->forgottenPasswordButton(), Qt::LeftButton);
        auto* reset = waitForScreen<TARNAuthForgottenPasswordView>();
        type(reset->emailTextField(), "someone@example.org");
        QTest::mouseClick(reset->forgottenPasswordButton(), Qt::LeftButton);
        QTRY_COMPARE(m_completions, 1);
        QTRY_VERIFY(shownAlert(m_root));
        QCOMPARE(shownAlert(m_root)->alertTitle(), QStringLiteral("Password reset requested"));
        QCOMPARE(lastRequest().value("action"), QStringLiteral("request_reset"));
        QVERIFY(!lastRequest().contains("password"));
        chooseAlertAction(shownAlert(m_root), "Ok");
        QVERIFY(waitForScreen<TARNAuthMenuView>());

        QTest::mouseClick(menu->loginButton(), Qt::LeftButton);
        auto* login = waitForScreen<TARNAuthLoginView>();
        QTest::mouseClick(login->forgottenPasswordButton(), Qt::LeftButton);
        reset = waitForScreen<TARNAuthForgottenPasswordView>();
        reset->pressedForgottenPassword();
        QTRY_VERIFY(shownAlert(m_root));
        chooseAlertAction(shownAlert(m_root), "Ok");
        QVERIFY(waitForScreen<TARNAuthLoginView>());
        QCOMPARE(m_completions, 1);
    }

    void aTypedPasswordLivesNoLongerThanItsScreen()
    {
        openMenu();
        auto* menu = waitForScreen<TARNAuthMenuView>();
        QTest::mouseClick(menu->loginButton(), Qt::LeftButton);
        auto* login = waitForScreen<TARNAuthLoginView>();
        type(login->passwordTextField(), "typed-then-left");
        QCOMPARE(login->passwordTextField()->lineEdit()->echoMode(), QLineEdit::Password);
        QPointer<TARNAuthLoginView> weakLogin(login);
        auto* navigation = qobject_cast<sv::NavigationController*>(topmostPresented(m_root));
        navigation->pushViewController(new sv::ViewController, false);
        QTRY_VERIFY(!weakLogin || weakLogin->passwordTextField()->text().isEmpty());
    }
};

QTEST_MAIN(TestAccountScreens)
#include "tst_accountscreens.moc"
