#pragma once

#include <MenuAndAccount/TARNAuthFormView.h>

class QLabel;

namespace sv {
class Button;
}

// The account menu: signed in, who as and "Log out"; signed out, the ways to log in, create an
// account or ask for a new password. The face is chosen once, when the screen loads.
class TARNAuthMenuView : public TARNAuthFormView {
    Q_OBJECT
public:
    TARNAuthMenuView(Callback completion, Callback failure, QObject* parent = nullptr);

    [[nodiscard]] QWidget* loggedInView() const { return m_loggedInView; }
    [[nodiscard]] QWidget* loggedOutView() const { return m_loggedOutView; }
    [[nodiscard]] QLabel* loggedInAsLabel() const { return m_loggedInAsLabel; }
    [[nodiscard]] sv::Button* createAccountButton() const { return m_createAccountButton; }
    [[nodiscard]] sv::Button* loginButton() const { return m_loginButton; }
    [[nodiscard]] sv::Button* forgottenPasswordButton() const { return m_forgottenPasswordButton; }
    [[nodiscard]] sv::Button* logoutButton() const { return m_logoutButton; }

    void pressedCreateNewAccount();
    void pressedLogin();
    void pressedForgottenPassword();
    void pressedLogout();
    void closePress();

protected:
    void viewDidLoad() override;

private:
    void showFace(bool loggedIn);

    QWidget* m_loggedInView = nullptr;
    QWidget* m_loggedOutView = nullptr;
    QLabel* m_loggedInAsLabel = nullptr;
    sv::Button* m_createAccountButton = nullptr;
    sv::Button* m_loginButton = nullptr;
    sv::Button* m_forgottenPasswordButton = nullptr;
    sv::Button* m_logoutButton = nullptr;
};
