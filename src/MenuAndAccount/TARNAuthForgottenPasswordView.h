#pragma once

#include <MenuAndAccount/TARNAuthFormView.h>

class QLabel;

namespace sv {
class Button;
class TextField;
} // namespace sv

// Asks the service to send password-reset instructions to an address.
class TARNAuthForgottenPasswordView : public TARNAuthFormView {
    Q_OBJECT
public:
    // Pushed from the login form: no blocks.
    explicit TARNAuthForgottenPasswordView(QObject* parent = nullptr);
    TARNAuthForgottenPasswordView(Callback completion, Callback failure, QObject* parent = nullptr);

    [[nodiscard]] QLabel* forgottenPasswordLabel() const { return m_forgottenPasswordLabel; }
    [[nodiscard]] QLabel* forgottenPasswordDescriptionLabel() const { return m_forgottenPasswordDescriptionLabel; }
    [[nodiscard]] sv::Button* forgottenPasswordButton() const { return m_forgottenPasswordButton; }
    [[nodiscard]] sv::TextField* emailTextField() const { return m_emailTextField; }

    void pressedForgottenPassword();

protected:
    void viewDidLoad() override;
    void submit() override { pressedForgottenPassword(); }

private:
    QLabel* m_forgottenPasswordLabel = nullptr;
    QLabel* m_forgottenPasswordDescriptionLabel = nullptr;
    sv::Button* m_forgottenPasswordButton = nullptr;
    sv::TextField* m_emailTextField = nullptr;
};
