#include "SearchBar.h"

#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/TextField.h>

#include <QLineEdit>

SearchBar::SearchBar(QWidget* parent)
    : sv::SearchBar(parent)
    , m_activityIndicator(new sv::ActivityIndicatorView(sv::ActivityIndicatorView::Style::Gray, this))
{
    setObjectName(QStringLiteral("searchBar"));
    // Focusing the bar (the search shortcut does) puts the keyboard into its field.
    if (sv::TextField* field = searchTextField())
        setFocusProxy(field->lineEdit());
    m_activityIndicator->resize(16, 16);
    m_activityIndicator->hide();
}

SearchBar::~SearchBar() = default;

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
