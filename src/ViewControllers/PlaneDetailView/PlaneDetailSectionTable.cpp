#include <ViewControllers/PlaneDetailView/PlaneDetailSectionTable.h>

#include <Platform/Foundation/UserDefaults.h>

#include <algorithm>

QString reuseIdentifier(DetailCellKind kind)
{
    switch (kind) {
    case DetailCellKind::Header:
        return QStringLiteral("HeaderCell");
    case DetailCellKind::Overview:
        return QStringLiteral("OverviewCell");
    case DetailCellKind::ThreeColumn:
        return QStringLiteral("ThreeColumnCell");
    case DetailCellKind::GraphData:
        return QStringLiteral("GraphDataCell");
    case DetailCellKind::Graph:
        return QStringLiteral("GraphCell");
    case DetailCellKind::Expansion:
        return QStringLiteral("ExpansionCell");
    case DetailCellKind::AircraftImage:
        return QStringLiteral("AircraftImageCell");
    case DetailCellKind::TwoColumn:
        return QStringLiteral("TwoColumnCell");
    case DetailCellKind::SingleColumn:
        return QStringLiteral("SingleColumnCell");
    case DetailCellKind::FlightHeader:
        return QStringLiteral("FlightHeaderCell");
    case DetailCellKind::DaysOfOperation:
        return QStringLiteral("DaysOfOperationCell");
    }
    return {};
}

PlaneDetailSectionTable::PlaneDetailSectionTable(sv::UserDefaults& defaults)
    : m_defaults(defaults)
    , m_showingExtendedLiveData(defaults.boolForKey(QString::fromLatin1(kShowExtendedLiveDataKey)))
    , m_showingExtendedAircraftData(defaults.boolForKey(QString::fromLatin1(kShowExtendedAircraftDataKey)))
    , m_showingExtendedFlightData(defaults.boolForKey(QString::fromLatin1(kShowExtendedFlightDataKey)))
{
}

void PlaneDetailSectionTable::updateVisibleSections()
{
    m_visibleSections = { DetailSections::header, DetailSections::overview, DetailSections::live };
    if (m_showingExtendedLiveData)
        m_visibleSections.push_back(DetailSections::liveExtended);
    m_visibleSections.push_back(DetailSections::aircraft);
    if (m_showingExtendedAircraftData)
        m_visibleSections.push_back(DetailSections::aircraftExtended);
    m_visibleSections.push_back(DetailSections::flight);
    if (m_showingExtendedFlightData)
        m_visibleSections.push_back(DetailSections::flightExtended);
}

std::optional<int> PlaneDetailSectionTable::indexOfSection(DetailSections kind) const
{
    const auto found = std::find(m_visibleSections.cbegin(), m_visibleSections.cend(), kind);
    if (found == m_visibleSections.cend())
        return std::nullopt;
    return int(found - m_visibleSections.cbegin());
}

std::optional<DetailSections> PlaneDetailSectionTable::sectionAt(int section) const
{
    if (section < 0 || section >= int(m_visibleSections.size()))
        return std::nullopt;
    return m_visibleSections[size_t(section)];
}

int PlaneDetailSectionTable::numberOfItems(int section) const
{
    const auto kind = sectionAt(section);
    if (!kind)
        return 0;
    switch (*kind) {
    case DetailSections::header:
    case DetailSections::overview:
        return 1;
    case DetailSections::live:
        return m_showingGraph ? 4 : 3;
    case DetailSections::liveExtended:
        return 5;
    case DetailSections::aircraft:
        return 4;
    case DetailSections::aircraftExtended:
        return 3;
    case DetailSections::flight:
        return 3;
    case DetailSections::flightExtended:
        return 5;
    }
    return 0;
}

DetailCellKind PlaneDetailSectionTable::cellKind(int section, int item) const
{
    const int last = numberOfItems(section) - 1;
    switch (sectionAt(section).value_or(DetailSections::header)) {
    case DetailSections::header:
        return DetailCellKind::Header;
    case DetailSections::overview:
        return DetailCellKind::Overview;
    case DetailSections::live:
        if (item == last)
            return DetailCellKind::Expansion;
        if (item == 0)
            return DetailCellKind::ThreeColumn;
        return item == 1 ? DetailCellKind::GraphData : DetailCellKind::Graph;
    case DetailSections::liveExtended:
        return DetailCellKind::ThreeColumn;
    case DetailSections::aircraft:
        switch (item) {
        case 0:
            return DetailCellKind::AircraftImage;
        case 1:
            return DetailCellKind::TwoColumn;
        case 2:
            return DetailCellKind::ThreeColumn;
        default:
            return DetailCellKind::Expansion;
        }
    case DetailSections::aircraftExtended:
        return item == 2 ? DetailCellKind::SingleColumn : DetailCellKind::ThreeColumn;
    case DetailSections::flight:
        switch (item) {
        case 0:
            return DetailCellKind::FlightHeader;
        case 1:
            return DetailCellKind::DaysOfOperation;
        default:
            return DetailCellKind::Expansion;
        }
    case DetailSections::flightExtended:
        return item == 0 ? DetailCellKind::ThreeColumn : DetailCellKind::SingleColumn;
    }
    return DetailCellKind::ThreeColumn;
}

QMarginsF PlaneDetailSectionTable::insets(int section) const
{
    const auto kind = sectionAt(section);
    if (!kind)
        return {};
    switch (*kind) {
    case DetailSections::header:
    case DetailSections::overview:
        return {};
    case DetailSections::live:
    case DetailSections::aircraft:
    case DetailSections::flight:
        // An open base section runs straight into its extended section.
        return QMarginsF(0, 0, 0, isExpanded(*kind) ? 0 : 8);
    case DetailSections::liveExtended:
    case DetailSections::aircraftExtended:
    case DetailSections::flightExtended:
        return QMarginsF(0, 0, 0, 15);
    }
    return {};
}

bool PlaneDetailSectionTable::isExpanded(DetailSections base) const
{
    switch (base) {
    case DetailSections::live:
        return m_showingExtendedLiveData;
    case DetailSections::aircraft:
        return m_showingExtendedAircraftData;
    case DetailSections::flight:
        return m_showingExtendedFlightData;
    default:
        return false;
    }
}

bool* PlaneDetailSectionTable::flagOf(DetailSections base)
{
    switch (base) {
    case DetailSections::live:
        return &m_showingExtendedLiveData;
    case DetailSections::aircraft:
        return &m_showingExtendedAircraftData;
    case DetailSections::flight:
        return &m_showingExtendedFlightData;
    default:
        return nullptr;
    }
}

const char* PlaneDetailSectionTable::defaultsKeyOf(DetailSections base)
{
    switch (base) {
    case DetailSections::live:
        return kShowExtendedLiveDataKey;
    case DetailSections::aircraft:
        return kShowExtendedAircraftDataKey;
    default:
        return kShowExtendedFlightDataKey;
    }
}

std::optional<PlaneDetailSectionTable::ExpansionChange> PlaneDetailSectionTable::toggleExpansionAt(
    int section, int item)
{
    for (const DetailSections base : { DetailSections::live, DetailSections::aircraft, DetailSections::flight }) {
        const auto position = indexOfSection(base);
        if (!position || *position != section || item != numberOfItems(section) - 1)
            continue;
        bool* flag = flagOf(base);
        *flag = !*flag;
        m_defaults.setBool(*flag, QString::fromLatin1(defaultsKeyOf(base)));
        m_defaults.synchronize();
        updateVisibleSections();
        return ExpansionChange { base, section, item, *flag, section + 1 };
    }
    return std::nullopt;
}

namespace PlaneDetailItemSizes {

QSizeF sizeForItem(DetailSections kind, int item, const Inputs& inputs)
{
    const double width = inputs.listSize.width();
    double height = kRowHeight;
    switch (kind) {
    case DetailSections::header:
        height = std::min(inputs.listSize.width(), inputs.listSize.height()) * kHeaderShareOfShorterSide;
        break;
    case DetailSections::overview:
        height = inputs.hasStatusInformation ? kOverviewHeightWithStatus : kOverviewHeight;
        break;
    case DetailSections::live:
        if (item == 2 && inputs.showingGraph)
            height = kGraphHeight;
        break;
    case DetailSections::aircraft:
        if (item == 0)
            height = kAircraftImageHeight;
        break;
    case DetailSections::flight:
        if (item == 1)
            height = kDaysOfOperationHeight;
        break;
    case DetailSections::flightExtended:
        if (item >= 1 && item <= 4 && inputs.measureFlightExtendedRow)
            height = std::max(inputs.measureFlightExtendedRow(item, width), kRowHeight);
        break;
    case DetailSections::liveExtended:
    case DetailSections::aircraftExtended:
        break;
    }
    return QSizeF(width, height);
}

} // namespace PlaneDetailItemSizes
