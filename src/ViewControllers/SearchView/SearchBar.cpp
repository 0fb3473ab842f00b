#include "SearchBar.h"

#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/TextField.h>

#include <QKeyEvent>
#include <QLineEdit>

SearchBar::SearchBar(QWidget* parent)
    : sv::SearchBar(parent)
    , m_activityIndicator(new sv::ActivityIndicatorView(sv::ActivityIndicatorView::Style::Gray, this))
{
    setObjectName(QStringLiteral("searchBar"));
    // Focusing the bar (the search shortcut does) puts the keyboard into its field.
    if (sv::TextField* field = searchTextField()) {
        setFocusProxy(field->lineEdit());
        field->lineEdit()->installEventFilter(this);
    }
    m_activityIndicator->resize(16, 16);
    m_activityIndicator->hide();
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

void SearchBar::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    sv::TextField* field = searchTextField();
    if (loading) {
        if (field) {
            m_previousLeftView = field->leftView();
            field->setLeftView(m_activityIndicator);
            m_activityIndicator->show();
        }
        m_activityIndicator->startAnimating();
    } else {
        if (field) {
            field->setLeftView(m_previousLeftView);
            if (m_previousLeftView)
                m_previousLeftView->show();
            m_previousLeftView = nullptr;
        }
        m_activityIndicator->stopAnimating();
        m_activityIndicator->hide();
    }
}
