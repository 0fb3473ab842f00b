#include <TARNUI/DetailTableViewCell.h>

DetailTableViewCell::DetailTableViewCell(CellStyle style, const QString& reuseIdentifier, QWidget* parent)
    : sv::TableViewCell(CellStyle::Subtitle, reuseIdentifier, parent)
{
    Q_UNUSED(style);
}
