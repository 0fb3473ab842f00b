/*
 * Holds what a navigation bar or toolbar shows: an item carries a title, picture, space or custom
 * view and hands out one widget for it, and a navigation item keeps the left and right lists. A
 * click on a built button runs through trigger, which emits a signal before it calls the stored
 * action. Widgets and listed items are held through QPointer, so one destroyed elsewhere reads as
 * null.
 */
#include <Platform/UI/BarButtonItem.h>

#include <Platform/UI/BarButton.h>

namespace sv {

BarButtonItem::BarButtonItem(const QString& title, Style style, std::function<void()> action, QObject* parent)
    : QObject(parent)
    , m_title(title)
    , m_style(style)
    , m_action(std::move(action))
{
}

BarButtonItem::BarButtonItem(const QIcon& image, std::function<void()> action, QObject* parent)
    : QObject(parent)
    , m_image(image)
    , m_action(std::move(action))
{
}

// A width passed with any other kind of item is dropped to 0.
BarButtonItem::BarButtonItem(SystemItem item, double width, QObject* parent)
    : QObject(parent)
    , m_systemItem(item)
    , m_width(item == SystemItem::FixedSpace ? width : 0)
{
}

BarButtonItem::BarButtonItem(QWidget* customView, QObject* parent)
    : QObject(parent)
    , m_customView(customView)
{
}

BarButtonItem::~BarButtonItem()
{
    // A parent widget may have destroyed either one already; the pointer is then null and the
    // delete does nothing.
    delete m_customView.data();
    delete m_button.data();
}

void BarButtonItem::setTitle(const QString& title)
{
    m_title = title;
    // A button built later takes its text from m_title, so only an existing one is updated.
    if (auto* button = qobject_cast<BarButton*>(m_button.data()))
        button->setText(title);
    emit changed();
}

void BarButtonItem::setEnabled(bool enabled)
{
    m_enabled = enabled;
    // Asking for the widget builds the button if there was none.
    if (QWidget* shown = widget())
        shown->setEnabled(enabled);
}

QWidget* BarButtonItem::widget()
{
    if (m_customView)
        return m_customView;
    if (!m_button) {
        auto* button = new BarButton;
        button->setFocusPolicy(Qt::NoFocus);
        if (!m_image.isNull()) {
            button->setIcon(m_image);
            button->setIconSize(QSize(24, 24));
        } else {
            button->setText(m_title);
            QFont font = button->font();
            font.setBold(m_style == Style::Done);
            button->setFont(font);
        }
        // Carries over a setEnabled made before the button existed.
        button->setEnabled(m_enabled);
        button->setObjectName(QStringLiteral("barButton:%1").arg(m_title));
        connect(button, &BarButton::clicked, this, &BarButtonItem::trigger);
        m_button = button;
    }
    return m_button;
}

void BarButtonItem::trigger()
{
    // Guards direct calls; a disabled button sends no clicks itself.
    if (!m_enabled)
        return;
    emit triggered();
    if (m_action)
        m_action();
}

void NavigationItem::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit changed();
}

void NavigationItem::setTitleView(QWidget* view)
{
    if (m_titleView == view)
        return;
    m_titleView = view;
    emit changed();
}

// Skips items destroyed since they were set and keeps the order of the rest, so callers get no
// null entries.
static QList<BarButtonItem*> alive(const QList<QPointer<BarButtonItem>>& items)
{
    QList<BarButtonItem*> result;
    for (const auto& item : items)
        if (item)
            result.append(item);
    return result;
}

QList<BarButtonItem*> NavigationItem::leftBarButtonItems() const
{
    return alive(m_left);
}
QList<BarButtonItem*> NavigationItem::rightBarButtonItems() const
{
    return alive(m_right);
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem* item, bool animated)
{
    Q_UNUSED(animated);
    // A null item becomes an empty list, which clears the side.
    setLeftBarButtonItems(item ? QList<BarButtonItem*> { item } : QList<BarButtonItem*> {});
}

void NavigationItem::setRightBarButtonItem(BarButtonItem* item, bool animated)
{
    Q_UNUSED(animated);
    setRightBarButtonItems(item ? QList<BarButtonItem*> { item } : QList<BarButtonItem*> {});
}

void NavigationItem::setLeftBarButtonItems(const QList<BarButtonItem*>& items)
{
    m_left.clear();
    for (auto* item : items)
        m_left.append(item);
    emit changed();
}

void NavigationItem::setRightBarButtonItems(const QList<BarButtonItem*>& items)
{
    m_right.clear();
    for (auto* item : items)
        m_right.append(item);
    emit changed();
}

void NavigationItem::setHidesBackButton(bool hides)
{
    if (m_hidesBackButton == hides)
        return;
    m_hidesBackButton = hides;
    emit changed();
}

} // namespace sv
