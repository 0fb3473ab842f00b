#include <MenuAndAccount/TARNAlertViewController.h>

#include <MenuAndAccount/TARNAlertCreateViewController.h>
#include <MenuAndAccount/TARNAlertKinds.h>
#include <MenuAndAccount/TARNAlertManager.h>

#include <Application/TARNAlert.h>
#include <Application/TARNCoreDataManager.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>

#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAlertList, "skyvane.menuandaccount.alertlist")

namespace {
const QString kCellIdentifier = QStringLiteral("CellIdentifier");
const std::vector<std::shared_ptr<TARNAlert>> kNoAlerts;
} // namespace

TARNAlertViewController::TARNAlertViewController(QObject* parent)
    : TARNBaseViewController(parent)
{
    setObjectName(QStringLiteral("TARNAlertViewController"));
    setTitle(sv::localizedString("Alerts"));
}

TARNAlertViewController::~TARNAlertViewController() = default;

int TARNAlertViewController::sectionForAlertType(qint64 kind)
{
    for (int section = 0; section < TARNAlertKind::kSectionCount; ++section) {
        if (TARNAlertKind::sectionToNumberTranslation(section) == kind)
            return section;
    }
    // Kind 1 is edited as an airline alert, so it is listed with them.
    if (kind == TARNAlertKind::kLegacy)
        return 2;
    return kOtherKindsSection;
}

const std::vector<std::shared_ptr<TARNAlert>>& TARNAlertViewController::alertsInSection(int section) const
{
    const auto found = m_alerts.constFind(section);
    return found == m_alerts.cend() ? kNoAlerts : *found;
}

bool TARNAlertViewController::hasOtherKinds() const
{
    return !alertsInSection(kOtherKindsSection).empty();
}

void TARNAlertViewController::loadView()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new sv::TableView(sv::TableView::Style::Plain, page);
    m_tableView->setObjectName(QStringLiteral("alertsTable"));
    layout->addWidget(m_tableView);
    setView(page);
}

void TARNAlertViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    m_tableView->registerClassForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* {
            return new sv::TableViewCell(sv::TableViewCell::CellStyle::Subtitle, id);
        },
        kCellIdentifier);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_editButton = new sv::BarButtonItem(
        sv::localizedString("Edit"), sv::BarButtonItem::Style::Plain,
        [this] { setEditing(!m_tableView->isEditing(), true); }, this);
    auto* addButton = new sv::BarButtonItem(
        sv::localizedString("Add"), sv::BarButtonItem::Style::Plain, [this] { addPress(); }, this);
    navigationItem()->setRightBarButtonItems({ m_editButton, addButton });
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("select_content"),
        { { QStringLiteral("content_type"), QStringLiteral("alert_screen") },
            { QStringLiteral("item_id"), QStringLiteral("alert_list") } });
}

void TARNAlertViewController::viewWillAppear(bool animated)
{
    TARNBaseViewController::viewWillAppear(animated);
    m_tableView->setTableFooterView(new QWidget);
    observeWhileVisible(QString::fromLatin1(TARNAlertManager::kAlertsSyncNotification),
        [this](const sv::Notification&) { refreshTableData(); });
    TARNAlertManager::sharedInstance().syncAlerts();
    refreshTableData();
}

void TARNAlertViewController::refreshTableData()
{
    m_alerts.clear();
    m_anyAlert = false;
    if (const auto stored = TARNAlertManager::sharedInstance().alerts()) {
        for (const std::shared_ptr<TARNAlert>& alert : *stored) {
            m_alerts[sectionForAlertType(alert->alertType().toLongLong())].push_back(alert);
            m_anyAlert = true;
        }
    }
    m_tableView->reloadData();
}

void TARNAlertViewController::addPress()
{
    if (sv::NavigationController* navigation = navigationController())
        navigation->pushViewController(new TARNAlertCreateViewController, true);
}

void TARNAlertViewController::setEditing(bool editing, bool animated)
{
    m_tableView->setEditing(editing, animated);
    m_editButton->setTitle(editing ? sv::localizedString("Done") : sv::localizedString("Edit"));
}

int TARNAlertViewController::numberOfSectionsInTableView(sv::TableView&)
{
    if (!m_anyAlert)
        return 0;
    return hasOtherKinds() ? kOtherKindsSection + 1 : TARNAlertKind::kSectionCount;
}

int TARNAlertViewController::tableViewNumberOfRowsInSection(sv::TableView&, int section)
{
    return int(alertsInSection(section).size());
}

QString TARNAlertViewController::tableViewTitleForHeaderInSection(sv::TableView&, int section)
{
    return section == kOtherKindsSection ? sv::localizedString("Other") : TARNAlertKind::sectionTitle(section);
}

double TARNAlertViewController::tableViewHeightForHeaderInSection(sv::TableView&, int)
{
    return kHeaderHeight;
}

sv::TableViewCell* TARNAlertViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& table, const sv::IndexPath& indexPath)
{
    sv::TableViewCell* cell = table.dequeueReusableCellWithIdentifierForIndexPath(kCellIdentifier, indexPath);
    cell->setBackgroundColor(Qt::white);
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
    const auto& alerts = alertsInSection(indexPath.section);
    if (indexPath.row() >= 0 && std::size_t(indexPath.row()) < alerts.size())
        cell->textLabel()->setText(alerts.at(std::size_t(indexPath.row()))->alertName());
    return cell;
}

void TARNAlertViewController::tableViewDidSelectRowAtIndexPath(sv::TableView& table, const sv::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    const auto& alerts = alertsInSection(indexPath.section);
    if (indexPath.row() < 0 || std::size_t(indexPath.row()) >= alerts.size())
        return;
    auto* editor = new TARNAlertCreateViewController;
    editor->setExistingAlert(alerts.at(std::size_t(indexPath.row())));
    if (sv::NavigationController* navigation = navigationController())
        navigation->pushViewController(editor, true);
    else
        delete editor;
}

bool TARNAlertViewController::tableViewCanEditRowAtIndexPath(sv::TableView&, const sv::IndexPath&)
{
    return true;
}

void TARNAlertViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    sv::TableView&, sv::TableViewCell::EditingStyle style, const sv::IndexPath& indexPath)
{
    if (style == sv::TableViewCell::EditingStyle::Delete)
        deleteAlertAtIndexPath(indexPath);
}

bool TARNAlertViewController::deleteAlertAtIndexPath(const sv::IndexPath& indexPath)
{
    sv::ManagedObjectContext* context = TARNCoreDataManager::sharedInstance().managedObjectContext();
    auto found = m_alerts.find(indexPath.section);
    if (!context || found == m_alerts.end() || indexPath.row() < 0 || std::size_t(indexPath.row()) >= found->size())
        return false;
    const std::shared_ptr<TARNAlert> alert = found->at(std::size_t(indexPath.row()));
    const qint64 alertID = alert->alertID().isValid() ? alert->alertID().toLongLong() : 0;
    const QString uuid = alert->alertuuid();
    context->deleteObject(alert);
    if (const auto error = context->save()) {
        // Nothing has left the table or the server yet: put the alert back and say so.
        context->rollback();
        qCWarning(lcAlertList) << "An alert could not be deleted:" << error->message;
        auto* failure = new sv::AlertController(sv::localizedString("Error"),
            sv::localizedString("The alert could not be deleted. Please try again."),
            sv::AlertController::Style::Alert);
        failure->setObjectName(QStringLiteral("alertDeleteError"));
        failure->addAction({ sv::localizedString("OK"), sv::AlertController::ActionStyle::Cancel, {} });
        presentViewController(failure, true);
        refreshTableData();
        return false;
    }
    const int sectionsBefore = numberOfSectionsInTableView(*m_tableView);
    found->erase(found->begin() + indexPath.row());
    m_anyAlert = std::any_of(m_alerts.cbegin(), m_alerts.cend(), [](const auto& alerts) { return !alerts.empty(); });
    TARNAlertManager::sharedInstance().deleteAlertWithID(alertID, uuid);
    if (numberOfSectionsInTableView(*m_tableView) == sectionsBefore)
        m_tableView->deleteRowsAtIndexPaths({ indexPath }, sv::TableView::RowAnimation::Automatic);
    else
        m_tableView->reloadData();
    return true;
}
