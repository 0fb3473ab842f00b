#pragma once

#include <Platform/UI/AlertController.h>

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace sv {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    // The cancel button is index 0 when there is one, the other buttons follow in order.
    virtual void alertViewClickedButtonAtIndex(AlertView& alertView, int buttonIndex) = 0;
};

// The phone platform's older alert: made with its buttons and a delegate, shown over whatever
// the key window shows, and answered through the delegate with the index of the button
// chosen. A shown alert keeps itself alive until a button is chosen, then goes.
class AlertView : public QObject {
    Q_OBJECT
public:
    AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
        const QString& cancelButtonTitle, const QStringList& otherButtonTitles, QObject* parent = nullptr);
    ~AlertView() override;

    [[nodiscard]] QString title() const { return m_title; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] AlertViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AlertViewDelegate* delegate) { m_delegate = delegate; }
    // Tells alerts of one delegate apart.
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] int numberOfButtons() const { return int(m_buttonTitles.size()); }
    [[nodiscard]] QString buttonTitleAtIndex(int index) const { return m_buttonTitles.value(index); }
    // -1 without a cancel button.
    [[nodiscard]] int cancelButtonIndex() const { return m_cancelButtonIndex; }
    [[nodiscard]] bool isVisible() const { return m_controller != nullptr; }

    // Presents the alert over the key window's topmost screen; false when there is no window.
    bool show();
    // As a click on the button.
    void dismissWithClickedButtonIndexAnimated(int buttonIndex, bool animated);

private:
    void chose(int buttonIndex);

    QString m_title;
    QString m_message;
    AlertViewDelegate* m_delegate = nullptr;
    QStringList m_buttonTitles;
    int m_cancelButtonIndex = -1;
    int m_tag = 0;
    QPointer<AlertController> m_controller;
};

} // namespace sv
