#pragma once

#include <Platform/UI/TableViewCell.h>

#include <QLabel>
#include <QPointer>

class ToggleButton;

// A row with a round toggle at its left, a title and a subtitle: the filter list ("FilterCell")
// and the bookmark list show it; the screens set the texts and the toggle's state. Its layout
// is the cell's own "nib".
class TARNCheckCellSubtitle : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit TARNCheckCellSubtitle(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    void setTitleLabel(QLabel* label) { m_titleLabel = label; }
    // Null in a TARNCheckCell, whose nib has no subtitle.
    [[nodiscard]] QLabel* subtitleLabel() const { return m_subtitleLabel; }
    void setSubtitleLabel(QLabel* label) { m_subtitleLabel = label; }
    [[nodiscard]] ToggleButton* toggleButton() const { return m_toggleButton; }

    void layoutSubviews() override;
    [[nodiscard]] QSizeF sizeThatFits(QSizeF size) override;

protected:
    TARNCheckCellSubtitle(bool withSubtitle, const QString& reuseIdentifier, QWidget* parent);

private:
    QPointer<QLabel> m_titleLabel;
    QPointer<QLabel> m_subtitleLabel;
    ToggleButton* m_toggleButton = nullptr;
};

// The same row without a subtitle: the bookmark, chart and filter-source lists.
class TARNCheckCell : public TARNCheckCellSubtitle {
    Q_OBJECT
public:
    explicit TARNCheckCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
};
