#include <ViewControllers/FilterView/FilterEditorModel.h>

#include <ViewControllers/FilterView/TARNFilterDataManager.h>

#include <Application/TARNFilter.h>
#include <Application/TARNFilterDetail.h>
#include <DataManagers/TARNFlightDataManager.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/UI/Localization.h>

#include <cmath>

namespace {

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

// A stored text as an optional value: a nil attribute is no value.
QVariant optionalText(const QString& text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

QString wholeNumber(double value)
{
    return QString::number(qint64(std::trunc(value)));
}

} // namespace

FilterEditorModel::FilterEditorModel()
{
    m_sections = {
        { sv::localizedString("General"), { RangeFilterValue {}, RangeFilterValue {}, StandardFilterValue { 0, {} } } },
        { sv::localizedString("Airlines / Flights"), {} },
        { sv::localizedString("Aircraft Types"), {} },
        { sv::localizedString("Airports"), {} },
        { sv::localizedString("Squawks"), {} },
    };
}

void FilterEditorModel::loadFilter(const TARNFilter& filter)
{
    m_filterName = filter.filterName().isNull() ? std::nullopt : std::optional<QString>(filter.filterName());
    auto& general = m_sections[size_t(FilterSections::general)].filters;
    for (const auto& detail : filter.childFilter()) {
        const QVariant kind = detail->filterDetailType();
        if (!kind.isValid())
            continue;
        // Numbers a kind needs read as 0 when absent, as the map's test reads them; a term
        // that is absent is no term at all, so such a detail is left out.
        const QString term = detail->filterDetail();
        const QVariant pretty = optionalText(detail->filterPrettyString());
        auto appendTerm = [&](FilterSections section) {
            if (!term.isNull())
                m_sections[size_t(section)].filters.push_back(StandardFilterValue { term, pretty });
        };
        switch (TARNFilterDetailType(kind.toInt())) {
        case TARNFilterDetailType::Airline:
            appendTerm(FilterSections::airlines);
            break;
        case TARNFilterDetailType::AircraftType:
            appendTerm(FilterSections::aircraft);
            break;
        case TARNFilterDetailType::Squawk:
            appendTerm(FilterSections::squawks);
            break;
        case TARNFilterDetailType::Airport: {
            if (term.isNull())
                break;
            const int stored = detail->filterAirportType().toInt();
            const AirportFilterType type = stored == 0 ? AirportFilterType::inbound
                : stored == 1                          ? AirportFilterType::outbound
                                                       : AirportFilterType::both;
            m_sections[size_t(FilterSections::airports)].filters.push_back(AirportFilterValue { term, pretty, type });
            break;
        }
        case TARNFilterDetailType::Altitude:
        case TARNFilterDetailType::Speed: {
            RangeFilterValue range;
            range.min = double(detail->filterLowerLimit().toFloat());
            range.max = double(detail->filterUpperLimit().toFloat());
            general[kind.toInt() == int(TARNFilterDetailType::Altitude) ? kAltitudeRow : kSpeedRow] = range;
            break;
        }
        case TARNFilterDetailType::Source:
            general[kSourcesRow] = StandardFilterValue { detail->filterSource().toInt(), pretty };
            break;
        default:
            break;
        }
    }
}

RangeFilterValue FilterEditorModel::range(int row) const
{
    return std::get<RangeFilterValue>(section(FilterSections::general).filters[size_t(row)]);
}

int FilterEditorModel::sourceMask() const
{
    return std::get<StandardFilterValue>(section(FilterSections::general).filters[kSourcesRow]).value.toInt();
}

void FilterEditorModel::setRange(int row, double min, double max)
{
    if (row != kAltitudeRow && row != kSpeedRow)
        return;
    auto& entry = m_sections[size_t(FilterSections::general)].filters[size_t(row)];
    RangeFilterValue range = std::get<RangeFilterValue>(entry);
    range.min = min;
    range.max = max;
    entry = range;
}

void FilterEditorModel::setSourceMask(int mask)
{
    auto& entry = m_sections[size_t(FilterSections::general)].filters[kSourcesRow];
    StandardFilterValue sources = std::get<StandardFilterValue>(entry);
    sources.value = mask;
    entry = sources;
}

void FilterEditorModel::addAirport(const QString& code, const QVariant& name)
{
    m_sections[size_t(FilterSections::airports)].filters.push_back(
        AirportFilterValue { code, name, AirportFilterType::both });
}

bool FilterEditorModel::setAirportType(int index, int segment)
{
    if (segment < 0 || segment > 2)
        return false;
    auto& entries = m_sections[size_t(FilterSections::airports)].filters;
    if (index < 0 || size_t(index) >= entries.size())
        return false;
    auto* airport = std::get_if<AirportFilterValue>(&entries[size_t(index)]);
    if (!airport)
        return false;
    AirportFilterValue changed = *airport;
    changed.type = AirportFilterType(segment);
    entries[size_t(index)] = changed;
    return true;
}

void FilterEditorModel::addSearchTerm(const QString& value, const QVariant& prettyValue, FilterSearchType type)
{
    const FilterSections section
        = type == FilterSearchType::aircraft ? FilterSections::aircraft : FilterSections::airlines;
    const QVariant pretty = prettyValue.isValid() ? QVariant(prettyValue.toString()) : QVariant();
    m_sections[size_t(section)].filters.push_back(StandardFilterValue { value, pretty });
}

bool FilterEditorModel::addSquawk(const QString& text)
{
    const QString code = trimmed(text);
    if (code.isEmpty())
        return false;
    m_sections[size_t(FilterSections::squawks)].filters.push_back(StandardFilterValue { code, {} });
    return true;
}

bool FilterEditorModel::removeEntry(FilterSections section, int index)
{
    if (section == FilterSections::general)
        return false;
    auto& entries = m_sections[size_t(section)].filters;
    if (index < 0 || size_t(index) >= entries.size())
        return false;
    entries.erase(entries.begin() + index);
    return true;
}

std::shared_ptr<TARNFilter> FilterEditorModel::insertFilter(
    sv::ManagedObjectContext& context, const QString& name) const
{
    auto filter = context.insertNewObject<TARNFilter>();
    if (!filter)
        return nullptr;
    filter->setFilterName(name);
    filter->setFilterActive(true);
    auto addDetail = [&](TARNFilterDetailType kind) {
        auto detail = context.insertNewObject<TARNFilterDetail>();
        detail->setFilterDetailType(int(kind));
        return detail;
    };
    auto linkDetail = [&](const std::shared_ptr<TARNFilterDetail>& detail) { detail->setParentFilter(filter); };

    for (const auto& [row, kind] : { std::pair { kAltitudeRow, TARNFilterDetailType::Altitude },
             std::pair { kSpeedRow, TARNFilterDetailType::Speed } }) {
        const RangeFilterValue limits = range(row);
        auto detail = addDetail(kind);
        detail->setFilterLowerLimit(float(limits.min));
        detail->setFilterUpperLimit(float(limits.max));
        linkDetail(detail);
    }
    auto sources = addDetail(TARNFilterDetailType::Source);
    sources->setFilterSource(sourceMask());
    linkDetail(sources);

    for (const FilterValue& entry : section(FilterSections::airports).filters) {
        const auto* airport = std::get_if<AirportFilterValue>(&entry);
        if (!airport)
            continue;
        auto detail = addDetail(TARNFilterDetailType::Airport);
        detail->setFilterAirportType(int(airport->type));
        detail->setFilterDetail(airport->value.toString());
        if (isText(airport->prettyValue))
            detail->setFilterPrettyString(airport->prettyValue.toString());
        linkDetail(detail);
    }
    const std::pair<FilterSections, TARNFilterDetailType> terms[] = {
        { FilterSections::airlines, TARNFilterDetailType::Airline },
        { FilterSections::aircraft, TARNFilterDetailType::AircraftType },
        { FilterSections::squawks, TARNFilterDetailType::Squawk },
    };
    for (const auto& [which, kind] : terms) {
        for (const FilterValue& entry : section(which).filters) {
            const auto* standard = std::get_if<StandardFilterValue>(&entry);
            if (!standard)
                continue;
            auto detail = addDetail(kind);
            detail->setFilterDetail(standard->value.toString());
            if (kind != TARNFilterDetailType::Squawk && isText(standard->prettyValue))
                detail->setFilterPrettyString(standard->prettyValue.toString());
            linkDetail(detail);
        }
    }
    return filter;
}

QString FilterEditorModel::rangeText(int row) const
{
    const RangeFilterValue limits = range(row);
    const TARNFlightDataManager& units = TARNFlightDataManager::sharedInstance();
    double lower = 0;
    double upper = 0;
    QString unit;
    if (row == kAltitudeRow) {
        lower = units.convertedAltitudeWithFeet(limits.min * TARNFilterDataManager::kAltitudeScale);
        upper = units.convertedAltitudeWithFeet(limits.max * TARNFilterDataManager::kAltitudeScale);
        unit = units.formattedAltitudeUnit();
    } else {
        lower = units.convertedSpeedWithKnots(limits.min * TARNFilterDataManager::kSpeedScale);
        upper = units.convertedSpeedWithKnots(limits.max * TARNFilterDataManager::kSpeedScale);
        unit = units.formattedSpeedUnit();
    }
    return wholeNumber(lower) + QStringLiteral(" to ") + wholeNumber(upper) + unit;
}

QString FilterEditorModel::sourceSummary(int mask)
{
    if (!(mask & 0x5F))
        return sv::localizedString("All sources");
    QString text;
    if (!(mask & TARNFilterSourceADSB))
        text += QStringLiteral(", ADSB");
    if (!(mask & TARNFilterSourceFAA))
        text += QStringLiteral(", FAA");
    if (!(mask & TARNFilterSourceMLAT))
        text += QStringLiteral(", MLAT");
    if (!(mask & TARNFilterSourceFLARM))
        text += QStringLiteral(", FLARM");
    if (!(mask & TARNFilterSourceEstimated))
        text += QStringLiteral(", Estimated");
    return text.isEmpty() ? sv::localizedString("No sources") : text.mid(2);
}

QString FilterEditorModel::entryText(const FilterValue& entry)
{
    auto textOf = [](const QVariant& value, const QVariant& pretty) {
        if (pretty.isValid())
            return isText(pretty) ? pretty.toString() : QString();
        return isText(value) ? value.toString() : QString();
    };
    if (const auto* airport = std::get_if<AirportFilterValue>(&entry))
        return textOf(airport->value, airport->prettyValue);
    if (const auto* standard = std::get_if<StandardFilterValue>(&entry))
        return textOf(standard->value, standard->prettyValue);
    return {};
}

QString FilterEditorModel::trimmed(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Spaces of every kind and tabs, never line breaks.
    auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}
