#include <Platform/UI/ListBatchUpdates.h>

#include <QLoggingCategory>

namespace sv {

void ListBatchUpdates::Batch::complete(bool finished)
{
    for (auto& completion : completions)
        if (completion)
            completion(finished);
}

ListBatchUpdates::ListBatchUpdates(const char* listName, QMessageLogger::CategoryFunction category)
    : m_listName(listName)
    , m_category(category)
{
}

void ListBatchUpdates::add(const std::vector<ListUpdate>& updates)
{
    m_pending.insert(m_pending.end(), updates.begin(), updates.end());
}

void ListBatchUpdates::addCompletion(Completion completion)
{
    m_completions.push_back(std::move(completion));
}

ListBatchUpdates::Batch ListBatchUpdates::take()
{
    Batch batch { std::move(m_pending), std::move(m_completions) };
    m_pending.clear();
    m_completions.clear();
    return batch;
}

std::optional<ListUpdatePlan> ListBatchUpdates::check(const Batch& batch, const std::vector<int>& countsBefore,
    const std::function<std::vector<int>()>& readCountsAfter, std::vector<int>* countsAfter) const
{
    QString error;
    std::optional<ListUpdatePlan> plan = ListUpdatePlan::make(countsBefore, batch.updates, &error);
    std::vector<int> counts;
    if (plan)
        counts = readCountsAfter();
    if (!plan || !plan->matches(counts, &error)) {
        // The phone stops the application here; a list that shows the data source's truth is
        // the better outcome.
        qCWarning(m_category) << "Invalid" << m_listName << "update:" << error << "; the" << m_listName
                              << "reloads instead";
        return std::nullopt;
    }
    if (countsAfter)
        *countsAfter = std::move(counts);
    return plan;
}

void ListBatchUpdates::animate(QObject* owner, std::vector<UpdateAnimation::Item> items, int milliseconds,
    UpdateAnimation::Retire retire, std::vector<Completion> completions, std::function<void()> ended)
{
    m_animationCompletions = std::move(completions);
    auto* animation = new UpdateAnimation(std::move(items), milliseconds, std::move(retire), owner);
    QObject::connect(animation, &UpdateAnimation::finished, owner, [this, animation, ended = std::move(ended)] {
        animation->deleteLater();
        if (m_animation == animation)
            m_animation = nullptr;
        if (ended)
            ended();
        Batch done { {}, std::move(m_animationCompletions) };
        m_animationCompletions.clear();
        done.complete(true);
    });
    m_animation = animation;
    animation->start();
}

void ListBatchUpdates::finishAnimation()
{
    if (m_animation)
        m_animation->finish();
}

} // namespace sv
