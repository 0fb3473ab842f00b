#pragma once

#include <QPointer>
#include <QWidget>

namespace sv {

// Puts `view` into `slot` as a child of `parent`; a view it replaces goes. False when `view`
// is already there. Cells, headers and tables hold their background and accessory views so.
inline bool replaceOwnedView(QPointer<QWidget>& slot, QWidget* view, QWidget* parent)
{
    if (slot == view)
        return false;
    if (slot) {
        slot->hide();
        slot->deleteLater();
    }
    slot = view;
    if (view) {
        view->setParent(parent);
        view->show();
    }
    return true;
}

} // namespace sv
