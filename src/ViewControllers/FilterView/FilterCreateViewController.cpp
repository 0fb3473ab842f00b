#include <ViewControllers/FilterView/FilterCreateViewController.h>

#include <ViewControllers/FilterView/FilterLogging.h>
#include <ViewControllers/FilterView/TARNFilterDataManager.h>
#include <ViewControllers/FilterView/TARNFilterRangeSliderCell.h>

#include <Application/TARNFilter.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/TableView.h>
#include <Platform/UI/TextField.h>

#include <QLabel>

namespace {

const QString kSliderCell = QStringLiteral("SliderCell");
const QString kSourceCell = QStringLiteral("SourceCell");
const QString kCategoryCell = QStringLiteral("FilterCategory");

constexpr int kGeneral = int(FilterSections::general);

FilterCreateViewController::AirportListFactory& airportListFactory()
{
    static FilterCreateViewController::AirportListFactory factory;
    return factory;
}

void setTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

FilterCreateViewController::FilterCreateViewController(
    std::shared_ptr<TARNFilter> filter, TARNFilterDataManager* engine, QObject* parent)
    : TARNBaseTableViewController(sv::TableView::Style::Grouped, parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("FilterCreateViewController"));
    if (filter) {
        m_filter = std::move(filter);
        m_model.loadFilter(*m_filter);
        setTitle(m_model.filterName().value_or(QString()));
    } else {
        setTitle(sv::localizedString("Create Filter"));
    }
}

FilterCreateViewController::~FilterCreateViewController() = default;

void FilterCreateViewController::setAirportListFactory(AirportListFactory factory)
{
    airportListFactory() = std::move(factory);
}

bool FilterCreateViewController::hasAirportList()
{
    return bool(airportListFactory());
}

TARNFilterDataManager& FilterCreateViewController::engine() const
{
    return m_engine ? *m_engine : TARNFilterDataManager::sharedInstance();
}

void FilterCreateViewController::viewDidLoad()
{
    TARNBaseTableViewController::viewDidLoad();
    sv::TableView* table = tableView();
    table->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* {
            return new TARNFilterRangeSliderCell(sv::TableViewCell::CellStyle::Default, id);
        },
        kSliderCell);
    table->registerClassForCellReuseIdentifier<sv::TableViewCell>(kCategoryCell);
    table->registerNibForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* {
            return new TARNFilterSourceCell(sv::TableViewCell::CellStyle::Default, id);
        },
        kSourceCell);
    table->setTableFooterView(new QWidget);
    navigationItem()->setRightBarButtonItem(new sv::BarButtonItem(
        sv::localizedString("Save"), sv::BarButtonItem::Style::Done, [this] { requestSave(); }, this));
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("select_content"),
        { { QStringLiteral("content_type"), QStringLiteral("filter_screen") },
            { QStringLiteral("item_id"), QStringLiteral("create_filter") } });
}

// Saving

void FilterCreateViewController::requestSave()
{
    auto* prompt
        = new sv::AlertController(sv::localizedString("Filter name"), QString(), sv::AlertController::Style::Alert);
    const QString current = m_model.filterName().value_or(QString());
    prompt->addTextFieldWithConfigurationHandler([current](sv::TextField& field) { field.setText(current); });
    QPointer<FilterCreateViewController> weakSelf(this);
    QPointer<sv::AlertController> weakPrompt(prompt);
    prompt->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, {} });
    prompt->addAction({ sv::localizedString("Save"), sv::AlertController::ActionStyle::Default, [weakSelf, weakPrompt] {
                           if (!weakSelf || !weakPrompt || weakPrompt->textFields().isEmpty())
                               return;
                           const QString name = FilterEditorModel::trimmed(weakPrompt->textFields().first()->text());
                           if (name.isEmpty())
                               return;
                           weakSelf->setFilterName(name);
                           weakSelf->save();
                       } });
    presentViewController(prompt, true);
}

void FilterCreateViewController::save()
{
    sv::ManagedObjectContext* main = engine().managedObjectContext();
    if (!main || !m_model.filterName())
        return;
    // The replacement is made in a scratch context of its own and reaches the main context
    // only when whole; should the store refuse it, the main context is put back, so that
    // nothing half-done waits there for another screen's save and a second try does not
    // leave two filters.
    sv::ManagedObjectContext scratch(sv::ManagedObjectContext::ConcurrencyType::MainQueue);
    scratch.setParentContext(main);
    if (m_filter) {
        if (auto stored = scratch.objectWithID(m_filter->objectID()))
            scratch.deleteObject(stored);
    }
    m_model.insertFilter(scratch, *m_model.filterName());
    std::optional<sv::StoreError> error = scratch.save();
    if (!error) {
        error = main->save();
        if (error)
            main->rollback();
    }
    if (error) {
        qCWarning(lcFilters) << "Filter save failed:" << error->message;
        showSaveFailure();
        return;
    }
    m_filter.reset();
    engine().recacheFilters();
    if (sv::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void FilterCreateViewController::showSaveFailure()
{
    auto* alert = new sv::AlertController(sv::localizedString("Filter save failed"),
        sv::localizedString("The filter could not be stored. Your changes are still here: "
                            "please try again."),
        sv::AlertController::Style::Alert);
    alert->addAction({ sv::localizedString("OK"), sv::AlertController::ActionStyle::Cancel, {} });
    presentViewController(alert, true);
}

// Pickers and row controls

void FilterCreateViewController::sliderDidChangeValues(FilterRangeSlider* slider, float min, float max)
{
    const int row = slider->tag();
    m_model.setRange(row, double(min), double(max));
    if (!isViewLoaded())
        return;
    // Only the row's text follows: the slider shows the knobs already, and redrawing the row
    // would take the knob out from under the pointer in the middle of the drag.
    if (auto* cell
        = qobject_cast<TARNFilterRangeSliderCell*>(tableView()->cellForRowAtIndexPath(sv::IndexPath(kGeneral, row))))
        cell->cellRange()->setText(m_model.rangeText(row));
    else
        tableView()->reloadRowsAtIndexPaths({ sv::IndexPath(kGeneral, row) }, sv::TableView::RowAnimation::None);
}

void FilterCreateViewController::didUpdateFilterSourcesWithValue(int32_t mask)
{
    m_model.setSourceMask(int(mask));
    if (isViewLoaded())
        tableView()->reloadData();
}

void FilterCreateViewController::didSelectAirport(const AirportListEntry& airport)
{
    const QString code = airport.iata.isEmpty() ? airport.icao : airport.iata;
    m_model.addAirport(code, airport.name.isNull() ? QVariant() : QVariant(airport.name));
    if (isViewLoaded())
        tableView()->reloadData();
}

void FilterCreateViewController::didSelectSearchTerm(
    const QString& value, const std::optional<QString>& prettyValue, FilterSearchType type)
{
    m_model.addSearchTerm(value, prettyValue ? QVariant(*prettyValue) : QVariant(), type);
    if (isViewLoaded())
        tableView()->reloadData();
}

void FilterCreateViewController::didChangeAirportType(sv::SegmentedControl* control)
{
    // The control already shows the choice: nothing to redraw.
    m_model.setAirportType(control->tag(), control->selectedSegmentIndex());
}

void FilterCreateViewController::presentSquawkPrompt()
{
    auto* prompt = new sv::AlertController(
        sv::localizedString("Enter a Squawk code"), QString(), sv::AlertController::Style::Alert);
    prompt->addTextFieldWithConfigurationHandler(
        [](sv::TextField& field) { field.setKeyboardType(sv::TextField::KeyboardType::NumberPad); });
    QPointer<FilterCreateViewController> weakSelf(this);
    QPointer<sv::AlertController> weakPrompt(prompt);
    prompt->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, {} });
    prompt->addAction(
        { sv::localizedString("Add"), sv::AlertController::ActionStyle::Default, [weakSelf, weakPrompt] {
             if (!weakSelf || !weakPrompt || weakPrompt->textFields().isEmpty())
                 return;
             if (weakSelf->m_model.addSquawk(weakPrompt->textFields().first()->text()) && weakSelf->isViewLoaded())
                 weakSelf->tableView()->reloadData();
         } });
    presentViewController(prompt, true);
}

// Table

bool FilterCreateViewController::isAddRow(const sv::IndexPath& indexPath) const
{
    if (indexPath.section == kGeneral || indexPath.section >= int(m_model.sections().size()))
        return false;
    return hasAddRow(indexPath.section)
        && indexPath.row() == int(m_model.sections()[size_t(indexPath.section)].filters.size());
}

bool FilterCreateViewController::hasAddRow(int section)
{
    return section != kGeneral && (section != int(FilterSections::airports) || hasAirportList());
}

int FilterCreateViewController::numberOfSectionsInTableView(sv::TableView& tableView)
{
    Q_UNUSED(tableView);
    return int(m_model.sections().size());
}

QString FilterCreateViewController::tableViewTitleForHeaderInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    return m_model.sections()[size_t(section)].name;
}

int FilterCreateViewController::tableViewNumberOfRowsInSection(sv::TableView& tableView, int section)
{
    Q_UNUSED(tableView);
    if (section == kGeneral)
        return 3;
    return int(m_model.sections()[size_t(section)].filters.size()) + (hasAddRow(section) ? 1 : 0);
}

double FilterCreateViewController::tableViewHeightForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    return indexPath.section == kGeneral && indexPath.row() < FilterEditorModel::kSourcesRow ? kSliderRowHeight
                                                                                             : kRowHeight;
}

bool FilterCreateViewController::tableViewShouldHighlightRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    return (indexPath.section == kGeneral && indexPath.row() == FilterEditorModel::kSourcesRow) || isAddRow(indexPath);
}

bool FilterCreateViewController::tableViewCanEditRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    return indexPath.section != kGeneral && !isAddRow(indexPath);
}

void FilterCreateViewController::tableViewCommitEditingStyleForRowAtIndexPath(
    sv::TableView& tableView, sv::TableViewCell::EditingStyle style, const sv::IndexPath& indexPath)
{
    if (style != sv::TableViewCell::EditingStyle::Delete)
        return;
    if (m_model.removeEntry(FilterSections(indexPath.section), indexPath.row()))
        tableView.reloadData();
}

sv::TableViewCell* FilterCreateViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    if (indexPath.section == kGeneral)
        return indexPath.row() == FilterEditorModel::kSourcesRow ? sourceCell(tableView, indexPath)
                                                                 : rangeCell(tableView, indexPath);
    return entryCell(tableView, indexPath);
}

sv::TableViewCell* FilterCreateViewController::rangeCell(sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    auto* cell = static_cast<TARNFilterRangeSliderCell*>(
        tableView.dequeueReusableCellWithIdentifierForIndexPath(kSliderCell, indexPath));
    cell->setSelectionStyle(sv::TableViewCell::SelectionStyle::None);
    const int row = indexPath.row();
    cell->cellTitle()->setText(
        row == FilterEditorModel::kAltitudeRow ? sv::localizedString("Altitude") : sv::localizedString("Speed"));
    cell->cellRange()->setText(m_model.rangeText(row));
    const RangeFilterValue range = m_model.range(row);
    FilterRangeSlider* slider = cell->slider();
    slider->minKnob()->setValue(float(range.min));
    slider->maxKnob()->setValue(float(range.max));
    slider->setDelegate(this);
    slider->setTag(row);
    return cell;
}

sv::TableViewCell* FilterCreateViewController::sourceCell(sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    auto* cell = static_cast<TARNFilterSourceCell*>(
        tableView.dequeueReusableCellWithIdentifierForIndexPath(kSourceCell, indexPath));
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
    cell->titleLabel()->setText(sv::localizedString("Sources"));
    cell->detailLabel()->setText(FilterEditorModel::sourceSummary(m_model.sourceMask()));
    return cell;
}

sv::TableViewCell* FilterCreateViewController::entryCell(sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    sv::TableViewCell* cell = tableView.dequeueReusableCellWithIdentifierForIndexPath(kCategoryCell, indexPath);
    cell->setAccessoryView(nullptr);
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::None);
    QLabel* label = cell->textLabel();
    setTextColour(label, Qt::black);
    if (isAddRow(indexPath)) {
        static const char* const kAddTexts[] = { "", "Add a new airline or flight number", "Add a new aircraft type",
            "Add a new airport", "Add a new squawk" };
        label->setText(sv::localizedString(kAddTexts[indexPath.section]));
        setTextColour(label, Qt::lightGray);
        cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
        return cell;
    }
    const FilterValue& entry = m_model.sections()[size_t(indexPath.section)].filters[size_t(indexPath.row())];
    label->setText(FilterEditorModel::entryText(entry));
    if (const auto* airport = std::get_if<AirportFilterValue>(&entry)) {
        // A new control for each drawing of the row, tied to its entry by the row index.
        auto* control = new sv::SegmentedControl(QStringList { QString(), QString(), sv::localizedString("Both") });
        control->setImageForSegmentAtIndex(sv::imageNamed(QStringLiteral("inbound")), 0);
        control->setImageForSegmentAtIndex(sv::imageNamed(QStringLiteral("outbound")), 1);
        control->setSelectedSegmentIndex(int(airport->type));
        control->setTag(indexPath.row());
        control->resize(control->sizeHint());
        control->addTarget(this, sv::ControlEvent::ValueChanged,
            [this](sv::Control* sender) { didChangeAirportType(static_cast<sv::SegmentedControl*>(sender)); });
        cell->setAccessoryView(control);
    }
    return cell;
}

void FilterCreateViewController::tableViewDidSelectRowAtIndexPath(
    sv::TableView& tableView, const sv::IndexPath& indexPath)
{
    Q_UNUSED(tableView);
    sv::NavigationController* navigation = navigationController();
    if (indexPath.section == kGeneral) {
        if (indexPath.row() != FilterEditorModel::kSourcesRow || !navigation)
            return;
        auto* sources = new TARNFilterSourceViewController(m_model.sourceMask());
        sources->setDelegate(this);
        navigation->pushViewController(sources, true);
        return;
    }
    if (!isAddRow(indexPath))
        return;
    switch (FilterSections(indexPath.section)) {
    case FilterSections::airlines:
    case FilterSections::aircraft: {
        if (!navigation)
            return;
        const bool airlines = FilterSections(indexPath.section) == FilterSections::airlines;
        auto* search = new FilterSearchViewController(
            airlines ? FilterSearchType::airlines : FilterSearchType::aircraft,
            airlines ? sv::localizedString("Search by airline name") : sv::localizedString("Search by aircraft type"));
        search->setDelegate(this);
        navigation->pushViewController(search, true);
        break;
    }
    case FilterSections::airports: {
        if (!navigation)
            return;
        if (!hasAirportList())
            return;
        QPointer<FilterCreateViewController> weakSelf(this);
        if (sv::ViewController* airports = airportListFactory()([weakSelf](const AirportListEntry& airport) {
                if (weakSelf)
                    weakSelf->didSelectAirport(airport);
            }))
            navigation->pushViewController(airports, true);
        break;
    }
    case FilterSections::squawks:
        presentSquawkPrompt();
        break;
    default:
        break;
    }
}
