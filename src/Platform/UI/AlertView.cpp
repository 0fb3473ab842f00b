#include <Platform/UI/AlertView.h>

#include <Platform/UI/AlertController.h>
#include <Platform/UI/Window.h>

namespace sv {

AlertView::AlertView(const QString& title, const QString& message, AlertViewDelegate* delegate,
    const QString& cancelButtonTitle, const QStringList& otherButtonTitles, QObject* parent)
    : QObject(parent)
    , m_title(title)
    , m_message(message)
    , m_delegate(delegate)
{
    if (!cancelButtonTitle.isEmpty()) {
        m_cancelButtonIndex = 0;
        m_buttonTitles << cancelButtonTitle;
    }
    m_buttonTitles << otherButtonTitles;
}

AlertView::~AlertView()
{
    if (m_controller)
        m_controller->dismissViewController(false);
}

bool AlertView::show()
{
    Window* window = Window::keyWindow();
    ViewController* root = window ? window->rootViewController() : nullptr;
    if (!root)
        return false;
    ViewController* top = root->frontmostPresentedViewController();
    auto* controller = new AlertController(m_title, m_message, AlertController::Style::Alert);
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        QPointer<AlertView> guard(this);
        controller->addAction({ m_buttonTitles[i],
            i == m_cancelButtonIndex ? AlertController::ActionStyle::Cancel : AlertController::ActionStyle::Default,
            [guard, i] {
                if (guard)
                    guard->chose(i);
            } });
    }
    m_controller = controller;
    top->presentViewController(controller, true);
    return true;
}

void AlertView::dismissWithClickedButtonIndexAnimated(int buttonIndex, bool animated)
{
    if (!m_controller) {
        chose(buttonIndex);
        return;
    }
    QPointer<AlertView> guard(this);
    m_controller->dismissViewController(animated, [guard, buttonIndex] {
        if (guard)
            guard->chose(buttonIndex);
    });
}

void AlertView::chose(int buttonIndex)
{
    m_controller = nullptr;
    QPointer<AlertView> guard(this);
    if (m_delegate)
        m_delegate->alertViewClickedButtonAtIndex(*this, buttonIndex);
    // Once answered the alert has served its purpose, unless an owner holds it.
    if (guard && !parent())
        deleteLater();
}

} // namespace sv
