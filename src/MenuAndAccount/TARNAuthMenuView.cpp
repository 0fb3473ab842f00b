#include <MenuAndAccount/TARNAuthMenuView.h>

#include <MenuAndAccount/TARNAuthCreateAccountView.h>
#include <MenuAndAccount/TARNAuthForgottenPasswordView.h>
#include <MenuAndAccount/TARNAuthLoginView.h>
#include <MenuAndAccount/TARNAuthManager.h>

#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>

#include <QLabel>
#include <QVBoxLayout>

TARNAuthMenuView::TARNAuthMenuView(Callback completion, Callback failure, QObject* parent)
    : TARNAuthFormView(std::move(completion), std::move(failure), parent)
{
    setObjectName(QStringLiteral("TARNAuthMenuView"));
}

void TARNAuthMenuView::viewDidLoad()
{
    TARNAuthFormView::viewDidLoad();
    navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
        sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { closePress(); }, this));
    setTitle(sv::localizedString("Skyvane ID"));

    m_loggedInView = new QWidget;
    m_loggedInView->setObjectName(QStringLiteral("loggedInView"));
    auto* inLayout = new QVBoxLayout(m_loggedInView);
    inLayout->setContentsMargins(0, 0, 0, 0);
    inLayout->setSpacing(12);
    m_loggedInAsLabel = new QLabel;
    m_loggedInAsLabel->setObjectName(QStringLiteral("loggedInAsLabel"));
    m_loggedInAsLabel->setWordWrap(true);
    inLayout->addWidget(m_loggedInAsLabel);
    m_logoutButton = makeButton(
        sv::localizedString("Log out"), true, [this] { pressedLogout(); }, inLayout);

    m_loggedOutView = new QWidget;
    m_loggedOutView->setObjectName(QStringLiteral("loggedOutView"));
    auto* outLayout = new QVBoxLayout(m_loggedOutView);
    outLayout->setContentsMargins(0, 0, 0, 0);
    outLayout->setSpacing(12);
    m_loginButton = makeButton(
        sv::localizedString("Login to an existing account"), true, [this] { pressedLogin(); }, outLayout);
    m_createAccountButton = makeButton(
        sv::localizedString("Create an account"), true, [this] { pressedCreateNewAccount(); }, outLayout);
    m_forgottenPasswordButton = makeButton(
        sv::localizedString("I've forgotten my password"), false, [this] { pressedForgottenPassword(); }, outLayout);

    pageLayout()->addWidget(m_loggedInView);
    pageLayout()->addWidget(m_loggedOutView);
    showFace(TARNAuthManager::sharedInstance().hasValidStoredCredentials());
}

void TARNAuthMenuView::showFace(bool loggedIn)
{
    if (loggedIn) {
        m_loggedInAsLabel->setText(sv::stringWithFormat(QStringLiteral("%@ %@"),
            { sv::localizedString("Logged in as"), TARNAuthManager::sharedInstance().storedEmail() }));
    }
    m_loggedInView->setVisible(loggedIn);
    m_loggedOutView->setVisible(!loggedIn);
}

void TARNAuthMenuView::pressedCreateNewAccount()
{
    if (sv::NavigationController* navigation = navigationController())
        navigation->pushViewController(new TARNAuthCreateAccountView(completionCallback(), failureCallback()), true);
}

void TARNAuthMenuView::pressedLogin()
{
    if (sv::NavigationController* navigation = navigationController())
        navigation->pushViewController(new TARNAuthLoginView(completionCallback(), failureCallback()), true);
}

void TARNAuthMenuView::pressedForgottenPassword()
{
    if (sv::NavigationController* navigation = navigationController())
        navigation->pushViewController(
            new TARNAuthForgottenPasswordView(completionCallback(), failureCallback()), true);
}

void TARNAuthMenuView::pressedLogout()
{
    TARNAuthManager::sharedInstance().removeStoredCredentials();
    showFace(false);
}

void TARNAuthMenuView::closePress()
{
    closeFlow();
}
