#include <ViewControllers/FilterView/FilterViewController.h>

#include <ViewControllers/FilterView/FilterCreateViewController.h>
#include <ViewControllers/FilterView/FilterLogging.h>
#include <ViewControllers/FilterView/TARNFilterDataManager.h>

#include <Application/TARNFilter.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <TARNUI/TARNCheckCellSubtitle.h>
#include <TARNUI/ToggleButton.h>
#include <TARNUI/UIKitExtensions.h>

#include <QLabel>
#include <QVBoxLayout>

namespace {

const QString kFilterCell = QStringLiteral("FilterCell");
constexpr int kAddBarHeight = 44;

FilterViewController::MapRefresher& mapRefresher()
{
    static FilterViewController::MapRefresher refresher;
    return refresher;
}

QString countText(int count)
{
    return sv::localizedString("Matches %1 aircraft").arg(count);
}

} // namespace

FilterViewController::FilterViewController(TARNFilterDataManager* engine, QObject* parent)
    : TARNBaseViewController(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("FilterViewController"));
    setTitle(sv::localizedString("Filters"));
}

FilterViewController::~FilterViewController() = default;

sv::TableView* FilterViewController::tableView() const
{
    return m_tableView;
}

QWidget* FilterViewController::introductoryView() const
{
    return m_introductoryView;
}

QLabel* FilterViewController::introductoryLabel() const
{
    return m_introductoryLabel;
}

sv::Button* FilterViewController::addButton() const
{
    return m_addButton;
}

void FilterViewController::setMapRefresher(MapRefresher refresher)
{
    mapRefresher() = std::move(refresher);
}

TARNFilterDataManager& FilterViewController::engine() const
{
    return m_engine ? *m_engine : TARNFilterDataManager::sharedInstance();
}

void FilterViewController::loadView()
{
    QWidget* root = makeWhitePage();
    root->setObjectName(QStringLiteral("filterListView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_tableView = new sv::TableView(sv::TableView::Style::Plain);
    m_tableView->setObjectName(QStringLiteral("filterTable"));
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    layout->addWidget(m_tableView, 1);

    m_introductoryView = new QWidget;
    m_introductoryView->setObjectName(QStringLiteral("introductoryView"));
    auto* introLayout = new QVBoxLayout(m_introductoryView);
    introLayout->setContentsMargins(24, 24, 24, 24);
    m_introductoryLabel = new QLabel;
    m_introductoryLabel->setObjectName(QStringLiteral("introductoryLabel"));
    m_introductoryLabel->setWordWrap(true);
    m_introductoryLabel->setAlignment(Qt::AlignCenter);
    QPalette introPalette = m_introductoryLabel->palette();
    introPalette.setColor(QPalette::WindowText, QColor(110, 110, 115));
    m_introductoryLabel->setPalette(introPalette);
    introLayout->addWidget(m_introductoryLabel, 1);
    m_introductoryView->hide();
    layout->addWidget(m_introductoryView, 1);

    // The add control sits below the list, where it stays whether or not there are filters.
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("addBar"));
    bar->setFixedHeight(kAddBarHeight);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 8, 0);
    m_addButton = new sv::Button(sv::Button::Type::System);
    m_addButton->setObjectName(QStringLiteral("addFilterButton"));
    m_addButton->setTitleForState(sv::localizedString("Add Filter"));
    m_addButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { add(); });
    barLayout->addStretch(1);
    barLayout->addWidget(m_addButton);
    barLayout->addStretch(1);
    layout->addWidget(bar);
    setView(root);
}

void FilterViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    m_tableView->registerClassForCellReuseIdentifier<TARNCheckCellSubtitle>(kFilterCell);
    m_tableView->setTableFooterView(new QWidget);
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("select_content"),
        { { QStringLiteral("content_type"), QStringLiteral("filter_screen") },
            { QStringLiteral("item_id"), QStringLiteral("filter_list") } });
}

void FilterViewController::viewWillAppear(bool animated)
{
    TARNBaseViewController::viewWillAppear(animated);
    reloadFilters();
    updateIntroduction();
}

void FilterViewController::reloadFilters()
{
    m_filters = engine().filtersIncludingInactive(true).value_or(std::vector<std::shared_ptr<TARNFilter>> {});
    if (m_tableView)
        m_tableView->reloadData();
}

void FilterViewController::updateIntroduction()
{
    loadViewIfNeeded();
    const bool empty = m_filters.empty();
    if (empty) {
        m_tableView->hide();
        m_introductoryLabel->setText(
            sv::localizedString(
                "Want to only see aircraft of a certain type? How about planes flying at low altitudes or speeds? "
                "Filters let you hide air traffic to only see planes of interest to you.")
            + QStringLiteral("\n\n")
            + sv::localizedString(
                "Create as many as you like, turn them on and off as often as you like and combine filters "
                "for the ultimate flexibility."));
        m_introductoryView->show();
        if (m_tableView->isEditing())
            setEditing(false, false);
    } else {
        m_tableView->show();
        m_introductoryView->hide();
    }
    navigationItem()->setRightBarButtonItem(empty ? nullptr : editButtonItem());
    refreshMap();
    m_tableView->reloadData();
}

void FilterViewController::refreshMap()
{
    // The map's badge and the screens that list aircraft follow every change, however wide
    // the window: on a narrow one they are only hidden behind this screen.
    if (mapRefresher())
        mapRefresher()();
    sv::DispatchQueue::main().async([] {
        sv::NotificationCenter& centre = sv::NotificationCenter::defaultCenter();
        centre.postNotificationName(QString::fromLatin1(TARNQuadTreeManager::kNeedsRedrawNotification));
        centre.postNotificationName(QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification));
    });
}

void FilterViewController::add()
{
    if (sv::NavigationController* navigation = navigationController())
        navigation->pushViewController(new FilterCreateViewController(nullptr, m_engine), true);
}

void FilterViewController::restoreFromStore()
{
    if (sv::ManagedObjectContext* context = engine().managedObjectContext())
        context->rollback();
    reloadFilters();
    updateIntroduction();
}

void FilterViewController::togglePress(ToggleButton* toggle)
{
    // The toggle has flipped itself already; its row says which filter it belongs to.
    std::optional<sv::IndexPath> row;
    for (QWidget* w = toggle; w && !row; w = w->parentWidget()) {
        if (auto* cell = qobject_cast<sv::TableViewCell*>(w))
            row = m_tableView->indexPathForCell(cell);
    }
    sv::ManagedObjectContext* context = engine().managedObjectContext();
    if (row && context && size_t(row->row()) < m_filters.size()) {
        m_filters[size_t(row->row())]->setFilterActive(toggle->isSelected());
        if (const auto error = context->save()) {
            qCWarning(lcFilters) << "Could not store the filter's switch:" << error->message;
            restoreFromStore();
        } else {
            engine().recacheFilters();
        }
    }
    refreshMap();
}

void FilterViewController::setEditing(bool editing, bool animated)
{
    TARNBaseViewController::setEditing(editing, animated);
    if (m_tableView)
        m_tableView->setEditing(editing, animated);
}

int FilterViewController::tableViewNumberOfRowsInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    Q_UNUSED(section);
    return int(m_filters.size());
}

sv::TableViewCell* FilterViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    auto* cell = static_cast<TARNCheckCellSubtitle*>(
        tableView.dequeueReusableCellWithIdentifierForIndexPath(kFilterCell, indexPath));
    const std::shared_ptr<TARNFilter>& filter = m_filters.at(size_t(indexPath.row()));
    cell->titleLabel()->setText(filter->filterName());
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(sv::TableViewCell::SelectionStyle::None);
    ToggleButton* toggle = cell->toggleButton();
    toggle->setSelected(filter->filterActive().toBool());
    toggle->removeTarget(this);
    toggle->addTarget(this, sv::ControlEvent::TouchUpInside, [this, toggle](sv::Control*) { togglePress(toggle); });

    // A reused cell shows nothing of its previous filter while the count is on its way, and a
    // count that arrives after the cell moved on to another filter is not written into it.
    cell->subtitleLabel()->clear();
    cell->setNeedsLayout();
    const sv::ObjectID id = filter->objectID();
    QPointer<TARNCheckCellSubtitle> weakCell(cell);
    QPointer<FilterViewController> weakSelf(this);
    engine().calculateNumberOfPlanes(*filter, [weakSelf, weakCell, id](int count) {
        if (weakSelf && weakCell)
            weakSelf->countDidArrive(weakCell, id, count);
    });
    return cell;
}

void FilterViewController::countDidArrive(TARNCheckCellSubtitle* cell, const sv::ObjectID& filter, int count)
{
    if (!m_tableView || !cell)
        return;
    const std::optional<sv::IndexPath> row = m_tableView->indexPathForCell(cell);
    if (!row || size_t(row->row()) >= m_filters.size() || !(m_filters[size_t(row->row())]->objectID() == filter))
        return;
    cell->subtitleLabel()->setText(countText(count));
    // The title moves up to make room for the count.
    cell->setNeedsLayout();
}

bool FilterViewController::tableViewCanEditRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return true;
}

bool FilterViewController::tableViewCanMoveRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return true;
}

double FilterViewController::tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    Q_UNUSED(indexPath);
    return kRowHeight;
}

void FilterViewController::tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    if (sv::NavigationController* navigation = navigationController())
        navigation->pushViewController(
            new FilterCreateViewController(m_filters.at(size_t(indexPath.row())), m_engine), true);
}

void FilterViewController::tableViewMoveRowAtIndexPathToIndexPath(
    sv::TableView& tableView, const sv::IndexPath& from, const sv::IndexPath& to)
{
    Q_UNUSED(tableView);
    if (from.row() == to.row() || size_t(from.row()) >= m_filters.size() || size_t(to.row()) >= m_filters.size())
        return;
    std::shared_ptr<TARNFilter> moved = m_filters[size_t(from.row())];
    m_filters.erase(m_filters.begin() + from.row());
    m_filters.insert(m_filters.begin() + to.row(), moved);
    for (size_t i = 0; i < m_filters.size(); ++i)
        m_filters[i]->setSortOrder(qint64(i));
    sv::ManagedObjectContext* context = engine().managedObjectContext();
    if (!context)
        return;
    if (const auto error = context->save()) {
        qCWarning(lcFilters) << "Could not store the filters' order:" << error->message;
        restoreFromStore();
        return;
    }
    reloadFilters();
}

void FilterViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    sv::TableView& tableView, sv::TableViewCell::EditingStyle style, const sv::IndexPath& indexPath)
{
    if (style != sv::TableViewCell::EditingStyle::Delete || size_t(indexPath.row()) >= m_filters.size())
        return;
    sv::ManagedObjectContext* context = engine().managedObjectContext();
    if (!context)
        return;
    // Its details go with it (the relationship cascades).
    context->deleteObject(m_filters[size_t(indexPath.row())]);
    if (const auto error = context->save()) {
        qCWarning(lcFilters) << "Could not delete the filter:" << error->message;
        restoreFromStore();
        return;
    }
    engine().recacheFilters();
    m_filters.erase(m_filters.begin() + indexPath.row());
    tableView.beginUpdates();
    tableView.deleteRowsAtIndexPaths({ indexPath }, sv::TableView::RowAnimation::Fade);
    tableView.endUpdates();
    refreshMap();
    updateIntroduction();
}
