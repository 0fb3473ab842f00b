#include <ViewControllers/MapFeatures/TARNChartViewController.h>

#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Presentation.h>
#include <TARNUI/TARNCheckCellSubtitle.h>
#include <TARNUI/ToggleButton.h>
#include <TARNUI/UIKitExtensions.h>
#include <ViewControllers/MapView/Data/TARNChartManager.h>

#include <QPointer>
#include <QVBoxLayout>

namespace {
const QString kChartCheckCell = QStringLiteral("TARNCheckCell");
} // namespace

namespace {
TARNChartViewController::AccountManagerPresenter& accountManagerPresenter()
{
    static TARNChartViewController::AccountManagerPresenter presenter;
    return presenter;
}
} // namespace

void TARNChartViewController::setAccountManagerPresenter(AccountManagerPresenter presenter)
{
    accountManagerPresenter() = std::move(presenter);
}

TARNChartViewController::TARNChartViewController(QObject* parent)
    : TARNChartViewController(TARNChartManager::sharedInstance(), parent)
{
}

TARNChartViewController::TARNChartViewController(TARNChartManager& manager, QObject* parent)
    : TARNBaseViewController(parent)
    , m_manager(manager)
{
    setObjectName(QStringLiteral("charts"));
    setTitle(sv::localizedString("Charts"));
}

TARNChartViewController::~TARNChartViewController() = default;

void TARNChartViewController::loadView()
{
    QWidget* root = makeWhitePage();
    root->setObjectName(QStringLiteral("chartsView"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    m_chartTable = new sv::TableView(sv::TableView::Style::Plain, root);
    m_chartTable->setObjectName(QStringLiteral("chartTable"));
    layout->addWidget(m_chartTable);
    setView(root);
}

void TARNChartViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    m_chartTable->registerClassForCellReuseIdentifier(
        [](const QString& identifier) { return new TARNCheckCell(sv::TableViewCell::CellStyle::Default, identifier); },
        kChartCheckCell);
    navigationItem()->setRightBarButtonItem(new sv::BarButtonItem(
        sv::localizedString("Settings"), sv::BarButtonItem::Style::Plain, [this] { optionsPress(); }, this));
    m_chartTable->setTableFooterView(new QWidget);
    m_chartTable->setAllowsSelectionDuringEditing(true);
    m_chartTable->setDataSource(this);
    m_chartTable->setDelegate(this);
    // Always editing: the reorder handles stay in view.
    m_chartTable->setEditing(true, false);
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("select_content"),
        { { QStringLiteral("content_type"), QStringLiteral("charts_screen") },
            { QStringLiteral("item_id"), QStringLiteral("charts_list") } });
}

void TARNChartViewController::viewWillAppear(bool animated)
{
    TARNBaseViewController::viewWillAppear(animated);
    sv::NavigationController* navigation = navigationController();
    if (navigation && navigation->viewControllers().size() == 1 && !navigationItem()->leftBarButtonItem())
        navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
            sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { closePress(); }, this));
}

void TARNChartViewController::viewDidAppear(bool animated)
{
    TARNBaseViewController::viewDidAppear(animated);
    showLoadingSpinner(view(), true);
    QPointer<TARNChartViewController> weakSelf(this);
    const auto done = [weakSelf](bool loaded) {
        if (!weakSelf)
            return;
        if (loaded)
            weakSelf->m_chartTable->reloadData();
        hideLoadingSpinner(weakSelf->view(), true);
    };
    m_manager.getChartsWithSuccess([done] { done(true); }, [done](const QString&) { done(false); });
}

void TARNChartViewController::viewWillDisappear(bool animated)
{
    TARNBaseViewController::viewWillDisappear(animated);
    sv::NotificationCenter::defaultCenter().postNotificationName(QString::fromLatin1(kChartsUpdatedNotification));
}

int TARNChartViewController::tableViewNumberOfRowsInSection(sv::TableView&, int)
{
    return int(m_manager.chartList().size());
}

sv::TableViewCell* TARNChartViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    auto* cell = static_cast<TARNCheckCell*>(
        tableView.dequeueReusableCellWithIdentifierForIndexPath(kChartCheckCell, indexPath));
    const TARNChartObjectPtr& chart = m_manager.chartList().at(indexPath.row());
    cell->setBackgroundColor(Qt::white);
    cell->setSelectionStyle(sv::TableViewCell::SelectionStyle::None);
    cell->titleLabel()->setText(chart->name());
    ToggleButton* toggle = cell->toggleButton();
    toggle->setSelected(chart->active());
    toggle->setTag(indexPath.row());
    toggle->removeTarget(this);
    toggle->addTarget(
        this, sv::ControlEvent::TouchUpInside, [this, toggle](sv::Control*) { togglePress(toggle->tag()); });
    return cell;
}

void TARNChartViewController::togglePress(int row)
{
    flipChart(row, sv::TableView::RowAnimation::None);
}

void TARNChartViewController::flipChart(int row, sv::TableView::RowAnimation animation)
{
    if (row < 0 || row >= m_manager.chartList().size())
        return;
    const TARNChartObjectPtr& chart = m_manager.chartList().at(row);
    chart->setActive(!chart->active());
    m_manager.saveActiveCharts();
    m_chartTable->reloadData();
    m_chartTable->reloadRowsAtIndexPaths({ sv::IndexPath::forRow(row, 0) }, animation);
}

bool TARNChartViewController::tableViewCanMoveRowAtIndexPath(sv::TableView&, const sv::IndexPath&)
{
    return true;
}

sv::IndexPath TARNChartViewController::tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(
    sv::TableView&, const sv::IndexPath& from, const sv::IndexPath& proposed)
{
    // Only the charts that are on have an order; one that is off stays where it is.
    const QList<TARNChartObjectPtr>& charts = m_manager.chartList();
    const bool on = from.row() >= 0 && from.row() < charts.size() && charts.at(from.row())->active();
    return on ? proposed : from;
}

void TARNChartViewController::tableViewMoveRowAtIndexPathToIndexPath(
    sv::TableView&, const sv::IndexPath& from, const sv::IndexPath& to)
{
    QList<TARNChartObjectPtr>& charts = m_manager.mutableChartList();
    if (from.row() < 0 || from.row() >= charts.size() || from == to)
        return;
    const TARNChartObjectPtr chart = charts.takeAt(from.row());
    if (to.row() >= charts.size())
        charts.append(chart);
    else
        charts.insert(std::max(0, to.row()), chart);
    m_manager.saveActiveCharts();
}

double TARNChartViewController::tableViewHeightForRowAtIndexPath(sv::TableView&, const sv::IndexPath&)
{
    return kRowHeight;
}

void TARNChartViewController::tableViewDidSelectRowAtIndexPath(sv::TableView&, const sv::IndexPath& indexPath)
{
    flipChart(indexPath.row(), sv::TableView::RowAnimation::Fade);
}

void TARNChartViewController::tableViewAccessoryButtonTappedForRowWithIndexPath(
    sv::TableView&, const sv::IndexPath& indexPath)
{
    flipChart(indexPath.row(), sv::TableView::RowAnimation::Fade);
}

sv::TableViewCell::EditingStyle TARNChartViewController::tableViewEditingStyleForRowAtIndexPath(
    sv::TableView&, const sv::IndexPath&)
{
    return sv::TableViewCell::EditingStyle::None;
}

void TARNChartViewController::optionsPress()
{
    auto* sheet = new sv::AlertController(QString(), QString(), sv::AlertController::Style::ActionSheet);
    sheet->setObjectName(QStringLiteral("chartOptions"));
    QPointer<TARNChartViewController> weakSelf(this);
    sheet->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, {} });
    sheet->addAction({ sv::localizedString("Clear cache"), sv::AlertController::ActionStyle::Destructive,
        [] { TARNChartManager::clearCache(); } });
    sheet->addAction({ sv::localizedString("Deselect all"), sv::AlertController::ActionStyle::Default, [weakSelf] {
                          if (weakSelf)
                              weakSelf->deselectAll();
                      } });
    if (accountManagerPresenter()) {
        sheet->addAction(
            { sv::localizedString("Manage Skyvane ID"), sv::AlertController::ActionStyle::Default, [weakSelf] {
                 if (weakSelf && accountManagerPresenter())
                     accountManagerPresenter()(weakSelf.data());
             } });
    }
    // On a wide window the sheet is a popover pointing at "Settings".
    if (sv::PopoverPresentationController* popover = sheet->popoverPresentationController())
        popover->setBarButtonItem(navigationItem()->rightBarButtonItem());
    presentViewController(sheet, true);
}

void TARNChartViewController::deselectAll()
{
    for (const TARNChartObjectPtr& chart : m_manager.chartList())
        chart->setActive(false);
    m_chartTable->reloadData();
    m_manager.saveActiveCharts();
}
