#pragma once

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailCell.h>

#include <functional>
#include <optional>

class QLabel;
class TARNLabel;

namespace sv {
class Button;
class ImageView;
} // namespace sv

// One title above its value. A column without a value reads "Unknown", title and value grey at
// a quarter of their opacity.
class PlaneDetailThreeColumnCell : public PlaneDetailCell {
    Q_OBJECT
public:
    static constexpr double kTitleTop = 10;
    static constexpr double kTitleHeight = 15;
    static constexpr double kValueTop = 27;
    static constexpr double kValueHeight = 21;
    static constexpr double kSideInset = 15;

    explicit PlaneDetailThreeColumnCell(QWidget* parent = nullptr);

    // Column 1 to 3; any other number changes nothing. The short title shows when the title
    // does not fit its column.
    void setColumnValue(int column, const QString& title, const std::optional<QString>& value,
        const std::optional<QString>& truncatedTitle = std::nullopt);
    // The column's button becomes a help button: it carries the tag (its "tag" property), is
    // enabled and hands itself to `action` when clicked.
    void setColumnHelpText(int column, int tag, QObject* context, std::function<void(QWidget* button)> action);

    [[nodiscard]] bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    [[nodiscard]] TARNLabel* columnTitle(int column) const;
    [[nodiscard]] QLabel* columnValue(int column) const;
    [[nodiscard]] sv::Button* columnButton(int column) const;
    [[nodiscard]] sv::ImageView* columnAccessoryView(int column) const;
    [[nodiscard]] sv::ImageView* columnThreeChevron() const { return m_columnThreeChevron; }
    [[nodiscard]] QWidget* topSeparator() const { return m_topSeparator; }
    [[nodiscard]] QWidget* bottomSeparator() const { return m_bottomSeparator; }

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    struct Column {
        TARNLabel* title = nullptr;
        QLabel* value = nullptr;
        sv::Button* button = nullptr;
        sv::ImageView* accessory = nullptr;
    };
    void applyColours();

    Column m_columns[3];
    sv::ImageView* m_columnThreeChevron = nullptr;
    QWidget* m_topSeparator = nullptr;
    QWidget* m_bottomSeparator = nullptr;
    bool m_expanded = false;
    QColor m_titleColor;
    QColor m_valueColor;
    QColor m_originalBackgroundColor;
    QColor m_separatorColor;
};

// Two title and value columns; the second one links on, with a chevron and a button over it.
class PlaneDetailTwoColumnCell : public PlaneDetailCell {
    Q_OBJECT
public:
    explicit PlaneDetailTwoColumnCell(QWidget* parent = nullptr);

    // Column 1 or 2; any other number changes nothing.
    void setColumnValue(int column, const QString& title, const std::optional<QString>& value);

    [[nodiscard]] QLabel* columnOneTitleLabel() const { return m_titles[0]; }
    [[nodiscard]] QLabel* columnOneValueLabel() const { return m_values[0]; }
    [[nodiscard]] QLabel* columnTwoTitleLabel() const { return m_titles[1]; }
    [[nodiscard]] QLabel* columnTwoValueLabel() const { return m_values[1]; }
    [[nodiscard]] sv::ImageView* columnTwoChevron() const { return m_columnTwoChevron; }
    [[nodiscard]] sv::Button* columnTwoButton() const { return m_columnTwoButton; }
    [[nodiscard]] QWidget* separator() const { return m_separator; }
    [[nodiscard]] QColor titleColor() const { return m_titleColor; }
    [[nodiscard]] QColor valueColor() const { return m_valueColor; }

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    QLabel* m_titles[2] = {};
    QLabel* m_values[2] = {};
    sv::ImageView* m_columnTwoChevron = nullptr;
    sv::Button* m_columnTwoButton = nullptr;
    QWidget* m_separator = nullptr;
    QColor m_titleColor;
    QColor m_valueColor;
};

// A title over a value that may run over several lines (classes, codeshares).
class PlaneDetailSingleColumnCell : public PlaneDetailCell {
    Q_OBJECT
public:
    explicit PlaneDetailSingleColumnCell(QWidget* parent = nullptr);

    void setValue(const QString& title, const std::optional<QString>& value);
    [[nodiscard]] bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel* valueLabel() const { return m_valueLabel; }
    [[nodiscard]] QWidget* separator() const { return m_separator; }
    // The value wraps at this width: the cell's less 20 points.
    [[nodiscard]] int preferredMaxLayoutWidth() const;
    // The height the row needs at `width` for its present texts.
    [[nodiscard]] double heightForWidth(double width) const;

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void applyColours();

    QLabel* m_titleLabel = nullptr;
    QLabel* m_valueLabel = nullptr;
    QWidget* m_separator = nullptr;
    bool m_expanded = false;
    QColor m_titleColor;
    QColor m_valueColor;
    QColor m_separatorColor;
    QColor m_originalBackgroundColor;
};

// The row's look of a title and value with and without a value; shared by the column cells.
namespace DetailColumnStyle {
[[nodiscard]] QFont titleFont();
[[nodiscard]] QFont valueFont();
[[nodiscard]] QString unknownText();
// A column's value label. The columns are narrow, and a long value (a descent of
// "-6,500ft/min" beside its help button) is drawn smaller, down to three quarters of the value
// font, rather than cut.
// Of the kind the column needs: a LiveLabel for a value the live refresh rewrites.
template <typename Label = sv::TruncatingLabel>
[[nodiscard]] Label* makeValueLabel(QWidget* parent, const QColor& colour)
{
    auto* label = DetailLabelStyle::makeLabel<Label>(parent, valueFont(), colour);
    label->setMinimumScaleFactor(0.75);
    return label;
}
} // namespace DetailColumnStyle
