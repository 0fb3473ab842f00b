#pragma once

#include <MenuAndAccount/TARNAuthFormView.h>

// Makes a new account with an address and a password and signs in with it.
class TARNAuthCreateAccountView : public TARNAuthFormView {
    Q_OBJECT
public:
    TARNAuthCreateAccountView(Callback completion, Callback failure, QObject* parent = nullptr);

    [[nodiscard]] QLabel* createAccountLabel() const { return headingLabel(); }
    [[nodiscard]] QLabel* createAccountDescriptionLabel() const { return descriptionLabel(); }
    [[nodiscard]] sv::Button* createAccountButton() const { return submitButton(); }
    using TARNAuthFormView::emailTextField;
    using TARNAuthFormView::passwordTextField;

    void pressedCreateAccount();

protected:
    void viewDidLoad() override;
    void submit() override { pressedCreateAccount(); }
};
