#include <MenuAndAccount/TARNAuthCreateAccountView.h>

#include <MenuAndAccount/TARNAuthManager.h>

#include <Platform/UI/AlertController.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TextField.h>

#include <QLabel>
#include <QPointer>

TARNAuthCreateAccountView::TARNAuthCreateAccountView(Callback completion, Callback failure, QObject* parent)
    : TARNAuthFormView(std::move(completion), std::move(failure), parent)
{
    setObjectName(QStringLiteral("TARNAuthCreateAccountView"));
}

void TARNAuthCreateAccountView::viewDidLoad()
{
    TARNAuthFormView::viewDidLoad();
    setTitle(sv::localizedString("Create Account"));
    m_createAccountLabel = makeHeading(sv::localizedString("Create an account"));
    m_createAccountDescriptionLabel = makeDescription(
        sv::localizedString("Skyvane accounts are free and give access to a number of special features"));
    m_emailTextField = makeEmailField();
    m_passwordTextField = makePasswordField();
    m_createAccountButton
        = makeButton(sv::localizedString("Create my free account"), true, [this] { pressedCreateAccount(); });
}

void TARNAuthCreateAccountView::pressedCreateAccount()
{
    const QVariantMap fields { { QStringLiteral("action"), QStringLiteral("create") },
        { QStringLiteral("email"), m_emailTextField->text() },
        { QStringLiteral("password"), m_passwordTextField->text() } };
    sendRequest(
        fields, true,
        [this, fields] {
            if (!TARNAuthManager::sharedInstance().storeUserCredentials(fields)) {
                showMessage(sv::localizedString("Error"),
                    sv::localizedString("Your Skyvane account has been created, but this computer's keyring did "
                                        "not accept its password. Please log in to it."),
                    QStringLiteral("Ok"));
                return;
            }
            m_passwordTextField->setText({});
            // The message stays up over the screen the flow was opened from.
            sv::ViewController* presenter = navigationController() ? navigationController()->presentingViewController()
                                                                   : presentingViewController();
            QPointer<sv::ViewController> weakPresenter(presenter);
            if (completionCallback())
                completionCallback()();
            dismissViewController(true, [weakPresenter] {
                if (!weakPresenter)
                    return;
                auto* alert = new sv::AlertController(sv::localizedString("Account created"),
                    sv::localizedString("Thank you! Your Skyvane account has been setup successfully. We've logged you "
                                        "in automatically."),
                    sv::AlertController::Style::Alert);
                alert->setObjectName(QStringLiteral("accountMessage"));
                alert->addAction({ sv::localizedString("Ok"), sv::AlertController::ActionStyle::Cancel, {} });
                weakPresenter->presentViewController(alert, true);
            });
        },
        [this](const QByteArray& reply) {
            showMessage(sv::localizedString("Error"),
                failureMessage(reply,
                    "We were unable to create your Skyvane account. Please try again. If this "
                    "problem persists, contact"),
                QStringLiteral("Ok"));
        });
}
