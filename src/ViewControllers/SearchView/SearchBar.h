#pragma once

#include <Platform/UI/SearchBar.h>

#include <QPointer>

namespace sv {
class ActivityIndicatorView;
}

// The application's search field: the platform's search bar with a loading state, in which a
// small spinning indicator stands in the place of the magnifying glass until loading ends.
class SearchBar : public sv::SearchBar {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);
    ~SearchBar() override;

    [[nodiscard]] bool loading() const { return m_loading; }
    // Setting the value it already has does nothing.
    void setLoading(bool loading);
    [[nodiscard]] sv::ActivityIndicatorView* activityIndicator() const { return m_activityIndicator; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_previousLeftView;
    sv::ActivityIndicatorView* m_activityIndicator = nullptr;
    bool m_loading = false;
};
