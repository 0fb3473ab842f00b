#pragma once

#include <MenuAndAccount/TARNAuthFormView.h>

// Asks the service to send password-reset instructions to an address.
class TARNAuthForgottenPasswordView : public TARNAuthFormView {
    Q_OBJECT
public:
    // Pushed from the login form: no blocks.
    explicit TARNAuthForgottenPasswordView(QObject* parent = nullptr);
    TARNAuthForgottenPasswordView(Callback completion, Callback failure, QObject* parent = nullptr);

    [[nodiscard]] QLabel* forgottenPasswordLabel() const { return headingLabel(); }
    [[nodiscard]] QLabel* forgottenPasswordDescriptionLabel() const { return descriptionLabel(); }
    [[nodiscard]] sv::Button* forgottenPasswordButton() const { return submitButton(); }
    using TARNAuthFormView::emailTextField;

    void pressedForgottenPassword();

protected:
    void viewDidLoad() override;
    void submit() override { pressedForgottenPassword(); }
};
