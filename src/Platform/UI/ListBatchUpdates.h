#pragma once

#include <Platform/UI/ListUpdates.h>
#include <Platform/UI/UpdateAnimation.h>

#include <QPointer>
#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace sv {

// The batches of updates a table or a collection view takes: the changes and completions
// announced while a batch is open, the check of a batch against what the data source reports
// after it, and the animation that carries the views to their new places, whose end runs the
// batch's completions.
class ListBatchUpdates {
public:
    using Completion = std::function<void(bool finished)>;

    // A batch taken to be applied: its changes, and what runs once they have been.
    struct Batch {
        std::vector<ListUpdate> updates;
        std::vector<Completion> completions;
        // Runs every completion, told whether the changes were shown as announced.
        void complete(bool finished);
    };

    // `listName` ("table") and `category` say whose batch a warning is about.
    ListBatchUpdates(const char* listName, QMessageLogger::CategoryFunction category);

    [[nodiscard]] bool isOpen() const { return m_depth > 0; }
    void open() { ++m_depth; }
    // Whether this closed the outermost batch, whose changes are then to be applied.
    [[nodiscard]] bool close() { return m_depth > 0 && --m_depth == 0; }
    void add(const std::vector<ListUpdate>& updates);
    void addCompletion(Completion completion);
    // What has been announced since the last batch was taken.
    [[nodiscard]] Batch take();

    // The plan of a batch that the data source bears out. `readCountsAfter` reads the counts it
    // reports after the batch, asked only once the batch holds together; `countsAfter` receives
    // them. Nothing, with a warning, when the batch contradicts itself or those counts.
    [[nodiscard]] std::optional<ListUpdatePlan> check(const Batch& batch, const std::vector<int>& countsBefore,
        const std::function<std::vector<int>()>& readCountsAfter, std::vector<int>* countsAfter = nullptr) const;
    // The counts a data source reports (none without one), a negative count read as none.
    template <typename DataSource, typename View>
    [[nodiscard]] static std::vector<int> readCounts(DataSource* dataSource, View& view,
        int (DataSource::*sections)(View&), int (DataSource::*countIn)(View&, int section))
    {
        std::vector<int> counts;
        const int sectionCount = dataSource ? (dataSource->*sections)(view) : 0;
        for (int s = 0; s < sectionCount; ++s)
            counts.push_back(std::max(0, (dataSource->*countIn)(view, s)));
        return counts;
    }

    // Carries `items` to their ends; `retire` takes each ghost back once it has gone. When the
    // animation ends, or is finished early, `ended` runs and then the completions, told true.
    void animate(QObject* owner, std::vector<UpdateAnimation::Item> items, int milliseconds,
        UpdateAnimation::Retire retire, std::vector<Completion> completions, std::function<void()> ended = {});
    // Puts every view at the end of the running animation at once.
    void finishAnimation();
    // The views are still on their way (the completions have not run yet).
    [[nodiscard]] bool isAnimating() const { return !m_animation.isNull(); }

private:
    const char* m_listName;
    QMessageLogger::CategoryFunction m_category;
    int m_depth = 0;
    std::vector<ListUpdate> m_pending;
    std::vector<Completion> m_completions;
    QPointer<UpdateAnimation> m_animation;
    std::vector<Completion> m_animationCompletions;
};

} // namespace sv
