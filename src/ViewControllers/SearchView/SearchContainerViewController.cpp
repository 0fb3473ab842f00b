#include <ViewControllers/SearchView/SearchContainerViewController.h>

#include <ViewControllers/SearchView/SearchBar.h>
#include <ViewControllers/SearchView/SearchManager.h>
#include <ViewControllers/SearchView/SearchResultsViewController.h>

#include <Platform/UI/NavigationController.h>

#include <QEvent>
#include <QPalette>

namespace {
// Lays the container out whenever its root view changes size.
class ResizeWatcher : public QObject {
public:
    explicit ResizeWatcher(std::function<void()> onResize, QObject* parent)
        : QObject(parent)
        , m_onResize(std::move(onResize))
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            m_onResize();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onResize;
};
} // namespace

SearchContainerViewController::SearchContainerViewController(SearchResultsViewController* searchVC, QObject* parent)
    : sv::ViewController(parent)
    , m_searchVC(searchVC)
{
    setObjectName(QStringLiteral("searchContainer"));
    setPreferredContentSize(QSize(420, 560));
}

SearchContainerViewController::~SearchContainerViewController() = default;

SearchResultsViewController* SearchContainerViewController::searchVC() const
{
    return m_searchVC;
}

void SearchContainerViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("searchContainerView"));
    root->setAttribute(Qt::WA_TranslucentBackground);
    m_containerView = new QWidget(root);
    m_containerView->setObjectName(QStringLiteral("searchResultsContainer"));
    // The root is clear, so that over the whole window the map screen's bar is seen above the
    // results; the results themselves stand on the window's ground, not over the map.
    m_containerView->setAutoFillBackground(true);
    setView(root);
    root->installEventFilter(new ResizeWatcher([this] { placeResults(); }, this));
}

void SearchContainerViewController::viewDidLoad()
{
    if (!m_searchVC)
        return;
    addChildViewController(m_searchVC);
    m_searchVC->willMoveToParentViewController(this);
    m_searchVC->view()->setParent(m_containerView);
    m_searchVC->view()->show();
    m_searchVC->didMoveToParentViewController(this);
}

void SearchContainerViewController::viewWillLayoutSubviews()
{
    placeResults();
}

void SearchContainerViewController::placeResults()
{
    configure();
    QWidget* root = viewIfLoaded();
    if (!root || !m_containerView)
        return;
    m_containerView->setGeometry(0, m_topConstraint, root->width(), std::max(0, root->height() - m_topConstraint));
    if (m_searchVC && m_searchVC->isViewLoaded())
        m_searchVC->view()->setGeometry(m_containerView->rect());
}

void SearchContainerViewController::configure()
{
    if (m_showingAsPopover)
        configureForPopover();
    else
        configureForFullScreen();
}

void SearchContainerViewController::configureForPopover()
{
    m_topConstraint = 0;
}

void SearchContainerViewController::configureForFullScreen()
{
    m_topConstraint = topInset();
}

int SearchContainerViewController::topInset() const
{
    // Over the whole window the results start below the map screen's bar, which stays in use.
    sv::ViewController* presenter = presentingViewController();
    sv::NavigationController* navigation = presenter ? presenter->navigationController() : nullptr;
    if (!navigation && presenter)
        navigation = qobject_cast<sv::NavigationController*>(presenter);
    if (!navigation || !navigation->isViewLoaded() || !navigation->view()->window())
        return 0;
    QWidget* bar = navigation->navigationBar();
    if (!bar || !bar->isVisible())
        return 0;
    QWidget* window = bar->window();
    return bar->mapTo(window, QPoint(0, bar->height())).y();
}

void SearchContainerViewController::dismissModal(bool animated)
{
    QPointer<SearchContainerViewController> weakSelf(this);
    dismissViewController(animated, [weakSelf] {
        if (!weakSelf || !weakSelf->m_searchVC)
            return;
        if (SearchManager* manager = weakSelf->m_searchVC->manager())
            manager->focusSearchBar();
    });
}
