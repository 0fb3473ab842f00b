#include <Platform/UI/ListUpdates.h>

#include <QSet>

#include <algorithm>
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
std::vector<int> fillPlaces(int newCount, const std::set<int>& fixed, const std::vector<int>& survivors)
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
    Q_UNUSED(newCount);
    return placeOfSurvivor;
}

} // namespace

std::optional<ListUpdatePlan> ListUpdatePlan::make(
    const std::vector<int>& oldCounts, const std::vector<ListUpdate>& updates, QString* error)
{
    using Action = ListUpdate::Action;
    const int oldSections = int(oldCounts.size());

    // Sections first.
    std::set<int> deletedSections, reloadedSections, insertedSections;
    std::map<int, int> movedSections; // old -> new
    std::set<int> movedSectionTargets;
    for (const ListUpdate& u : updates) {
        if (!u.wholeSection)
            continue;
        const int from = u.from.section;
        const int to = u.to.section;
        switch (u.action) {
        case Action::Delete:
        case Action::Reload:
            if (from < 0 || from >= oldSections) {
                fail(error, QStringLiteral("section %1 does not exist before the update").arg(from));
                return std::nullopt;
            }
            if (deletedSections.count(from) || reloadedSections.count(from) || movedSections.count(from)) {
                fail(error, QStringLiteral("section %1 is changed twice in one update").arg(from));
                return std::nullopt;
            }
            (u.action == Action::Delete ? deletedSections : reloadedSections).insert(from);
            break;
        case Action::Insert:
            if (to < 0 || !insertedSections.insert(to).second) {
                fail(error, QStringLiteral("section %1 is inserted twice or is negative").arg(to));
                return std::nullopt;
            }
            break;
        case Action::Move:
            if (from < 0 || from >= oldSections || to < 0) {
                fail(error, QStringLiteral("section move %1 -> %2 is out of range").arg(from).arg(to));
                return std::nullopt;
            }
            if (deletedSections.count(from) || reloadedSections.count(from) || movedSections.count(from)
                || !movedSectionTargets.insert(to).second) {
                fail(error, QStringLiteral("section move %1 -> %2 clashes with another change").arg(from).arg(to));
                return std::nullopt;
            }
            movedSections[from] = to;
            break;
        }
    }
    for (int s : movedSectionTargets)
        if (insertedSections.count(s)) {
            fail(error, QStringLiteral("section %1 is both inserted and moved to").arg(s));
            return std::nullopt;
        }

    const int newSections = oldSections - int(deletedSections.size()) + int(insertedSections.size());
    std::set<int> fixedSections = insertedSections;
    fixedSections.insert(movedSectionTargets.begin(), movedSectionTargets.end());
    for (int s : fixedSections)
        if (s >= newSections) {
            fail(error, QStringLiteral("section %1 is past the %2 sections after the update").arg(s).arg(newSections));
            return std::nullopt;
        }

    ListUpdatePlan plan;
    plan.m_oldToNewSection.assign(size_t(oldSections), -1);
    plan.m_newToOldSection.assign(size_t(newSections), -1);
    plan.m_sectionReloaded.assign(size_t(newSections), false);
    std::vector<int> survivors;
    for (int s = 0; s < oldSections; ++s)
        if (!deletedSections.count(s) && !movedSections.count(s))
            survivors.push_back(s);
    const std::vector<int> places = fillPlaces(newSections, fixedSections, survivors);
    for (size_t i = 0; i < survivors.size(); ++i) {
        if (places[i] >= newSections) {
            fail(error, QStringLiteral("the sections do not add up after the update"));
            return std::nullopt;
        }
        plan.m_oldToNewSection[size_t(survivors[i])] = places[i];
    }
    for (const auto& [from, to] : movedSections)
        plan.m_oldToNewSection[size_t(from)] = to;
    for (int s = 0; s < oldSections; ++s) {
        const int to = plan.m_oldToNewSection[size_t(s)];
        if (to >= 0) {
            plan.m_newToOldSection[size_t(to)] = s;
            plan.m_sectionReloaded[size_t(to)] = reloadedSections.count(s) > 0;
        }
    }

    // Then rows, each named in the section numbering of its side of the update.
    std::vector<std::set<int>> deletedRows(static_cast<size_t>(oldSections));
    std::vector<std::set<int>> reloadedRows(static_cast<size_t>(oldSections));
    std::vector<std::set<int>> movedOutRows(static_cast<size_t>(oldSections));
    std::vector<std::set<int>> insertedRows(static_cast<size_t>(newSections));
    std::vector<std::set<int>> movedInRows(static_cast<size_t>(newSections));
    std::map<IndexPath, IndexPath> movedRows;
    auto oldRowValid = [&](IndexPath p) {
        return p.section >= 0 && p.section < oldSections && p.index >= 0 && p.index < oldCounts[size_t(p.section)];
    };
    auto oldRowTaken = [&](IndexPath p) {
        const auto s = size_t(p.section);
        return deletedRows[s].count(p.index) || reloadedRows[s].count(p.index) || movedOutRows[s].count(p.index);
    };
    auto newSectionPlain = [&](int s) {
        return s >= 0 && s < newSections && plan.m_newToOldSection[size_t(s)] >= 0
            && !plan.m_sectionReloaded[size_t(s)];
    };
    for (const ListUpdate& u : updates) {
        if (u.wholeSection)
            continue;
        switch (u.action) {
        case Action::Delete:
        case Action::Reload:
            if (!oldRowValid(u.from)) {
                fail(error, QStringLiteral("row %1 does not exist before the update").arg(describe(u.from)));
                return std::nullopt;
            }
            if (oldRowTaken(u.from)) {
                fail(error, QStringLiteral("row %1 is changed twice in one update").arg(describe(u.from)));
                return std::nullopt;
            }
            // Rows of a section that goes or is reloaded as a whole need no word of their own.
            if (deletedSections.count(u.from.section) || reloadedSections.count(u.from.section))
                break;
            (u.action == Action::Delete ? deletedRows : reloadedRows)[size_t(u.from.section)].insert(u.from.index);
            break;
        case Action::Insert:
            if (u.to.section < 0 || u.to.section >= newSections || u.to.index < 0) {
                fail(error, QStringLiteral("row %1 cannot be inserted").arg(describe(u.to)));
                return std::nullopt;
            }
            if (!newSectionPlain(u.to.section))
                break; // a new or reloaded section takes its rows from the data source
            if (!insertedRows[size_t(u.to.section)].insert(u.to.index).second) {
                fail(error, QStringLiteral("row %1 is inserted twice").arg(describe(u.to)));
                return std::nullopt;
            }
            break;
        case Action::Move:
            if (!oldRowValid(u.from) || oldRowTaken(u.from) || !newSectionPlain(u.to.section) || u.to.index < 0
                || deletedSections.count(u.from.section) || reloadedSections.count(u.from.section)) {
                fail(error, QStringLiteral("row move %1 -> %2 is not possible").arg(describe(u.from), describe(u.to)));
                return std::nullopt;
            }
            movedOutRows[size_t(u.from.section)].insert(u.from.index);
            if (!movedInRows[size_t(u.to.section)].insert(u.to.index).second) {
                fail(error, QStringLiteral("two rows are moved to %1").arg(describe(u.to)));
                return std::nullopt;
            }
            movedRows[u.from] = u.to;
            break;
        }
    }

    plan.m_expected.assign(size_t(newSections), -1);
    plan.m_rows.resize(size_t(oldSections));
    plan.m_newToOld.resize(size_t(newSections));
    for (int s = 0; s < oldSections; ++s) {
        SectionRows& rows = plan.m_rows[size_t(s)];
        const int count = oldCounts[size_t(s)];
        rows.oldToNew.assign(size_t(count), IndexPath(-1, -1));
        rows.reloaded.assign(size_t(count), false);
        const int t = plan.m_oldToNewSection[size_t(s)];
        if (t < 0)
            continue;
        if (reloadedSections.count(s)) {
            // Every row of a reloaded section is shown afresh; none keeps its identity.
            continue;
        }
        const auto st = size_t(t);
        const auto ss = size_t(s);
        const int expected = count - int(deletedRows[ss].size()) - int(movedOutRows[ss].size())
            + int(insertedRows[st].size()) + int(movedInRows[st].size());
        plan.m_expected[st] = expected;
        std::set<int> fixed = insertedRows[st];
        fixed.insert(movedInRows[st].begin(), movedInRows[st].end());
        for (int r : fixed)
            if (r >= expected) {
                fail(error,
                    QStringLiteral("row (%1, %2) is past the %3 rows the section will have")
                        .arg(t)
                        .arg(r)
                        .arg(expected));
                return std::nullopt;
            }
        std::vector<int> stay;
        for (int r = 0; r < count; ++r)
            if (!deletedRows[ss].count(r) && !movedOutRows[ss].count(r))
                stay.push_back(r);
        const std::vector<int> rowPlaces = fillPlaces(expected, fixed, stay);
        for (size_t i = 0; i < stay.size(); ++i) {
            rows.oldToNew[size_t(stay[i])] = IndexPath(t, rowPlaces[i]);
            rows.reloaded[size_t(stay[i])] = reloadedRows[ss].count(stay[i]) > 0;
        }
    }
    for (const auto& [from, to] : movedRows)
        plan.m_rows[size_t(from.section)].oldToNew[size_t(from.index)] = to;
    for (int t = 0; t < newSections; ++t)
        if (plan.m_expected[size_t(t)] >= 0)
            plan.m_newToOld[size_t(t)].assign(size_t(plan.m_expected[size_t(t)]), IndexPath(-1, -1));
    for (int s = 0; s < oldSections; ++s) {
        const SectionRows& rows = plan.m_rows[size_t(s)];
        for (int r = 0; r < int(rows.oldToNew.size()); ++r) {
            const IndexPath to = rows.oldToNew[size_t(r)];
            if (to.section >= 0)
                plan.m_newToOld[size_t(to.section)][size_t(to.index)] = IndexPath(s, r);
        }
    }
    return plan;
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
