#include <MenuAndAccount/TARNHelpViewController.h>

#include <Networking/RequestManagerEnvelope.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <TARNUI/UIKitExtensions.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QLabel>
#include <QVBoxLayout>

namespace {
const QString kHelpCell = QStringLiteral("HelpCell");
} // namespace

TARNHelpViewController::TARNHelpViewController(QObject* parent)
    : TARNHelpViewController(nullptr, parent)
{
}

TARNHelpViewController::TARNHelpViewController(TARNHelpElement::Pointer element, QObject* parent)
    : TARNBaseViewController(parent)
    , m_element(std::move(element))
    , m_httpManager(std::make_unique<sv::HTTPRequestOperationManager>())
{
    setObjectName(QStringLiteral("TARNHelpViewController"));
}

TARNHelpViewController::~TARNHelpViewController()
{
    m_httpManager->cancelAllOperations();
}

void TARNHelpViewController::loadView()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new sv::TableView(sv::TableView::Style::Grouped, page);
    m_tableView->setObjectName(QStringLiteral("helpTable"));
    layout->addWidget(m_tableView);
    setView(page);
}

void TARNHelpViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    sv::NavigationController* navigation = navigationController();
    if (!navigation || navigation->viewControllers().size() < 2) {
        navigationItem()->setLeftBarButtonItem(new sv::BarButtonItem(
            sv::localizedString("Close"), sv::BarButtonItem::Style::Plain, [this] { close(); }, this));
    }
    m_tableView->registerClassForCellReuseIdentifier<sv::TableViewCell>(kHelpCell);
    auto* footer = new QWidget;
    footer->resize(m_tableView->width(), kFooterHeight);
    m_tableView->setTableFooterView(footer);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    if (!m_element)
        fetchHelpContent();
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("select_content"),
        { { QStringLiteral("content_type"), QStringLiteral("help_screen") },
            { QStringLiteral("item_id"), QStringLiteral("help") } });
    updateContent();
}

void TARNHelpViewController::fetchHelpContent()
{
    showLoadingSpinner(view(), true);
    QPointer<TARNHelpViewController> weakSelf(this);
    RequestManagerEnvelope::performFetchWithURL(
        *m_httpManager, QUrl(sv::ServiceConfiguration::shared().appAPIBaseURL() + QStringLiteral("SVAPI/api.php")),
        { { QStringLiteral("r"), QStringLiteral("help") } },
        [weakSelf](const QVariant& payload) {
            if (!weakSelf)
                return;
            weakSelf->parseHelpIndex(payload);
            weakSelf->updateContent();
            hideLoadingSpinner(weakSelf->view(), true);
            emit weakSelf->contentUpdated();
        },
        [weakSelf](const sv::Error& error) {
            if (!weakSelf)
                return;
            hideLoadingSpinner(weakSelf->view(), true);
            auto* alert = new sv::AlertController(sv::localizedString("An error occurred"),
                sv::stringWithFormat(
                    sv::localizedString("We could not fetch help documents because the following error "
                                        "occurred: %@"),
                    { error.localizedDescription }),
                sv::AlertController::Style::Alert);
            alert->setObjectName(QStringLiteral("helpFetchError"));
            alert->addAction({ sv::localizedString("Continue"), sv::AlertController::ActionStyle::Cancel, {} });
            weakSelf->presentViewController(alert, true);
            emit weakSelf->contentUpdated();
        });
}

void TARNHelpViewController::parseHelpIndex(const QVariant& payload)
{
    if (auto index = TARNHelpParser::parseHelpIndex(payload))
        m_element = std::move(index);
}

void TARNHelpViewController::updateContent()
{
    if (m_element)
        m_tableView->reloadData();
    else
        setTitle(sv::localizedString("Help"));
}

QList<TARNHelpElement::Pointer> TARNHelpViewController::rowsOfSection(int section) const
{
    if (!m_element)
        return {};
    if (const auto* index = dynamic_cast<const TARNHelpIndexElement*>(m_element.get())) {
        if (section < 0 || section >= index->sections.size())
            return {};
        const TARNHelpElement::Pointer& item = index->sections.at(section);
        if (const auto* inner = dynamic_cast<const TARNHelpSectionElement*>(item.get()))
            return inner->content;
        return { item };
    }
    if (const auto* shown = dynamic_cast<const TARNHelpSectionElement*>(m_element.get()))
        return section == 0 ? shown->content : QList<TARNHelpElement::Pointer>();
    return {};
}

TARNHelpElement::Pointer TARNHelpViewController::itemAtIndexPath(const sv::IndexPath& indexPath) const
{
    const QList<TARNHelpElement::Pointer> rows = rowsOfSection(indexPath.section);
    return indexPath.row() >= 0 && indexPath.row() < rows.size() ? rows.at(indexPath.row()) : nullptr;
}

int TARNHelpViewController::numberOfSectionsInTableView(sv::TableView&)
{
    if (const auto* index = dynamic_cast<const TARNHelpIndexElement*>(m_element.get()))
        return int(index->sections.size());
    return dynamic_cast<const TARNHelpSectionElement*>(m_element.get()) ? 1 : 0;
}

int TARNHelpViewController::tableViewNumberOfRowsInSection(sv::TableView&, int section)
{
    return int(rowsOfSection(section).size());
}

QString TARNHelpViewController::tableViewTitleForHeaderInSection(sv::TableView&, int section)
{
    if (const auto* index = dynamic_cast<const TARNHelpIndexElement*>(m_element.get())) {
        // A page standing alone in the index heads no section of its own.
        const TARNHelpElement::Pointer& item = index->sections.value(section);
        return item && item->kind() == TARNHelpElement::Kind::Section ? item->title : QString();
    }
    return m_element ? m_element->title : QString();
}

double TARNHelpViewController::tableViewHeightForHeaderInSection(sv::TableView&, int)
{
    return kHeaderHeight;
}

sv::TableViewCell* TARNHelpViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& table, const sv::IndexPath& indexPath)
{
    sv::TableViewCell* cell = table.dequeueReusableCellWithIdentifierForIndexPath(kHelpCell, indexPath);
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
    const TARNHelpElement::Pointer item = itemAtIndexPath(indexPath);
    cell->textLabel()->setText(item ? item->title : QString());
    return cell;
}

void TARNHelpViewController::tableViewDidSelectRowAtIndexPath(sv::TableView& table, const sv::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    const TARNHelpElement::Pointer item = itemAtIndexPath(indexPath);
    sv::NavigationController* navigation = navigationController();
    if (!item || !navigation)
        return;
    sv::ViewController* next = nullptr;
    if (item->kind() == TARNHelpElement::Kind::Section) {
        next = new TARNHelpViewController(item);
    } else if (const auto* page = dynamic_cast<const TARNHelpPageElement*>(item.get())) {
        // On the stack the back button is the way out: no "Close", no delay.
        next = TARNMapContainerViewController::makeScreen(TARNMapContainerViewController::Screen::WebPage,
            QVariantMap { { QStringLiteral("url"), page->URL }, { QStringLiteral("showCloseButton"), false },
                { QStringLiteral("closeButtonEnableDelay"), 0 } });
    }
    if (!next)
        return;
    next->setTitle(item->title);
    navigation->pushViewController(next, true);
}
