#pragma once

#include <Platform/UI/IndexPath.h>

#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace sv {

// One change announced to a table or collection view. Deletions, reloads and the start of a
// move name positions before the batch; insertions and the end of a move name positions after it.
struct ListUpdate {
    enum class Action { Insert, Delete, Reload, Move };
    Action action = Action::Insert;
    bool wholeSection = false; // the section of `from`/`to` rather than one row
    IndexPath from; // Delete, Reload, Move
    IndexPath to; // Insert, Move

    [[nodiscard]] static ListUpdate insertRow(IndexPath at) { return { Action::Insert, false, {}, at }; }
    [[nodiscard]] static ListUpdate deleteRow(IndexPath at) { return { Action::Delete, false, at, {} }; }
    [[nodiscard]] static ListUpdate reloadRow(IndexPath at) { return { Action::Reload, false, at, at }; }
    [[nodiscard]] static ListUpdate moveRow(IndexPath from, IndexPath to) { return { Action::Move, false, from, to }; }
    [[nodiscard]] static ListUpdate insertSection(int s) { return { Action::Insert, true, {}, { s, 0 } }; }
    [[nodiscard]] static ListUpdate deleteSection(int s) { return { Action::Delete, true, { s, 0 }, {} }; }
    [[nodiscard]] static ListUpdate reloadSection(int s) { return { Action::Reload, true, { s, 0 }, { s, 0 } }; }
    [[nodiscard]] static ListUpdate moveSection(int from, int to)
    {
        return { Action::Move, true, { from, 0 }, { to, 0 } };
    }
};

// What a batch of updates does to a list of sections: where every row that was there before
// goes, which rows are new, and how many rows each section must have afterwards. Both views
// use it to keep selections, measured sizes and on-screen cells with their rows, and to refuse
// a batch that does not match what their data source reports afterwards.
class ListUpdatePlan {
public:
    // Nothing when the batch contradicts itself or the old counts; `error` then says why.
    [[nodiscard]] static std::optional<ListUpdatePlan> make(
        const std::vector<int>& oldCounts, const std::vector<ListUpdate>& updates, QString* error = nullptr);

    [[nodiscard]] int oldSectionCount() const { return int(m_oldToNewSection.size()); }
    [[nodiscard]] int newSectionCount() const { return int(m_newToOldSection.size()); }
    // -1 for a deleted section; a reloaded section keeps its place.
    [[nodiscard]] int newSectionForOld(int oldSection) const;
    // -1 for an inserted section.
    [[nodiscard]] int oldSectionForNew(int newSection) const;
    [[nodiscard]] bool isSectionReloaded(int newSection) const;
    [[nodiscard]] bool isSectionInserted(int newSection) const { return oldSectionForNew(newSection) < 0; }
    // The row count the data source must report for a section after the batch; -1 for an
    // inserted or reloaded section, whose count is whatever the data source says.
    [[nodiscard]] int expectedCount(int newSection) const;

    // Where an old row is now; nothing when it was deleted (or its section was).
    [[nodiscard]] std::optional<IndexPath> newIndexPathForOld(IndexPath old) const;
    // Where a row came from; nothing when it is new. A reloaded row came from its old place.
    [[nodiscard]] std::optional<IndexPath> oldIndexPathForNew(IndexPath now) const;
    // Where the old rows of `old` are now, less those deleted (a selection after the batch).
    [[nodiscard]] std::set<IndexPath> newIndexPathsForOld(const std::set<IndexPath>& old) const;
    // A reloaded row (or a row of a reloaded section) is shown afresh though it stays.
    [[nodiscard]] bool isReloaded(IndexPath now) const;

    // Checks the data source's counts after the batch against what the batch implies.
    [[nodiscard]] bool matches(const std::vector<int>& newCounts, QString* error = nullptr) const;

private:
    struct SectionChanges;
    struct RowChanges;

    // The phases of make: what the batch does to whole sections and where every section goes,
    // then what it does to single rows and where every row goes.
    [[nodiscard]] static bool readSectionChanges(
        int oldSections, const std::vector<ListUpdate>& updates, SectionChanges& changes, QString* error);
    [[nodiscard]] bool placeSections(int oldSections, const SectionChanges& changes, QString* error);
    [[nodiscard]] bool readRowChanges(const std::vector<int>& oldCounts, const std::vector<ListUpdate>& updates,
        const SectionChanges& sections, RowChanges& changes, QString* error) const;
    [[nodiscard]] bool placeRows(
        const std::vector<int>& oldCounts, const SectionChanges& sections, const RowChanges& rows, QString* error);
    void indexRowsByNewPlace();

    struct SectionRows {
        std::vector<IndexPath> oldToNew; // per old row; section -1 when deleted
        std::vector<bool> reloaded; // per old row
    };
    std::vector<int> m_oldToNewSection;
    std::vector<int> m_newToOldSection;
    std::vector<bool> m_sectionReloaded; // per new section
    std::vector<int> m_expected; // per new section
    std::vector<SectionRows> m_rows; // per old section
    std::vector<std::vector<IndexPath>> m_newToOld; // per new section (known ones), per row
};

} // namespace sv
