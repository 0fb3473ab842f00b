#include <TARNUI/TARNTableViewCell.h>

#include <QHash>

namespace {
QHash<QString, TARNTableViewCell::Nib>& nibs()
{
    static QHash<QString, TARNTableViewCell::Nib> table;
    return table;
}
} // namespace

TARNTableViewCell::TARNTableViewCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(style, reuseIdentifier, parent)
{
}

void TARNTableViewCell::registerNib(const QString& name, Nib nib)
{
    nibs().insert(name, std::move(nib));
}

TARNTableViewCell* TARNTableViewCell::cellFromNibNamed(const QString& name)
{
    const auto nib = nibs().constFind(name);
    if (nib == nibs().constEnd() || !*nib)
        return nullptr;
    TARNTableViewCell* found = nullptr;
    for (QObject* object : (*nib)()) {
        auto* cell = qobject_cast<TARNTableViewCell*>(object);
        if (cell && !found) {
            found = cell;
            continue;
        }
        if (object && !object->parent())
            delete object;
    }
    return found;
}
