#include <ViewControllers/FilterView/FilterSearchViewController.h>

#include <ViewControllers/FilterView/FilterEditorModel.h>
#include <ViewControllers/FilterView/FilterLogging.h>

#include <Networking/NetworkManager.h>
#include <Networking/NetworkResponse.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TableView.h>
#include <TARNUI/TableFooterView.h>

#include <QLabel>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace {

const QString kResultCell = QStringLiteral("ResultCell");
const QString kFooterCell = QStringLiteral("FooterCell");

// What the user sees as characters: "é" typed as e and an accent is one.
int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

} // namespace

FilterSearchViewController::FilterSearchViewController(
    FilterSearchType type, const QString& placeholder, QObject* parent)
    : TARNBaseTableViewController(sv::TableView::Style::Plain, parent)
    , m_type(type)
    , m_searchBarPlaceholder(placeholder)
{
    setObjectName(QStringLiteral("FilterSearchViewController"));
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMilliseconds);
    connect(m_searchTimer, &QTimer::timeout, this, &FilterSearchViewController::performSearch);
}

FilterSearchViewController::~FilterSearchViewController() = default;

void FilterSearchViewController::viewDidLoad()
{
    TARNBaseTableViewController::viewDidLoad();
    sv::TableView* table = tableView();
    table->registerClassForCellReuseIdentifier<sv::TableViewCell>(kResultCell);
    table->registerClassForHeaderFooterViewReuseIdentifier<TableFooterView>(kFooterCell);
    m_searchBar = new sv::SearchBar;
    m_searchBar->setObjectName(QStringLiteral("filterSearchBar"));
    m_searchBar->setPlaceholder(m_searchBarPlaceholder.value_or(QString()));
    m_searchBar->setDelegate(this);
    table->setTableHeaderView(m_searchBar);
    setTitle(m_type == FilterSearchType::airlines ? sv::localizedString("Airline Filter")
                                                  : sv::localizedString("Aircraft Filter"));
    table->setTableFooterView(new QWidget);
}

void FilterSearchViewController::viewWillAppear(bool animated)
{
    TARNBaseTableViewController::viewWillAppear(animated);
    m_searchBar->becomeFirstResponder();
}

QString FilterSearchViewController::currentText() const
{
    return m_searchBar ? m_searchBar->text() : QString();
}

bool FilterSearchViewController::hasSearchText() const
{
    return !FilterEditorModel::trimmed(currentText()).isEmpty();
}

void FilterSearchViewController::searchBarTextDidChange(sv::SearchBar& bar, const QString& text)
{
    Q_UNUSED(bar);
    m_searchTimer->stop();
    if (text.isEmpty())
        reloadResults(std::nullopt, {});
    else if (isViewLoaded())
        // The custom-term row follows the typing, not only the searches.
        tableView()->reloadData();
    m_searchTimer->start();
}

void FilterSearchViewController::performSearch()
{
    const QString text = currentText();
    if (characterCount(text) < 2) {
        reloadResults(std::nullopt, {});
        return;
    }
    m_searchBar->setLoading(true);
    m_previousSearchString = text;
    const QVariantMap parameters { { QStringLiteral("r"), QStringLiteral("filterSearch") },
        { QStringLiteral("term"), text }, { QStringLiteral("type"), int(m_type) } };
    NetworkManager& network = NetworkManager::sharedManager();
    QPointer<FilterSearchViewController> weakSelf(this);
    network.performFetch(sv::ServiceConfiguration::shared().webAPIURL(), parameters, network.defaultSession(),
        &network.defaultQueue(), [weakSelf, text](const std::shared_ptr<NetworkResponse>& response) {
            std::vector<FilterSearchResult> list;
            if (response)
                list = FilterSearchReply::resultsFromResponse(*response);
            sv::DispatchQueue::main().async([weakSelf, text, list = std::move(list)]() mutable {
                if (weakSelf)
                    weakSelf->reloadResults(text, std::move(list));
            });
        });
}

void FilterSearchViewController::reloadResults(const std::optional<QString>& term, std::vector<FilterSearchResult> list)
{
    if (term && *term != currentText()) {
        qCDebug(lcFilters) << "Dropped the filter search reply for" << *term << "- the text has changed since";
        return;
    }
    if (m_searchBar)
        m_searchBar->setLoading(false);
    m_results = std::move(list);
    if (isViewLoaded())
        tableView()->reloadData();
}

int FilterSearchViewController::numberOfSectionsInTableView(sv::TableView& tableView)
{
    Q_UNUSED(tableView);
    return (m_results.empty() ? 0 : 1) + (hasSearchText() ? 1 : 0);
}

int FilterSearchViewController::tableViewNumberOfRowsInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    return isResultsSection(section) ? int(m_results.size()) : 1;
}

QString FilterSearchViewController::tableViewTitleForHeaderInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    return isResultsSection(section) ? sv::localizedString("Search Results") : sv::localizedString("Use a Custom Term");
}

sv::TableViewCell* FilterSearchViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    sv::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifierForIndexPath(kResultCell, indexPath);
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
    cell->textLabel()->setText(
        isResultsSection(indexPath.section) ? m_results.at(size_t(indexPath.row())).title : currentText());
    return cell;
}

void FilterSearchViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    tableView.deselectRowAtIndexPath(indexPath, true);
    FilterSearchViewDelegate* delegate = m_delegate.get();
    if (isResultsSection(indexPath.section)) {
        const FilterSearchResult result = m_results.at(size_t(indexPath.row()));
        if (delegate)
            delegate->didSelectSearchTerm(result.value, result.title, m_type);
    } else {
        // The term is the text the row shows, without the blanks around it, whether or not a
        // search has gone out for it yet.
        const QString term = FilterEditorModel::trimmed(currentText());
        if (term.isEmpty())
            return;
        if (delegate)
            delegate->didSelectSearchTerm(term, term, m_type);
    }
    if (sv::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

QWidget* FilterSearchViewController::tableViewViewForFooterInSection(sv::TableView& tableView, int section)
{
    if (isResultsSection(section))
        return nullptr;
    auto* footer = static_cast<TableFooterView*>(tableView.dequeueReusableHeaderFooterViewWithIdentifier(kFooterCell));
    if (!footer)
        return nullptr;
    QLabel* label = footer->label();
    label->setText(sv::localizedString(
        "If your search doesn't return any applicable results you can filter using a custom term."));
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::darkGray);
    label->setPalette(palette);
    return footer;
}

double FilterSearchViewController::tableViewHeightForFooterInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    return isResultsSection(section) ? 0 : kFooterHeight;
}
