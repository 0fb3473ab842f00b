#include <ViewControllers/SearchView/SearchManager.h>

#include <ViewControllers/SearchView/RecentSearchTerms.h>
#include <ViewControllers/SearchView/SearchBar.h>
#include <ViewControllers/SearchView/SearchContainerViewController.h>
#include <ViewControllers/SearchView/SearchResultsViewController.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/OperationQueue.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TextField.h>

#include <QTimer>

namespace {

// Blanks and tabs at either end; line breaks stay.
QString trimmedOfBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

class ContainerDelegate : public SearchManagerDelegate {
public:
    explicit ContainerDelegate(TARNMapContainerViewController& container)
        : m_container(&container)
    {
    }
    void searchManagerDidBeginSearch(SearchManager&) override
    {
        if (m_container)
            m_container->searchManagerDidBeginSearch();
    }
    void searchManagerDidEndSearch(SearchManager&) override
    {
        if (m_container)
            m_container->searchManagerDidEndSearch();
    }

private:
    QPointer<TARNMapContainerViewController> m_container;
};

class MapContainerSearch : public SearchManager {
public:
    explicit MapContainerSearch(TARNMapContainerViewController& container)
        : SearchManager(&container)
        , m_delegate(container)
    {
        setDelegate(&m_delegate);
    }

private:
    ContainerDelegate m_delegate;
};

} // namespace

SearchManager::SearchManager(sv::ViewController* presenter, QObject* parent)
    : QObject(parent)
    , m_searchBar(new SearchBar)
    , m_searchTimer(new QTimer(this))
    , m_dispatchQueue(
          std::make_unique<sv::DispatchQueue>("net.tarnwick.search.queue", sv::DispatchQueue::Kind::Concurrent))
    , m_queue(std::make_unique<sv::OperationQueue>("net.tarnwick.search", 6))
    , m_presenter(presenter)
{
    m_queue->setUnderlyingQueue(m_dispatchQueue.get());
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMilliseconds);
    connect(m_searchTimer, &QTimer::timeout, this, &SearchManager::triggerAutomaticSearch);
    m_searchBar->setPlaceholder(sv::localizedString("Search Skyvane"));
    m_searchBar->setDelegate(this);
    m_searchBar->setSearchBarStyle(sv::SearchBar::Style::Minimal);
    m_searchBar->setImageForSearchBarIcon(
        sv::imageNamed(QStringLiteral("transparent")), sv::SearchBar::Icon::ResultsList);
}

SearchManager::~SearchManager()
{
    m_queue->cancelAllOperations();
    m_queue->waitUntilAllOperationsAreFinished();
    if (m_searchBar) {
        m_searchBar->setDelegate(nullptr);
        if (!m_searchBar->parent())
            delete m_searchBar;
    }
}

SearchBar* SearchManager::searchBar() const
{
    return m_searchBar;
}

SearchContainerViewController* SearchManager::searchContainerVC() const
{
    return m_searchContainerVC;
}

SearchResultsViewController* SearchManager::searchVC() const
{
    return m_searchVC;
}

bool SearchManager::searchTimerActive() const
{
    return m_searchTimer->isActive();
}

QStringList SearchManager::recentSearchTerms() const
{
    return RecentSearchTerms::recentSearchTerms();
}

void SearchManager::addRecentSearch(const QString& term)
{
    RecentSearchTerms::addRecentSearch(term);
}

void SearchManager::openSearch()
{
    if (m_searchActive)
        return;
    m_searchActive = true;
    auto* results = new SearchResultsViewController(this);
    m_searchVC = results;
    m_searchContainerVC = new SearchContainerViewController(results);
    if (m_delegate)
        m_delegate->searchManagerDidBeginSearch(*this);
    m_searchContainerVC->setModalPresentationStyle(sv::ModalPresentationStyle::Popover);
    m_searchContainerVC->popoverPresentationController()->setDelegate(this);
    if (!m_presenter) {
        delete m_searchContainerVC;
        return;
    }
    m_presenter->presentViewController(m_searchContainerVC, true);
    // A presenter busy with another screen refuses the results: the search then ends as it
    // began, rather than leaving the bar in its search layout with no results under it.
    if (!m_searchContainerVC || m_searchContainerVC->presentingViewController() != m_presenter) {
        closeSearch({});
        return;
    }
    sv::PopoverPresentationController* popover = m_searchContainerVC->popoverPresentationController();
    QWidget* anchor = m_presenter->view();
    popover->setPermittedArrowDirections(unsigned(sv::PopoverArrowDirection::Up));
    popover->setSourceView(anchor);
    popover->setSourceRect(QRect(anchor->width() / 2, popoverAnchorY(), 1, 1));
    popover->setDelegate(this);
    QList<QWidget*> passthrough { m_searchBar };
    if (sv::NavigationController* navigation = m_presenter->navigationController())
        passthrough = { navigation->navigationBar() };
    popover->setPassthroughViews(passthrough);
}

int SearchManager::popoverAnchorY() const
{
    // The map runs under a translucent bar: the results hang from the bar's lower edge, not
    // from the top of the map screen, so that they never cover the field.
    QWidget* anchor = m_presenter ? m_presenter->view() : nullptr;
    sv::NavigationController* navigation = m_presenter ? m_presenter->navigationController() : nullptr;
    QWidget* bar = navigation ? navigation->navigationBar() : nullptr;
    if (!anchor || !bar || !bar->isVisible())
        return kPopoverAnchorY;
    return std::max(
        0, bar->mapTo(bar->window(), QPoint(0, bar->height())).y() - anchor->mapTo(anchor->window(), QPoint(0, 0)).y());
}

void SearchManager::searchBarTextDidBeginEditing(sv::SearchBar& bar)
{
    Q_UNUSED(bar);
    openSearch();
}

void SearchManager::searchBarTextDidChange(sv::SearchBar& bar, const QString& text)
{
    Q_UNUSED(bar);
    Q_UNUSED(text);
    m_searchTimer->start();
}

void SearchManager::searchBarCancelButtonClicked(sv::SearchBar& bar)
{
    Q_UNUSED(bar);
    if (m_searchActive)
        closeSearch({});
}

void SearchManager::triggerAutomaticSearch()
{
    if (!m_searchBar)
        return;
    // A field emptied with its clear button or by deleting the text searches for nothing: the
    // start page comes back instead of the results of the text that is gone.
    if (m_searchVC)
        m_searchVC->performSearch(trimmedOfBlanks(m_searchBar->text()));
}

void SearchManager::performSearch(const QString& term)
{
    if (m_searchVC)
        m_searchVC->performSearch(term);
}

void SearchManager::closeSearch(std::function<void()> completion)
{
    m_searchTimer->stop();
    if (m_searchBar) {
        m_searchBar->resignFirstResponder();
        m_searchBar->setDelegate(nullptr);
        m_searchBar->setText(QString());
        m_searchBar->setLoading(false);
        m_searchBar->setDelegate(this);
    }
    if (m_delegate)
        m_delegate->searchManagerDidEndSearch(*this);
    m_searchActive = false;
    if (!m_searchVC || !m_searchContainerVC || !m_searchContainerVC->presentingViewController()) {
        m_searchVC = nullptr;
        if (completion)
            completion();
        return;
    }
    QPointer<SearchManager> weakSelf(this);
    m_searchContainerVC->dismissViewController(true, [weakSelf, completion = std::move(completion)] {
        if (completion)
            completion();
        if (weakSelf)
            weakSelf->m_searchVC = nullptr;
    });
}

bool SearchManager::isSearchContainer(const sv::ViewController* presented) const
{
    return presented && presented == m_searchContainerVC.data();
}

void SearchManager::focusSearchBar()
{
    if (!m_searchBar)
        return;
    // Opened first, so that the bar that holds the field is on screen to take the keyboard.
    // Where the window is not active the field takes no focus and so begins no editing; the
    // search opens all the same.
    openSearch();
    m_searchBar->becomeFirstResponder();
}

sv::ViewController* SearchManager::viewControllerForAdaptivePresentationStyle(
    sv::PopoverPresentationController& controller, sv::ModalPresentationStyle style)
{
    Q_UNUSED(controller);
    Q_UNUSED(style);
    if (m_searchContainerVC) {
        m_searchContainerVC->setShowingAsPopover(false);
        m_searchContainerVC->configure();
    }
    return nullptr;
}

void SearchManager::prepareForPopoverPresentation(sv::PopoverPresentationController& controller)
{
    Q_UNUSED(controller);
    if (m_searchContainerVC) {
        m_searchContainerVC->setShowingAsPopover(true);
        m_searchContainerVC->configure();
    }
}

void SearchManager::popoverPresentationControllerDidDismissPopover(sv::PopoverPresentationController& controller)
{
    Q_UNUSED(controller);
    closeSearch({});
}

std::unique_ptr<TARNSearchManaging> makeMapContainerSearch(TARNMapContainerViewController& container)
{
    return std::make_unique<MapContainerSearch>(container);
}
