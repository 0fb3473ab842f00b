#pragma once

#include <MenuAndAccount/TARNAuthFormView.h>

class QLabel;

namespace sv {
class Button;
class TextField;
} // namespace sv

// Signs in with an address and a password. As the root of its navigation controller it has
// "Close"; pushed from the account menu, the back button.
class TARNAuthLoginView : public TARNAuthFormView {
    Q_OBJECT
public:
    TARNAuthLoginView(Callback completion, Callback failure, QObject* parent = nullptr);

    [[nodiscard]] QLabel* loginLabel() const { return m_loginLabel; }
    [[nodiscard]] QLabel* loginDescriptionLabel() const { return m_loginDescriptionLabel; }
    [[nodiscard]] sv::Button* loginButton() const { return m_loginButton; }
    [[nodiscard]] sv::Button* forgottenPasswordButton() const { return m_forgottenPasswordButton; }
    [[nodiscard]] sv::TextField* emailTextField() const { return m_emailTextField; }
    [[nodiscard]] sv::TextField* passwordTextField() const { return m_passwordTextField; }

    void pressedLoginButton();
    void pressedForgottenPassword();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void submit() override { pressedLoginButton(); }

private:
    QLabel* m_loginLabel = nullptr;
    QLabel* m_loginDescriptionLabel = nullptr;
    sv::Button* m_loginButton = nullptr;
    sv::Button* m_forgottenPasswordButton = nullptr;
    sv::TextField* m_emailTextField = nullptr;
    sv::TextField* m_passwordTextField = nullptr;
};
