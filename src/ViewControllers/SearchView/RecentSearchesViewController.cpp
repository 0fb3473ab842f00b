#include <ViewControllers/SearchView/RecentSearchesViewController.h>

#include <ViewControllers/SearchView/SearchContainerViewController.h>
#include <ViewControllers/SearchView/SearchManager.h>
#include <ViewControllers/SearchView/SearchResultsViewController.h>

#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>

#include <QLabel>

namespace {
const QString kRecentOptionCell = QStringLiteral("SearchOptionCell");
}

RecentSearchesViewController::RecentSearchesViewController(QObject* parent)
    : TARNBaseTableViewController(sv::TableView::Style::Plain, parent)
{
    setObjectName(QStringLiteral("recentSearches"));
    setTitle(sv::localizedString("Recent Searches"));
    navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
        sv::localizedString("Cancel"), sv::BarButtonItem::Style::Plain, [this] { cancel(); }, this));
}

SearchManager* RecentSearchesViewController::manager() const
{
    return m_manager;
}

void RecentSearchesViewController::setManager(SearchManager* manager)
{
    m_manager = manager;
}

void RecentSearchesViewController::viewDidLoad()
{
    TARNBaseTableViewController::viewDidLoad();
    tableView()->registerClassForCellReuseIdentifier<sv::TableViewCell>(kRecentOptionCell);
}

void RecentSearchesViewController::viewWillAppear(bool animated)
{
    TARNBaseTableViewController::viewWillAppear(animated);
    tableView()->setTableFooterView(new QWidget);
}

void RecentSearchesViewController::cancel()
{
    // Back to the open search, with the keyboard in its field.
    sv::ViewController* presenter
        = navigationController() ? navigationController()->presentingViewController() : presentingViewController();
    QPointer<SearchManager> manager = m_manager;
    if (presenter)
        presenter->dismissViewController(true, [manager] {
            if (manager)
                manager->focusSearchBar();
        });
}

int RecentSearchesViewController::tableViewNumberOfRowsInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    return m_manager ? int(m_manager->recentSearchTerms().size()) : 0;
}

sv::TableViewCell* RecentSearchesViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    sv::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifierForIndexPath(kRecentOptionCell, indexPath);
    const QStringList terms = m_manager ? m_manager->recentSearchTerms() : QStringList();
    cell->imageView()->setImage(sv::imageWithRenderingMode(
        sv::imageNamed(QStringLiteral("searchIcon")), sv::ImageRenderingMode::AlwaysTemplate));
    cell->textLabel()->setText(indexPath.index < terms.size() ? terms.at(indexPath.index) : QString());
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
    return cell;
}

void RecentSearchesViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    const QStringList terms = m_manager ? m_manager->recentSearchTerms() : QStringList();
    if (m_delegate && indexPath.index < terms.size())
        m_delegate->didSelectSearchTerm(terms.at(indexPath.index));
    dismissViewController(true);
}
