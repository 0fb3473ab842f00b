#include <MenuAndAccount/TARNAuthForgottenPasswordView.h>

#include <MenuAndAccount/TARNAuthManager.h>

#include <Platform/UI/AlertController.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TextField.h>

#include <QLabel>
#include <QPointer>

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
    setTitle(sv::localizedString("Forgotten password"));
    m_forgottenPasswordLabel = makeHeading(sv::localizedString("I've forgotten my password"));
    m_forgottenPasswordDescriptionLabel = makeDescription(sv::localizedString(
        "Don't worry, these things happen! We can send you instructions on how to reset your password to "
        "the email address associated with your account."));
    m_emailTextField = makeEmailField();
    m_forgottenPasswordButton
        = makeButton(sv::localizedString("Reset my password"), true, [this] { pressedForgottenPassword(); });
}

void TARNAuthForgottenPasswordView::pressedForgottenPassword()
{
    const QVariantMap fields { { QStringLiteral("action"), QStringLiteral("request_reset") },
        { QStringLiteral("email"), m_emailTextField->text() } };
    sendRequest(
        fields, false,
        [this] {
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
            auto* alert = new sv::AlertController(title, message, sv::AlertController::Style::Alert);
            alert->setObjectName(QStringLiteral("accountMessage"));
            alert->addAction({ sv::localizedString("Ok"), sv::AlertController::ActionStyle::Cancel, {} });
            previous->presentViewController(alert, true);
        },
        [this](const QByteArray& reply) {
            showMessage(sv::localizedString("Error"),
                failureMessage(reply,
                    "We were unable to request a password reset for your Skyvane account. Please "
                    "try again. If this problem persists, contact"),
                sv::localizedString("Ok"));
        });
}
