#pragma once

#include <Platform/UI/SearchBar.h>

// The application's search field: the platform's search bar that takes the keyboard when it is
// focused and leaves the search on Escape.
class SearchBar : public sv::SearchBar {
    Q_OBJECT
public:
    explicit SearchBar(QWidget* parent = nullptr);
    ~SearchBar() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
