#pragma once

#include <Platform/UI/Presentation.h>
#include <Platform/UI/SearchBar.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/SearchView/SearchBar.h>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
class SearchContainerViewController;
class SearchManager;
class SearchResultsViewController;

namespace sv {
class DispatchQueue;
class OperationQueue;
class ViewController;
} // namespace sv

// The owner of the manager (the map screen) hears when a search opens and closes.
class SearchManagerDelegate {
public:
    virtual ~SearchManagerDelegate() = default;
    virtual void searchManagerDidBeginSearch(SearchManager& manager) = 0;
    virtual void searchManagerDidEndSearch(SearchManager& manager) = 0;
};

// The one object through which the map screen runs a search: its field, shown in the map
// screen's bar; a fresh results screen in a fresh container for every search it opens (a
// popover on a wide window, over the full window on a narrow one); the 0.5 s pause after
// typing before a search runs; the recent search terms; and the queue of the search's work.
class SearchManager : public QObject,
                      public sv::SearchBarDelegate,
                      public sv::PopoverPresentationControllerDelegate,
                      public TARNSearchManaging {
    Q_OBJECT
public:
    static constexpr int kSearchDelayMilliseconds = 500;
    // Where the popover's arrow points, down from the top of the map screen, when the map
    // screen has no bar to hang it from.
    static constexpr int kPopoverAnchorY = 44;

    // `presenter` is the screen that shows the search (the map container screen).
    explicit SearchManager(sv::ViewController* presenter = nullptr, QObject* parent = nullptr);
    ~SearchManager() override;

    [[nodiscard]] SearchBar* searchBar() const override;
    [[nodiscard]] sv::OperationQueue& queue() const { return *m_queue; }
    [[nodiscard]] SearchManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SearchManagerDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] sv::ViewController* presenter() const { return m_presenter; }
    [[nodiscard]] int recentSearchLimit() const { return m_recentSearchLimit; }
    [[nodiscard]] bool searchActive() const { return m_searchActive; }
    [[nodiscard]] SearchContainerViewController* searchContainerVC() const;
    [[nodiscard]] SearchResultsViewController* searchVC() const;
    [[nodiscard]] bool searchTimerActive() const;

    [[nodiscard]] QStringList recentSearchTerms() const;
    void addRecentSearch(const QString& term);

    // Opens the search unless one is open.
    void openSearch();
    // The debounce timer's action: searches the bar's text, trimmed of blanks and tabs.
    void triggerAutomaticSearch();
    // Searches the term as it is.
    void performSearch(const QString& term);
    // Closes the search; the completion always runs, after the results have gone when there
    // are results to dismiss, at once otherwise. A pending search is cancelled.
    void closeSearch(std::function<void()> completion = {}) override;

    // The map screen's side.
    [[nodiscard]] bool isSearchContainer(const sv::ViewController* presented) const override;
    void focusSearchBar() override;

    // Search field.
    void searchBarTextDidBeginEditing(sv::SearchBar& bar) override;
    void searchBarTextDidChange(sv::SearchBar& bar, const QString& text) override;
    // Escape in the field: closes the search.
    void searchBarCancelButtonClicked(sv::SearchBar& bar) override;

    // Presentation.
    sv::ViewController* viewControllerForAdaptivePresentationStyle(
        sv::PopoverPresentationController& controller, sv::ModalPresentationStyle style) override;
    void prepareForPopoverPresentation(sv::PopoverPresentationController& controller) override;
    void popoverPresentationControllerDidDismissPopover(sv::PopoverPresentationController& controller) override;

private:
    [[nodiscard]] int popoverAnchorY() const;

    QPointer<SearchBar> m_searchBar;
    int m_recentSearchLimit = 25;
    bool m_searchActive = false;
    QPointer<SearchContainerViewController> m_searchContainerVC;
    QPointer<SearchResultsViewController> m_searchVC;
    QTimer* m_searchTimer = nullptr;
    std::unique_ptr<sv::DispatchQueue> m_dispatchQueue;
    std::unique_ptr<sv::OperationQueue> m_queue;
    SearchManagerDelegate* m_delegate = nullptr;
    QPointer<sv::ViewController> m_presenter;
};

// The map container's search: a manager whose delegate is the container.
[[nodiscard]] std::unique_ptr<TARNSearchManaging> makeMapContainerSearch(TARNMapContainerViewController& container);
