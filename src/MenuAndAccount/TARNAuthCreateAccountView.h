#pragma once

#include <MenuAndAccount/TARNAuthFormView.h>

class QLabel;

namespace sv {
class Button;
class TextField;
} // namespace sv

// Makes a new account with an address and a password and signs in with it.
class TARNAuthCreateAccountView : public TARNAuthFormView {
    Q_OBJECT
public:
    TARNAuthCreateAccountView(Callback completion, Callback failure, QObject* parent = nullptr);

    [[nodiscard]] QLabel* createAccountLabel() const { return m_createAccountLabel; }
    [[nodiscard]] QLabel* createAccountDescriptionLabel() const { return m_createAccountDescriptionLabel; }
    [[nodiscard]] sv::Button* createAccountButton() const { return m_createAccountButton; }
    [[nodiscard]] sv::TextField* emailTextField() const { return m_emailTextField; }
    [[nodiscard]] sv::TextField* passwordTextField() const { return m_passwordTextField; }

    void pressedCreateAccount();

protected:
    void viewDidLoad() override;
    void submit() override { pressedCreateAccount(); }

private:
    QLabel* m_createAccountLabel = nullptr;
    QLabel* m_createAccountDescriptionLabel = nullptr;
    sv::Button* m_createAccountButton = nullptr;
    sv::TextField* m_emailTextField = nullptr;
    sv::TextField* m_passwordTextField = nullptr;
};
