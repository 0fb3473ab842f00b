#pragma once

#include <Platform/UI/TableViewCell.h>

#include <QList>

#include <functional>

// The base of the application's plain rows (the help screen's "HelpCell", the other
// applications' cell). A nib is a function that builds its top-level objects in order;
// cellFromNibNamed builds a registered one and keeps its first cell.
class TARNTableViewCell : public sv::TableViewCell {
    Q_OBJECT
public:
    using Nib = std::function<QList<QObject*>()>;

    explicit TARNTableViewCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    static void registerNib(const QString& name, Nib nib);
    // The first top-level object of the nib that is a TARNTableViewCell (or a subclass); null
    // when none is or no nib has that name. The nib's other objects go.
    [[nodiscard]] static TARNTableViewCell* cellFromNibNamed(const QString& name);
};
