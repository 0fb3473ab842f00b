#include <ViewControllers/MapFeatures/TARNBookmarksViewController.h>

#include <ViewControllers/MapFeatures/TARNBookmarksCreateViewController.h>
#include <ViewControllers/MapFeatures/TARNMapFeatureSupport.h>

#include <Application/TARNBookmark.h>
#include <Application/TARNCoreDataManager.h>
#include <Application/TARNSettingsManager.h>
#include <DataManagers/LocationManager.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Foundation/Values.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <TARNUI/TARNCheckCellSubtitle.h>
#include <TARNUI/ToggleButton.h>
#include <TARNUI/UIKitExtensions.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kCheckCell = QStringLiteral("TARNCheckCell");
const QString kCheckCellSubtitle = QStringLiteral("TARNCheckCellSubtitle");
constexpr double kCurrentLocationSpan = 1.0;

} // namespace

TARNBookmarksViewController::TARNBookmarksViewController(QObject* parent)
    : TARNBaseViewController(parent)
    , m_list(std::make_unique<TARNBookmarkList>(
          TARNCoreDataManager::sharedInstance().managedObjectContext(), TARNSettingsManager::sharedInstance()))
{
    setObjectName(QStringLiteral("bookmarks"));
    setTitle(sv::localizedString("Bookmarks"));
}

TARNBookmarksViewController::~TARNBookmarksViewController() = default;

void TARNBookmarksViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("bookmarksView"));
    root->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tableView = new sv::TableView(sv::TableView::Style::Plain, root);
    m_tableView->setObjectName(QStringLiteral("bookmarksTable"));
    layout->addWidget(m_tableView, 1);
    m_addButton = new sv::Button(sv::Button::Type::System, root);
    m_addButton->setObjectName(QStringLiteral("addBookmarkButton"));
    m_addButton->setTitleForState(sv::localizedString("Add Bookmark"));
    m_addButton->setMinimumHeight(44);
    layout->addWidget(m_addButton);
    setView(root);
}

void TARNBookmarksViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    m_tableView->registerClassForCellReuseIdentifier(
        [](const QString& identifier) { return new TARNCheckCell(sv::TableViewCell::CellStyle::Default, identifier); },
        kCheckCell);
    m_tableView->registerClassForCellReuseIdentifier(
        [](const QString& identifier) {
            return new TARNCheckCellSubtitle(sv::TableViewCell::CellStyle::Default, identifier);
        },
        kCheckCellSubtitle);
    m_tableView->setAllowsSelectionDuringEditing(true);
    m_tableView->setTableFooterView(new QWidget);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_addButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { addPress(); });
    navigationItem()->setRightBarButtonItem(editButtonItem());
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("select_content"),
        { { QStringLiteral("content_type"), QStringLiteral("bookmarks_screen") },
            { QStringLiteral("item_id"), QStringLiteral("bookmarks_list") } });
}

void TARNBookmarksViewController::viewWillAppear(bool animated)
{
    TARNBaseViewController::viewWillAppear(animated);
    fetchBookmarks();
}

void TARNBookmarksViewController::fetchBookmarks()
{
    m_list->fetchBookmarks();
    if (m_tableView)
        m_tableView->reloadData();
}

void TARNBookmarksViewController::addPress()
{
    pushBookmarkScreen(nullptr);
}

void TARNBookmarksViewController::pushBookmarkScreen(const TARNBookmarkList::BookmarkPtr& bookmark)
{
    sv::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    auto* screen = new TARNBookmarksCreateViewController(*m_list, bookmark);
    QPointer<TARNBookmarksViewController> weakSelf(this);
    screen->setSavedHandler([weakSelf] {
        if (weakSelf)
            weakSelf->fetchBookmarks();
    });
    navigation->pushViewController(screen, true);
}

void TARNBookmarksViewController::setEditing(bool editing, bool animated)
{
    TARNBaseViewController::setEditing(editing, animated);
    if (m_tableView)
        m_tableView->setEditing(editing, animated);
}

int TARNBookmarksViewController::tableViewNumberOfRowsInSection(sv::TableView&, int)
{
    return int(m_list->bookmarks().size()) + 1;
}

sv::TableViewCell* TARNBookmarksViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    const int row = indexPath.row();
    auto* cell = static_cast<TARNCheckCellSubtitle*>(
        tableView.dequeueReusableCellWithIdentifierForIndexPath(row == 0 ? kCheckCell : kCheckCellSubtitle, indexPath));
    cell->setBackgroundColor(Qt::white);
    bool home = false;
    if (row == 0) {
        cell->titleLabel()->setText(sv::localizedString("Current Location"));
        cell->setAccessoryType(sv::TableViewCell::AccessoryType::None);
        home = m_list->currentLocationIsHome();
    } else {
        const TARNBookmark& bookmark = *m_list->bookmarks().at(size_t(row - 1));
        cell->titleLabel()->setText(bookmark.bookmarkName());
        cell->subtitleLabel()->setText(QStringLiteral("%1, %2")
                                           .arg(sv::doubleValue(bookmark.bookmarkLat()), 0, 'f', 2)
                                           .arg(sv::doubleValue(bookmark.bookmarkLon()), 0, 'f', 2));
        cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
        home = m_list->isHome(bookmark);
    }
    cell->toggleButton()->setSelected(home);
    if (home)
        m_currentlySelectedHome = indexPath;
    cell->toggleButton()->removeTarget(this);
    cell->toggleButton()->addTarget(this, sv::ControlEvent::TouchUpInside, [this, cell](sv::Control*) {
        if (const auto path = m_tableView->indexPathForCell(cell))
            togglePress(path->row());
    });
    return cell;
}

void TARNBookmarksViewController::togglePress(int row)
{
    // The home region is a choice of one: a tap makes the row home (tapping the home row
    // again keeps it home).
    TARNBookmarkList::BookmarkPtr bookmark;
    if (row > 0 && row <= int(m_list->bookmarks().size()))
        bookmark = m_list->bookmarks().at(size_t(row - 1));
    if (const auto error = m_list->setHome(bookmark))
        reportFailure(sv::localizedString("Unable to save bookmark"), *error);
    else
        m_currentlySelectedHome = sv::IndexPath::forRow(row, 0);
    m_tableView->reloadData();
}

bool TARNBookmarksViewController::tableViewCanEditRowAtIndexPath(sv::TableView&, const sv::IndexPath& indexPath)
{
    return indexPath.row() > 0;
}

bool TARNBookmarksViewController::tableViewCanMoveRowAtIndexPath(sv::TableView&, const sv::IndexPath& indexPath)
{
    return indexPath.row() > 0;
}

sv::TableViewCell::EditingStyle TARNBookmarksViewController::tableViewEditingStyleForRowAtIndexPath(
    sv::TableView&, const sv::IndexPath& indexPath)
{
    return indexPath.row() > 0 ? sv::TableViewCell::EditingStyle::Delete : sv::TableViewCell::EditingStyle::None;
}

sv::IndexPath TARNBookmarksViewController::tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
    sv::TableView&, const sv::IndexPath&, const sv::IndexPath& proposed)
{
    // "Current Location" stays first.
    return proposed.row() < 1 ? sv::IndexPath::forRow(1, proposed.section) : proposed;
}

void TARNBookmarksViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    sv::TableView& tableView, sv::TableViewCell::EditingStyle style, const sv::IndexPath& indexPath)
{
    if (style != sv::TableViewCell::EditingStyle::Delete || indexPath.row() < 1)
        return;
    if (const auto error = m_list->deleteBookmark(indexPath.row() - 1)) {
        reportFailure(sv::localizedString("Unable to delete bookmark"), *error);
        tableView.reloadData();
        return;
    }
    tableView.performBatchUpdates([&] {
        tableView.deleteRowsAtIndexPaths({ indexPath }, sv::TableView::RowAnimation::Fade);
        tableView.reloadRowsAtIndexPaths({ sv::IndexPath::forRow(0, 0) }, sv::TableView::RowAnimation::None);
    });
}

void TARNBookmarksViewController::tableViewMoveRowAtIndexPathToIndexPath(
    sv::TableView& tableView, const sv::IndexPath& from, const sv::IndexPath& to)
{
    if (from.row() < 1 || to.row() < 1)
        return;
    if (const auto error = m_list->moveBookmark(from.row() - 1, to.row() - 1))
        reportFailure(sv::localizedString("Unable to save bookmark"), *error);
    tableView.reloadData();
}

double TARNBookmarksViewController::tableViewHeightForRowAtIndexPath(sv::TableView&, const sv::IndexPath&)
{
    return kRowHeight;
}

void TARNBookmarksViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    const int row = indexPath.row();
    if (row == 0) {
        QWidget* cover = navigationController() ? navigationController()->view() : view();
        showLoadingSpinner(cover, true);
        QPointer<TARNBookmarksViewController> weakSelf(this);
        QPointer<QWidget> weakCover(cover);
        LocationManager::sharedManager().fetchLocation(
            [weakSelf, weakCover](std::optional<QGeoPositionInfo> location, std::optional<sv::Error> error) {
                if (weakCover)
                    hideLoadingSpinner(weakCover, true);
                if (!weakSelf)
                    return;
                if (location && !error) {
                    const QGeoCoordinate here = location->coordinate();
                    weakSelf->showRegion(
                        { { here.latitude(), here.longitude() }, { kCurrentLocationSpan, kCurrentLocationSpan } });
                } else {
                    sv::ViewController* over = weakSelf->navigationController();
                    LocationManager::showErrorFromViewController(over ? over : weakSelf.data());
                }
            });
    } else if (row <= int(m_list->bookmarks().size())) {
        const TARNBookmarkList::BookmarkPtr bookmark = m_list->bookmarks().at(size_t(row - 1));
        if (tableView.isEditing()) {
            pushBookmarkScreen(bookmark);
            setEditing(false, false);
        } else {
            showRegion(TARNBookmarkList::regionOf(*bookmark));
        }
    }
    tableView.deselectRowAtIndexPath(indexPath, true);
}

void TARNBookmarksViewController::showRegion(const sv::CoordinateRegion& region)
{
    const auto show = [region] {
        if (TARNMapContainerViewController* container = mapContainer())
            if (TARNMapViewController* map = container->mapVC())
                map->setMapRegion(region);
    };
    sv::ViewController* presented
        = navigationController() ? static_cast<sv::ViewController*>(navigationController()) : this;
    if (presented->presentingViewController()) {
        presented->dismissViewController(false, show);
    } else {
        show();
        if (sv::NavigationController* navigation = navigationController())
            navigation->popToRootViewControllerAnimated(true);
    }
}

void TARNBookmarksViewController::reportFailure(const QString& title, const sv::StoreError& error)
{
    showMessageAlert(this, title, error.message, sv::localizedString("OK"));
}
