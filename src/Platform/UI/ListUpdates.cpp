#include <Platform/UI/ListUpdates.h>

#include <map>
#include <set>

namespace sv {

namespace {

bool fail(QString* error, const QString& message)
{
    if (error)
        *error = message;
    return false;
}

QString describe(IndexPath path)
{
    return QStringLiteral("(%1, %2)").arg(path.section).arg(path.index);
}

// Survivors keep their order and fill the places that insertions and moves leave free.
std::vector<int> fillPlaces(const std::set<int>& fixed, const std::vector<int>& survivors)
{
    std::vector<int> placeOfSurvivor;
    placeOfSurvivor.reserve(survivors.size());
    int place = 0;
    for (size_t i = 0; i < survivors.size(); ++i) {
        while (fixed.count(place))
            ++place;
        placeOfSurvivor.push_back(place);
        ++place;
    }
    return placeOfSurvivor;
}

} // namespace

// What a batch does to whole sections, named in the numbering before it (a move's target after).
struct ListUpdatePlan::SectionChanges {
    std::set<int> deleted;
    std::set<int> reloaded;
    std::set<int> inserted;
    std::map<int, int> moved; // old -> new
    std::set<int> moveTargets;

    [[nodiscard]] bool goesOrIsReloaded(int old) const { return deleted.count(old) || reloaded.count(old); }
    [[nodiscard]] bool isChanged(int old) const { return goesOrIsReloaded(old) || moved.count(old); }
};

// What a batch does to single rows: those that leave a section, by old section, and those that
// come into one, by new section.
struct ListUpdatePlan::RowChanges {
    std::vector<std::set<int>> deleted; // per old section
    std::vector<std::set<int>> reloaded; // per old section
    std::vector<std::set<int>> movedOut; // per old section
    std::vector<std::set<int>> inserted; // per new section
    std::vector<std::set<int>> movedIn; // per new section
    std::map<IndexPath, IndexPath> moved;

    [[nodiscard]] bool isTaken(IndexPath old) const
    {
        const auto s = size_t(old.section);
        return deleted[s].count(old.index) || reloaded[s].count(old.index) || movedOut[s].count(old.index);
    }
};

std::optional<ListUpdatePlan> ListUpdatePlan::make(
    const std::vector<int>& oldCounts, const std::vector<ListUpdate>& updates, QString* error)
{
    const int oldSections = int(oldCounts.size());
    SectionChanges sections;
    if (!readSectionChanges(oldSections, updates, sections, error))
        return std::nullopt;
    ListUpdatePlan plan;
    if (!plan.placeSections(oldSections, sections, error))
        return std::nullopt;
    RowChanges rows;
    if (!plan.readRowChanges(oldCounts, updates, sections, rows, error))
        return std::nullopt;
    if (!plan.placeRows(oldCounts, sections, rows, error))
        return std::nullopt;
    plan.indexRowsByNewPlace();
    return plan;
}

bool ListUpdatePlan::readSectionChanges(
    int oldSections, const std::vector<ListUpdate>& updates, SectionChanges& changes, QString* error)
{
    using Action = ListUpdate::Action;
    for (const ListUpdate& u : updates) {
        if (!u.wholeSection)
            continue;
        const int from = u.from.section;
        const int to = u.to.section;
        switch (u.action) {
        case Action::Delete:
        case Action::Reload:
            if (from < 0 || from >= oldSections)
                return fail(error, QStringLiteral("section %1 does not exist before the update").arg(from));
            if (changes.isChanged(from))
                return fail(error, QStringLiteral("section %1 is changed twice in one update").arg(from));
            (u.action == Action::Delete ? changes.deleted : changes.reloaded).insert(from);
            break;
        case Action::Insert:
            if (to < 0 || !changes.inserted.insert(to).second)
                return fail(error, QStringLiteral("section %1 is inserted twice or is negative").arg(to));
            break;
        case Action::Move:
            if (from < 0 || from >= oldSections || to < 0)
                return fail(error, QStringLiteral("section move %1 -> %2 is out of range").arg(from).arg(to));
            if (changes.isChanged(from) || !changes.moveTargets.insert(to).second)
                return fail(
                    error, QStringLiteral("section move %1 -> %2 clashes with another change").arg(from).arg(to));
            changes.moved[from] = to;
            break;
        }
    }
    for (int s : changes.moveTargets)
        if (changes.inserted.count(s))
            return fail(error, QStringLiteral("section %1 is both inserted and moved to").arg(s));
    return true;
}

bool ListUpdatePlan::placeSections(int oldSections, const SectionChanges& changes, QString* error)
{
    const int newSections = oldSections - int(changes.deleted.size()) + int(changes.inserted.size());
    std::set<int> fixed = changes.inserted;
    fixed.insert(changes.moveTargets.begin(), changes.moveTargets.end());
    for (int s : fixed)
        if (s >= newSections)
            return fail(
                error, QStringLiteral("section %1 is past the %2 sections after the update").arg(s).arg(newSections));

    m_oldToNewSection.assign(size_t(oldSections), -1);
    m_newToOldSection.assign(size_t(newSections), -1);
    m_sectionReloaded.assign(size_t(newSections), false);
    std::vector<int> survivors;
    for (int s = 0; s < oldSections; ++s)
        if (!changes.deleted.count(s) && !changes.moved.count(s))
            survivors.push_back(s);
    const std::vector<int> places = fillPlaces(fixed, survivors);
    for (size_t i = 0; i < survivors.size(); ++i) {
        if (places[i] >= newSections)
            return fail(error, QStringLiteral("the sections do not add up after the update"));
        m_oldToNewSection[size_t(survivors[i])] = places[i];
    }
    for (const auto& [from, to] : changes.moved)
        m_oldToNewSection[size_t(from)] = to;
    for (int s = 0; s < oldSections; ++s) {
        const int to = m_oldToNewSection[size_t(s)];
        if (to >= 0) {
            m_newToOldSection[size_t(to)] = s;
            m_sectionReloaded[size_t(to)] = changes.reloaded.count(s) > 0;
        }
    }
    return true;
}

// Each row is named in the section numbering of its side of the update.
bool ListUpdatePlan::readRowChanges(const std::vector<int>& oldCounts, const std::vector<ListUpdate>& updates,
    const SectionChanges& sections, RowChanges& changes, QString* error) const
{
    using Action = ListUpdate::Action;
    const int oldSections = oldSectionCount();
    const int newSections = newSectionCount();
    changes.deleted.resize(size_t(oldSections));
    changes.reloaded.resize(size_t(oldSections));
    changes.movedOut.resize(size_t(oldSections));
    changes.inserted.resize(size_t(newSections));
    changes.movedIn.resize(size_t(newSections));
    auto oldRowValid = [&](IndexPath p) {
        return p.section >= 0 && p.section < oldSections && p.index >= 0 && p.index < oldCounts[size_t(p.section)];
    };
    // A section that keeps its rows, so that rows moved or inserted into it are its business.
    auto newSectionPlain = [&](int s) {
        return s >= 0 && s < newSections && m_newToOldSection[size_t(s)] >= 0 && !m_sectionReloaded[size_t(s)];
    };
    for (const ListUpdate& u : updates) {
        if (u.wholeSection)
            continue;
        switch (u.action) {
        case Action::Delete:
        case Action::Reload:
            if (!oldRowValid(u.from))
                return fail(error, QStringLiteral("row %1 does not exist before the update").arg(describe(u.from)));
            if (changes.isTaken(u.from))
                return fail(error, QStringLiteral("row %1 is changed twice in one update").arg(describe(u.from)));
            // Rows of a section that goes or is reloaded as a whole need no word of their own.
            if (sections.goesOrIsReloaded(u.from.section))
                break;
            (u.action == Action::Delete ? changes.deleted : changes.reloaded)[size_t(u.from.section)].insert(
                u.from.index);
            break;
        case Action::Insert:
            if (u.to.section < 0 || u.to.section >= newSections || u.to.index < 0)
                return fail(error, QStringLiteral("row %1 cannot be inserted").arg(describe(u.to)));
            if (!newSectionPlain(u.to.section))
                break; // a new or reloaded section takes its rows from the data source
            if (!changes.inserted[size_t(u.to.section)].insert(u.to.index).second)
                return fail(error, QStringLiteral("row %1 is inserted twice").arg(describe(u.to)));
            break;
        case Action::Move:
            if (!oldRowValid(u.from) || changes.isTaken(u.from) || !newSectionPlain(u.to.section) || u.to.index < 0
                || sections.goesOrIsReloaded(u.from.section))
                return fail(
                    error, QStringLiteral("row move %1 -> %2 is not possible").arg(describe(u.from), describe(u.to)));
            changes.movedOut[size_t(u.from.section)].insert(u.from.index);
            if (!changes.movedIn[size_t(u.to.section)].insert(u.to.index).second)
                return fail(error, QStringLiteral("two rows are moved to %1").arg(describe(u.to)));
            changes.moved[u.from] = u.to;
            break;
        }
    }
    return true;
}

bool ListUpdatePlan::placeRows(
    const std::vector<int>& oldCounts, const SectionChanges& sections, const RowChanges& rows, QString* error)
{
    const int oldSections = oldSectionCount();
    m_expected.assign(size_t(newSectionCount()), -1);
    m_rows.resize(size_t(oldSections));
    for (int s = 0; s < oldSections; ++s) {
        SectionRows& placed = m_rows[size_t(s)];
        const int count = oldCounts[size_t(s)];
        placed.oldToNew.assign(size_t(count), IndexPath(-1, -1));
        placed.reloaded.assign(size_t(count), false);
        const int t = m_oldToNewSection[size_t(s)];
        if (t < 0)
            continue;
        if (sections.reloaded.count(s)) {
            // Every row of a reloaded section is shown afresh; none keeps its identity.
            continue;
        }
        const auto st = size_t(t);
        const auto ss = size_t(s);
        const int expected = count - int(rows.deleted[ss].size()) - int(rows.movedOut[ss].size())
            + int(rows.inserted[st].size()) + int(rows.movedIn[st].size());
        m_expected[st] = expected;
        std::set<int> fixed = rows.inserted[st];
        fixed.insert(rows.movedIn[st].begin(), rows.movedIn[st].end());
        for (int r : fixed)
            if (r >= expected)
                return fail(error,
                    QStringLiteral("row (%1, %2) is past the %3 rows the section will have")
                        .arg(t)
                        .arg(r)
                        .arg(expected));
        std::vector<int> stay;
        for (int r = 0; r < count; ++r)
            if (!rows.deleted[ss].count(r) && !rows.movedOut[ss].count(r))
                stay.push_back(r);
        const std::vector<int> rowPlaces = fillPlaces(fixed, stay);
        for (size_t i = 0; i < stay.size(); ++i) {
            placed.oldToNew[size_t(stay[i])] = IndexPath(t, rowPlaces[i]);
            placed.reloaded[size_t(stay[i])] = rows.reloaded[ss].count(stay[i]) > 0;
        }
    }
    for (const auto& [from, to] : rows.moved)
        m_rows[size_t(from.section)].oldToNew[size_t(from.index)] = to;
    return true;
}

void ListUpdatePlan::indexRowsByNewPlace()
{
    m_newToOld.assign(size_t(newSectionCount()), {});
    for (int t = 0; t < newSectionCount(); ++t)
        if (m_expected[size_t(t)] >= 0)
            m_newToOld[size_t(t)].assign(size_t(m_expected[size_t(t)]), IndexPath(-1, -1));
    for (int s = 0; s < oldSectionCount(); ++s) {
        const SectionRows& rows = m_rows[size_t(s)];
        for (int r = 0; r < int(rows.oldToNew.size()); ++r) {
            const IndexPath to = rows.oldToNew[size_t(r)];
            if (to.section >= 0)
                m_newToOld[size_t(to.section)][size_t(to.index)] = IndexPath(s, r);
        }
    }
}

int ListUpdatePlan::newSectionForOld(int oldSection) const
{
    if (oldSection < 0 || oldSection >= int(m_oldToNewSection.size()))
        return -1;
    return m_oldToNewSection[size_t(oldSection)];
}

int ListUpdatePlan::oldSectionForNew(int newSection) const
{
    if (newSection < 0 || newSection >= int(m_newToOldSection.size()))
        return -1;
    return m_newToOldSection[size_t(newSection)];
}

bool ListUpdatePlan::isSectionReloaded(int newSection) const
{
    return newSection >= 0 && newSection < int(m_sectionReloaded.size()) && m_sectionReloaded[size_t(newSection)];
}

int ListUpdatePlan::expectedCount(int newSection) const
{
    if (newSection < 0 || newSection >= int(m_expected.size()))
        return -1;
    return m_expected[size_t(newSection)];
}

std::optional<IndexPath> ListUpdatePlan::newIndexPathForOld(IndexPath old) const
{
    if (old.section < 0 || old.section >= int(m_rows.size()))
        return std::nullopt;
    const SectionRows& rows = m_rows[size_t(old.section)];
    if (old.index < 0 || old.index >= int(rows.oldToNew.size()))
        return std::nullopt;
    const IndexPath to = rows.oldToNew[size_t(old.index)];
    if (to.section < 0)
        return std::nullopt;
    return to;
}

std::set<IndexPath> ListUpdatePlan::newIndexPathsForOld(const std::set<IndexPath>& old) const
{
    std::set<IndexPath> now;
    for (const IndexPath& indexPath : old)
        if (const auto to = newIndexPathForOld(indexPath))
            now.insert(*to);
    return now;
}

std::optional<IndexPath> ListUpdatePlan::oldIndexPathForNew(IndexPath now) const
{
    if (now.section < 0 || now.section >= int(m_newToOld.size()))
        return std::nullopt;
    const auto& rows = m_newToOld[size_t(now.section)];
    if (now.index < 0 || now.index >= int(rows.size()))
        return std::nullopt;
    const IndexPath from = rows[size_t(now.index)];
    if (from.section < 0)
        return std::nullopt;
    return from;
}

bool ListUpdatePlan::isReloaded(IndexPath now) const
{
    if (isSectionReloaded(now.section))
        return true;
    const auto from = oldIndexPathForNew(now);
    if (!from)
        return false;
    return m_rows[size_t(from->section)].reloaded[size_t(from->index)];
}

bool ListUpdatePlan::matches(const std::vector<int>& newCounts, QString* error) const
{
    if (int(newCounts.size()) != newSectionCount())
        return fail(error,
            QStringLiteral("the data source reports %1 sections after the update, which implies %2")
                .arg(newCounts.size())
                .arg(newSectionCount()));
    for (int t = 0; t < newSectionCount(); ++t) {
        const int expected = m_expected[size_t(t)];
        if (expected >= 0 && expected != newCounts[size_t(t)])
            return fail(error,
                QStringLiteral("section %1 has %2 rows after the update, which implies %3")
                    .arg(t)
                    .arg(newCounts[size_t(t)])
                    .arg(expected));
    }
    return true;
}

} // namespace sv
