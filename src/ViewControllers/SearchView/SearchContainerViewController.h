#pragma once

#include <Platform/UI/ViewController.h>

#include <QPointer>

class SearchResultsViewController;

// The screen the search manager presents while a search is open: it holds the results screen
// as its only child, at the popover's top as a popover, or below the map screen's bar when it
// covers the whole window (the bar stays in use above it: the map screen's Cancel and the
// field keep working).
class SearchContainerViewController : public sv::ViewController {
    Q_OBJECT
public:
    explicit SearchContainerViewController(SearchResultsViewController* searchVC, QObject* parent = nullptr);
    ~SearchContainerViewController() override;

    [[nodiscard]] SearchResultsViewController* searchVC() const;
    [[nodiscard]] QWidget* containerView() const { return m_containerView; }
    [[nodiscard]] bool showingAsPopover() const { return m_showingAsPopover; }
    void setShowingAsPopover(bool showing) { m_showingAsPopover = showing; }
    // Where the results start: 0 in a popover, below the map screen's bar otherwise.
    [[nodiscard]] int topConstraint() const { return m_topConstraint; }

    void configure();
    void configureForPopover();
    void configureForFullScreen();
    // Dismisses what the container presents (or the container) and gives the keyboard back to
    // the search field.
    void dismissModal(bool animated);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

private:
    [[nodiscard]] int topInset() const;
    void placeResults();

    QPointer<SearchResultsViewController> m_searchVC;
    QWidget* m_containerView = nullptr;
    int m_topConstraint = 0;
    bool m_showingAsPopover = false;
};
