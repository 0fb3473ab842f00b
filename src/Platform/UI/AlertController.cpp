#include <Platform/UI/AlertController.h>

#include <Platform/UI/CardActionButton.h>
#include <Platform/UI/TextField.h>
#include <Platform/UI/Window.h>

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace sv {

AlertController::AlertController(const QString& title, const QString& message, Style style, QObject* parent)
    : ViewController(parent)
    , m_title(title)
    , m_message(message)
    , m_style(style)
{
    // A sheet of actions on a wide window points at what it is about, as a popover; on a narrow
    // one it is a card, as an alert always is.
    const Window* window = Window::keyWindow();
    const bool wide = window && !window->traitCollection().isCompactInEitherDirection();
    setModalPresentationStyle(
        style == Style::ActionSheet && wide ? ModalPresentationStyle::Popover : ModalPresentationStyle::Alert);
}

AlertController::~AlertController()
{
    // Fields not yet placed in the alert's view have no parent to delete them.
    for (const auto& field : m_textFields)
        if (field && !field->parentWidget())
            delete field.data();
}

void AlertController::addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure)
{
    if (m_style != Style::Alert)
        return;
    auto* field = new TextField;
    field->setObjectName(QStringLiteral("alertTextField:%1").arg(m_textFields.size()));
    field->setBorderStyle(TextField::BorderStyle::Line);
    field->setClearButtonMode(TextField::ViewMode::WhileEditing);
    field->setMinimumHeight(26);
    field->addTarget(this, ControlEvent::EditingDidEndOnExit, [this](Control*) {
        for (int i = 0; i < int(m_actions.size()); ++i) {
            if (m_actions[size_t(i)].style != ActionStyle::Cancel) {
                triggerAction(i);
                return;
            }
        }
    });
    m_textFields.append(field);
    if (configure)
        configure(*field);
}

QList<TextField*> AlertController::textFields() const
{
    QList<TextField*> list;
    for (const auto& field : m_textFields)
        if (field)
            list.append(field);
    return list;
}

void AlertController::addAction(Action action)
{
    m_actions.push_back(std::move(action));
}

void AlertController::triggerAction(int index)
{
    // An alert answers once: the second click of a double-click, or a click while it fades out,
    // must not run an action again (a second bookmark, a second deletion).
    if (m_answered || index < 0 || index >= int(m_actions.size()))
        return;
    m_answered = true;
    auto handler = m_actions[size_t(index)].handler;
    // The handler runs once the alert has gone, so that it may present something new.
    dismissViewController(true, [handler] {
        if (handler)
            handler();
    });
}

QSize AlertController::preferredContentSize() const
{
    const QSize chosen = ViewController::preferredContentSize();
    QWidget* content = viewIfLoaded();
    if (chosen.isValid() || !content || !content->layout())
        return chosen;
    // As a popover a sheet is as tall as what it holds, not the height of a screen, so that it
    // fits beside what it points at instead of over it.
    QLayout* layout = content->layout();
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(kPopoverSheetWidth)
                                                   : layout->totalSizeHint().height();
    return { kPopoverSheetWidth, height };
}

bool AlertController::accessibilityPerformEscape()
{
    for (int i = 0; i < int(m_actions.size()); ++i)
        if (m_actions[size_t(i)].style == ActionStyle::Cancel) {
            triggerAction(i);
            return true;
        }
    if (m_style == Style::Alert && m_actions.size() == 1) {
        triggerAction(0);
        return true;
    }
    // A sheet of actions goes as a click outside it makes it go; an alert of several choices
    // and no Cancel waits for one of them.
    return m_style == Style::Alert;
}

bool AlertController::triggerDefaultAction()
{
    // A prompt's Return belongs to its field, which takes the first action that is not Cancel.
    if (m_style != Style::Alert || m_actions.size() != 1 || !textFields().isEmpty())
        return false;
    triggerAction(0);
    return true;
}

void AlertController::loadView()
{
    auto* root = new QFrame;
    root->setObjectName(QStringLiteral("alert"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(8);
    if (!m_title.isEmpty()) {
        auto* title = new QLabel(m_title, root);
        title->setObjectName(QStringLiteral("alertTitle"));
        QFont font = title->font();
        font.setBold(true);
        title->setFont(font);
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        layout->addWidget(title);
    }
    if (!m_message.isEmpty()) {
        auto* message = new QLabel(m_message, root);
        message->setObjectName(QStringLiteral("alertMessage"));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        layout->addWidget(message);
    }
    for (const auto& field : m_textFields) {
        if (!field)
            continue;
        field->setParent(root);
        layout->addWidget(field);
    }
    auto* buttons = new QWidget(root);
    QBoxLayout* buttonLayout = (m_style == Style::Alert && m_actions.size() == 2)
        ? static_cast<QBoxLayout*>(new QHBoxLayout(buttons))
        : static_cast<QBoxLayout*>(new QVBoxLayout(buttons));
    buttonLayout->setContentsMargins(0, 8, 0, 0);
    // Cancel goes last in a sheet, as people expect to find it at the bottom.
    std::vector<int> order;
    for (int i = 0; i < int(m_actions.size()); ++i)
        if (m_style == Style::Alert || m_actions[size_t(i)].style != ActionStyle::Cancel)
            order.push_back(i);
    if (m_style == Style::ActionSheet)
        for (int i = 0; i < int(m_actions.size()); ++i)
            if (m_actions[size_t(i)].style == ActionStyle::Cancel)
                order.push_back(i);
    for (int i : order) {
        const Action& action = m_actions[size_t(i)];
        auto* button = new CardActionButton(action.title, buttons);
        button->setObjectName(QStringLiteral("alertAction:%1").arg(action.title));
        QFont font = button->font();
        font.setBold(action.style == ActionStyle::Cancel);
        button->setFont(font);
        if (action.style == ActionStyle::Destructive)
            button->setStyleSheet(QStringLiteral("color: rgb(255, 59, 48);"));
        connect(button, &QPushButton::clicked, this, [this, i] { triggerAction(i); });
        buttonLayout->addWidget(button);
    }
    layout->addWidget(buttons);
    setView(root);
    if (!m_textFields.isEmpty() && m_textFields.first())
        m_textFields.first()->setFocus();
}

} // namespace sv
