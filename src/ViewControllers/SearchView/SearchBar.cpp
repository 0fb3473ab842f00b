#include <ViewControllers/SearchView/SearchBar.h>

#include <Platform/UI/TextField.h>

#include <QKeyEvent>
#include <QLineEdit>

SearchBar::SearchBar(QWidget* parent)
    : sv::SearchBar(parent)
{
    setObjectName(QStringLiteral("searchBar"));
    // Focusing the bar (the search shortcut does) puts the keyboard into its field.
    if (sv::TextField* field = searchTextField()) {
        setFocusProxy(field->lineEdit());
        field->lineEdit()->installEventFilter(this);
    }
}

SearchBar::~SearchBar() = default;

bool SearchBar::eventFilter(QObject* watched, QEvent* event)
{
    // Escape in the field does what a desktop user expects of it: it leaves the search, as the
    // map screen's Cancel does where the window is narrow.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && delegate()) {
        delegate()->searchBarCancelButtonClicked(*this);
        return true;
    }
    return sv::SearchBar::eventFilter(watched, event);
}
