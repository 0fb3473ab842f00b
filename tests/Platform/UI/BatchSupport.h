#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <functional>

// Watching a table's or a collection's batches of updates settle.
namespace BatchSupport {

// The completions handed to batches, by name, in the order they ran and told whether the
// batch finished.
struct CompletionLog {
    using Entries = QList<QPair<QString, bool>>;
    Entries ran;

    [[nodiscard]] std::function<void(bool)> completion(const QString& name)
    {
        return [this, name](bool finished) { ran << qMakePair(name, finished); };
    }
};

// The widgets of a kind placed directly in `parent` and not hidden: the cells a list shows,
// without those waiting in its reuse pool.
template <typename View> [[nodiscard]] int shownChildren(const QWidget* parent)
{
    int shown = 0;
    for (const View* view : parent->findChildren<View*>(Qt::FindDirectChildrenOnly))
        shown += view->isHidden() ? 0 : 1;
    return shown;
}

} // namespace BatchSupport
