#include <MenuAndAccount/TARNAuthLoginView.h>

#include <MenuAndAccount/TARNAuthForgottenPasswordView.h>
#include <MenuAndAccount/TARNAuthManager.h>

#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>

TARNAuthLoginView::TARNAuthLoginView(Callback completion, Callback failure, QObject* parent)
    : TARNAuthFormView(std::move(completion), std::move(failure), parent)
{
    setObjectName(QStringLiteral("TARNAuthLoginView"));
}

void TARNAuthLoginView::viewDidLoad()
{
    TARNAuthFormView::viewDidLoad();
    buildForm({ sv::localizedString("Login"), sv::localizedString("Login to your account"),
                  sv::localizedString("If you have any problems, please contact") + QLatin1Char(' ')
                      + TARNAuthManager::supportAddress(),
                  sv::localizedString("Login to my account") },
        true);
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
    // A mistyped password does not sign out the account already kept here.
    sendForm(
        QStringLiteral("login"), true,
        [this](const QVariantMap& fields) {
            if (!keepAccount(fields,
                    sv::localizedString("Your Skyvane account could not be kept on this computer: its keyring did "
                                        "not accept the password. Please try again."),
                    sv::localizedString("Ok")))
                return;
            if (completionCallback())
                completionCallback()();
            dismissViewController(true);
        },
        "We were unable to access your Skyvane account. Please try again. If this problem persists, contact",
        sv::localizedString("Ok"));
}

void TARNAuthLoginView::pressedForgottenPassword()
{
    if (sv::NavigationController* navigation = navigationController())
        navigation->pushViewController(new TARNAuthForgottenPasswordView, true);
}
