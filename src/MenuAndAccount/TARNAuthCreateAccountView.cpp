#include <MenuAndAccount/TARNAuthCreateAccountView.h>

#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>

#include <QPointer>

TARNAuthCreateAccountView::TARNAuthCreateAccountView(Callback completion, Callback failure, QObject* parent)
    : TARNAuthFormView(std::move(completion), std::move(failure), parent)
{
    setObjectName(QStringLiteral("TARNAuthCreateAccountView"));
}

void TARNAuthCreateAccountView::viewDidLoad()
{
    TARNAuthFormView::viewDidLoad();
    buildForm({ sv::localizedString("Create Account"), sv::localizedString("Create an account"),
                  sv::localizedString("Skyvane accounts are free and give access to a number of special features"),
                  sv::localizedString("Create my free account") },
        true);
}

void TARNAuthCreateAccountView::pressedCreateAccount()
{
    // The creation-failed alert's "Ok" is not looked up in the string table.
    const QString ok = QStringLiteral("Ok");
    sendForm(
        QStringLiteral("create"), true,
        [this, ok](const QVariantMap& fields) {
            if (!keepAccount(fields,
                    sv::localizedString("Your Skyvane account has been created, but this computer's keyring did "
                                        "not accept its password. Please log in to it."),
                    ok))
                return;
            // The message stays up over the screen the flow was opened from.
            sv::ViewController* presenter = navigationController() ? navigationController()->presentingViewController()
                                                                   : presentingViewController();
            QPointer<sv::ViewController> weakPresenter(presenter);
            if (completionCallback())
                completionCallback()();
            dismissViewController(true, [weakPresenter] {
                if (!weakPresenter)
                    return;
                showMessage(weakPresenter, sv::localizedString("Account created"),
                    sv::localizedString("Thank you! Your Skyvane account has been setup successfully. We've logged you "
                                        "in automatically."),
                    sv::localizedString("Ok"));
            });
        },
        "We were unable to create your Skyvane account. Please try again. If this problem persists, contact", ok);
}
