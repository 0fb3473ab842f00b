#pragma once

#include <Platform/UI/ViewController.h>

#include <QPointer>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace sv {

class TextField;

// A message with choices, shown as a centred alert or as a sheet of actions (a popover beside
// its source on a wide window, a card on a narrow one).
class AlertController : public ViewController {
    Q_OBJECT
public:
    enum class Style { Alert, ActionSheet };
    enum class ActionStyle { Default, Cancel, Destructive };
    struct Action {
        QString title;
        ActionStyle style = ActionStyle::Default;
        std::function<void()> handler;
    };

    static constexpr int kPopoverSheetWidth = 300;

    AlertController(const QString& title, const QString& message, Style style, QObject* parent = nullptr);
    ~AlertController() override;

    void addAction(Action action);
    [[nodiscard]] const std::vector<Action>& actions() const { return m_actions; }
    [[nodiscard]] QString alertTitle() const { return m_title; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] Style preferredStyle() const { return m_style; }
    // As a click on the action's button: dismisses, then runs the handler. Only the first
    // action chosen runs; the alert has answered then.
    void triggerAction(int index);
    [[nodiscard]] bool hasAnswered() const { return m_answered; }
    // Escape chooses Cancel; an alert with one action and no Cancel takes that one (its OK).
    bool accessibilityPerformEscape() override;
    // Return with no button chosen: an alert of one action and no field takes it (its OK), as
    // Escape does; one of several choices waits for the user's. False when nothing was taken.
    bool triggerDefaultAction();

    // Alerts only (a sheet takes no text). The field is made at once and handed to `configure`;
    // it lives as long as the alert, so action handlers can read it. Return in a field runs
    // the first action that is not Cancel.
    void addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure = {});
    [[nodiscard]] QList<TextField*> textFields() const;

    // The size chosen for it, or else, once its view is made, the size its content needs at the
    // popover's width.
    [[nodiscard]] QSize preferredContentSize() const override;

protected:
    void loadView() override;

private:
    QString m_title;
    QString m_message;
    Style m_style;
    std::vector<Action> m_actions;
    QList<QPointer<TextField>> m_textFields;
    bool m_answered = false;
};

} // namespace sv
