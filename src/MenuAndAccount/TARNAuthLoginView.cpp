#include <MenuAndAccount/TARNAuthLoginView.h>

#include <MenuAndAccount/TARNAuthForgottenPasswordView.h>
#include <MenuAndAccount/TARNAuthManager.h>

#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TextField.h>

#include <QLabel>
#include <QPointer>

TARNAuthLoginView::TARNAuthLoginView(Callback completion, Callback failure, QObject* parent)
    : TARNAuthFormView(std::move(completion), std::move(failure), parent)
{
    setObjectName(QStringLiteral("TARNAuthLoginView"));
}

void TARNAuthLoginView::viewDidLoad()
{
    TARNAuthFormView::viewDidLoad();
    setTitle(sv::localizedString("Login"));
    m_loginLabel = makeHeading(sv::localizedString("Login to your account"));
    m_loginDescriptionLabel = makeDescription(sv::localizedString("If you have any problems, please contact")
        + QLatin1Char(' ') + TARNAuthManager::supportAddress());
    m_emailTextField = makeEmailField();
    m_passwordTextField = makePasswordField();
    m_loginButton = makeButton(sv::localizedString("Login to my account"), true, [this] { pressedLoginButton(); });
    m_forgottenPasswordButton
        = makeButton(sv::localizedString("I've forgotten my password"), false, [this] { pressedForgottenPassword(); });
}

void TARNAuthLoginView::viewWillAppear(bool animated)
{
    TARNAuthFormView::viewWillAppear(animated);
    sv::NavigationController* navigation = navigationController();
    const bool root = !navigation || navigation->viewControllers().size() < 2;
    if (root && !navigationItem()->leftBarButtonItem()) {
        navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
            sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { closeFlow(); }, this));
    }
}

void TARNAuthLoginView::pressedLoginButton()
{
    const QVariantMap fields { { QStringLiteral("action"), QStringLiteral("login") },
        { QStringLiteral("email"), m_emailTextField->text() },
        { QStringLiteral("password"), m_passwordTextField->text() } };
    sendRequest(
        fields, true,
        [this, fields] {
            if (!TARNAuthManager::sharedInstance().storeUserCredentials(fields)) {
                showMessage(sv::localizedString("Error"),
                    sv::localizedString("Your Skyvane account could not be kept on this computer: its keyring did "
                                        "not accept the password. Please try again."),
                    sv::localizedString("Ok"));
                return;
            }
            m_passwordTextField->setText({});
            if (completionCallback())
                completionCallback()();
            dismissViewController(true);
        },
        [this](const QByteArray& reply) {
            // A mistyped password does not sign out the account already kept here.
            showMessage(sv::localizedString("Error"),
                failureMessage(reply,
                    "We were unable to access your Skyvane account. Please try again. If this "
                    "problem persists, contact"),
                sv::localizedString("Ok"));
        });
}

void TARNAuthLoginView::pressedForgottenPassword()
{
    if (sv::NavigationController* navigation = navigationController())
        navigation->pushViewController(new TARNAuthForgottenPasswordView, true);
}
