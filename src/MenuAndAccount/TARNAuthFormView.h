#pragma once

#include <Platform/UI/TextField.h>
#include <TARNUI/TARNBaseViewController.h>

#include <QPointer>

#include <functional>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace sv {
class Button;
}

// What the account screens share: a white page of a heading, a description, text fields whose
// tags follow their order on screen (Return moves to the next, the last submits) and buttons;
// the caller's completion and failure blocks; the loading overlay and the one-button alerts.
// The three forms (login, new account, password reset) are that page with their own texts, an
// address field, a password field on two of them, and a main button that submits.
class TARNAuthFormView : public TARNBaseViewController, protected sv::TextFieldDelegate {
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    TARNAuthFormView(Callback completion, Callback failure, QObject* parent = nullptr);
    ~TARNAuthFormView() override;

    [[nodiscard]] const Callback& completionCallback() const { return m_completionCallback; }
    [[nodiscard]] const Callback& failureCallback() const { return m_failureCallback; }
    // Run once the screen has disappeared after "Close"; absent until then.
    [[nodiscard]] const Callback& exitCallback() const { return m_exitCallback; }
    // The form's fields by tag.
    [[nodiscard]] QList<sv::TextField*> textFields() const;

    // The account screens show only in portrait on a phone.
    bool shouldAutorotateToInterfaceOrientation(sv::InterfaceOrientation orientation) const override;
    unsigned supportedInterfaceOrientations() const override;

protected:
    void loadView() override;
    // Empties the password fields.
    void forgetTypedPasswords();
    void viewDidDisappear(bool animated) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool textFieldShouldReturn(sv::TextField& field) override;

    // What a form says: its title, the heading and description at the top of its page, and the
    // title of its main button.
    struct FormTexts {
        QString title;
        QString heading;
        QString description;
        QString button;
    };
    // Lays out a form's page: the heading, the description, the address field, the password
    // field when asked for, and the main button, which submits.
    void buildForm(const FormTexts& texts, bool withPassword);
    // The parts of a form's page; a form publishes them under its own names.
    [[nodiscard]] QLabel* headingLabel() const { return m_headingLabel; }
    [[nodiscard]] QLabel* descriptionLabel() const { return m_descriptionLabel; }
    [[nodiscard]] sv::Button* submitButton() const { return m_submitButton; }
    [[nodiscard]] sv::TextField* emailTextField() const { return m_emailTextField; }
    [[nodiscard]] sv::TextField* passwordTextField() const { return m_passwordTextField; }

    // Into the page, or into `layout` when given.
    [[nodiscard]] sv::Button* makeButton(
        const QString& title, bool primary, std::function<void()> action, QBoxLayout* layout = nullptr);
    [[nodiscard]] QVBoxLayout* pageLayout() const { return m_layout; }

    // Return in the last field.
    virtual void submit() { }
    // "Close": the failure block runs once the screen has gone.
    void closeFlow();

    // Sends an account request with the loading overlay up. The blocks run only while the screen
    // lives, with the overlay gone. A temporary account of this device is handed over to the
    // new login or account when `handOverTemporaryAccount` is set; no other credentials ever are.
    void sendRequest(QVariantMap fields, bool handOverTemporaryAccount, std::function<void()> success,
        std::function<void(const QByteArray& reply)> failure);
    // Sends a form: "action", then "email" and, on a form that has one, "password" as typed. A
    // failure says the service's "response" under "Error", else `failureFallback` and the support
    // address; its alert's button is `failureButton`.
    void sendForm(const QString& action, bool handOverTemporaryAccount,
        std::function<void(const QVariantMap& fields)> success, const char* failureFallback,
        const QString& failureButton);
    // Keeps the account the service accepted, and empties the password field. When the keyring
    // refuses the password, says `refusal` and answers false.
    [[nodiscard]] bool keepAccount(const QVariantMap& fields, const QString& refusal, const QString& button);
    // A one-button alert over the form, or over `presenter`.
    void showMessage(const QString& title, const QString& message, const QString& button);
    static void showMessage(
        sv::ViewController* presenter, const QString& title, const QString& message, const QString& button);

private:
    // The text of a failure: the service's "response", else `fallback` and the support address.
    [[nodiscard]] static QString failureMessage(const QByteArray& reply, const char* fallback);
    [[nodiscard]] QLabel* makeHeading(const QString& text);
    [[nodiscard]] QLabel* makeDescription(const QString& text);
    // Fields get consecutive tags in the order they are made.
    [[nodiscard]] sv::TextField* makeEmailField();
    [[nodiscard]] sv::TextField* makePasswordField();

    Callback m_completionCallback;
    Callback m_failureCallback;
    Callback m_exitCallback;
    QVBoxLayout* m_layout = nullptr;
    QLabel* m_headingLabel = nullptr;
    QLabel* m_descriptionLabel = nullptr;
    sv::TextField* m_emailTextField = nullptr;
    sv::TextField* m_passwordTextField = nullptr;
    sv::Button* m_submitButton = nullptr;
    QList<QPointer<sv::TextField>> m_fields;
};
