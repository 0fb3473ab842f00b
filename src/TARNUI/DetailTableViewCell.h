#pragma once

#include <Platform/UI/TableViewCell.h>

// A row that always has the subtitle style, whatever style it is made with, so that it has
// a detail text label under its text label (the flight history's "HistoryCell").
class DetailTableViewCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit DetailTableViewCell(
        CellStyle style = CellStyle::Subtitle, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
};
