#pragma once

#include <MenuAndAccount/TARNAuthFormView.h>

// Signs in with an address and a password. As the root of its navigation controller it has
// "Close"; pushed from the account menu, the back button.
class TARNAuthLoginView : public TARNAuthFormView {
    Q_OBJECT
public:
    TARNAuthLoginView(Callback completion, Callback failure, QObject* parent = nullptr);

    [[nodiscard]] QLabel* loginLabel() const { return headingLabel(); }
    [[nodiscard]] QLabel* loginDescriptionLabel() const { return descriptionLabel(); }
    [[nodiscard]] sv::Button* loginButton() const { return submitButton(); }
    [[nodiscard]] sv::Button* forgottenPasswordButton() const { return m_forgottenPasswordButton; }
    using TARNAuthFormView::emailTextField;
    using TARNAuthFormView::passwordTextField;

    void pressedLoginButton();
    void pressedForgottenPassword();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void submit() override { pressedLoginButton(); }

private:
    sv::Button* m_forgottenPasswordButton = nullptr;
};
