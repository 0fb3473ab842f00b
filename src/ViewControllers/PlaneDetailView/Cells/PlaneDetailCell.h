#pragma once

#include <Platform/UI/CollectionViewCell.h>
#include <Platform/UI/TruncatingLabel.h>

#include <QColor>
#include <QFont>
#include <QWidget>

class QLabel;

namespace sv {
class AttributedLabel;
class LiveLabel;
} // namespace sv

// The palette of the extended (expanded) rows and of the expansion row that opens them.
namespace PlaneDetailPalette {
[[nodiscard]] const QColor& expandedCellBackgroundColor();
[[nodiscard]] const QColor& expandedCellTitleColor();
[[nodiscard]] const QColor& expandedCellValueColor();
[[nodiscard]] const QColor& expandedCellSeparatorColor();
// The separator grey and the colours a row is designed with.
[[nodiscard]] const QColor& separatorGrey();
[[nodiscard]] const QColor& titleColor();
[[nodiscard]] const QColor& valueColor();
[[nodiscard]] const QColor& dimmedColor();
} // namespace PlaneDetailPalette

// Labels of the detail rows keep a text colour and an alpha apart, as the phone does: a style
// changes the colour and never the alpha, a missing value dims the alpha. Both are drawn
// through the label's palette, so a dimmed label costs nothing more to draw.
namespace DetailLabelStyle {
void setTextColor(QWidget* label, const QColor& colour);
[[nodiscard]] QColor textColor(const QWidget* label);
void setAlpha(QLabel* label, double alpha);
[[nodiscard]] double alpha(const QLabel* label);
// Sets the text only when it differs, so that an unchanged refresh repaints nothing.
void setText(QLabel* label, const QString& text);
void setText(sv::LiveLabel* label, const QString& text);

// The application's font at a pixel size, of the given weight or else of its parent's.
[[nodiscard]] QFont pixelFont(int pixelSize);
[[nodiscard]] QFont pixelFont(int pixelSize, QFont::Weight weight);

// A new label of a row, in a font and a text colour. Clicks go through it to the row; a
// one-line text too long for it ends in an ellipsis.
template <typename Label = sv::TruncatingLabel>
[[nodiscard]] Label* makeLabel(QWidget* parent, const QFont& font, const QColor& colour)
{
    auto* label = new Label(parent);
    label->setFont(font);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextColor(label, colour);
    return label;
}

// The same, aligned as asked and centred vertically.
template <typename Label = sv::TruncatingLabel>
[[nodiscard]] Label* makeLabel(QWidget* parent, const QFont& font, const QColor& colour, Qt::Alignment alignment)
{
    Label* label = makeLabel<Label>(parent, font, colour);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

// A label of attributed text (the rows' times), aligned as asked and centred vertically.
[[nodiscard]] sv::AttributedLabel* makeAttributedLabel(
    QWidget* parent, const QFont& font, const QColor& colour, Qt::Alignment alignment);
} // namespace DetailLabelStyle

// A row of the aircraft detail: a collection cell with a background colour that lays out its
// subviews by hand whenever its size changes, and clears itself for its next row on reuse.
class PlaneDetailCell : public sv::CollectionViewCell {
    Q_OBJECT
public:
    explicit PlaneDetailCell(QWidget* parent = nullptr);

    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& colour);

    void prepareForReuse() override { sv::CollectionViewCell::prepareForReuse(); }
    void layoutSubviews() override { }

    // Separators are one-point lines filled with their colour.
    static void setSeparatorColor(QWidget* separator, const QColor& colour);
    [[nodiscard]] static QColor separatorColorOf(const QWidget* separator);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    [[nodiscard]] static QWidget* makeSeparator(QWidget* parent, const QColor& colour);

private:
    QColor m_backgroundColor = Qt::white;
};
