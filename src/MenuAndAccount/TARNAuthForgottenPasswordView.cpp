#include <MenuAndAccount/TARNAuthForgottenPasswordView.h>

#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>

TARNAuthForgottenPasswordView::TARNAuthForgottenPasswordView(QObject* parent)
    : TARNAuthForgottenPasswordView({}, {}, parent)
{
}

TARNAuthForgottenPasswordView::TARNAuthForgottenPasswordView(Callback completion, Callback failure, QObject* parent)
    : TARNAuthFormView(std::move(completion), std::move(failure), parent)
{
    setObjectName(QStringLiteral("TARNAuthForgottenPasswordView"));
}

void TARNAuthForgottenPasswordView::viewDidLoad()
{
    TARNAuthFormView::viewDidLoad();
    buildForm({ sv::localizedString("Forgotten password"), sv::localizedString("I've forgotten my password"),
                  sv::localizedString("Don't worry, these things happen! We can send you instructions on how to "
                                      "reset your password to the email address associated with your account."),
                  sv::localizedString("Reset my password") },
        false);
}

void TARNAuthForgottenPasswordView::pressedForgottenPassword()
{
    sendForm(
        QStringLiteral("request_reset"), false,
        [this](const QVariantMap&) {
            const QString title = QStringLiteral("Password reset requested");
            const QString message
                = sv::localizedString("We've sent instructions to the email associated with your account");
            if (completionCallback())
                completionCallback()();
            sv::NavigationController* navigation = navigationController();
            const QList<sv::ViewController*> stack
                = navigation ? navigation->viewControllers() : QList<sv::ViewController*>();
            if (stack.size() < 2) {
                showMessage(title, message, sv::localizedString("Ok"));
                return;
            }
            // The message shows over the screen the form returns to.
            sv::ViewController* previous = stack.at(stack.size() - 2);
            navigation->popViewControllerAnimated(true);
            showMessage(previous, title, message, sv::localizedString("Ok"));
        },
        "We were unable to request a password reset for your Skyvane account. Please try again. If this problem "
        "persists, contact",
        sv::localizedString("Ok"));
}
