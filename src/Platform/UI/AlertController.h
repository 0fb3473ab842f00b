#pragma once

#include "ViewController.h"

#include <functional>
#include <vector>

class QVBoxLayout;

namespace sv {

// A message with choices, shown as a centred alert or as a sheet of actions.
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

    AlertController(const QString& title, const QString& message, Style style, QObject* parent = nullptr);

    void addAction(Action action);
    [[nodiscard]] const std::vector<Action>& actions() const { return m_actions; }
    [[nodiscard]] QString alertTitle() const { return m_title; }
    [[nodiscard]] QString message() const { return m_message; }
    [[nodiscard]] Style preferredStyle() const { return m_style; }
    // As a click on the action's button: dismisses, then runs the handler.
    void triggerAction(int index);

protected:
    void loadView() override;

private:
    QString m_title;
    QString m_message;
    Style m_style;
    std::vector<Action> m_actions;
};

} // namespace sv
