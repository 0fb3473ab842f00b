#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <optional>

namespace sv {

// The look of a stretch of text; unset attributes leave the text as the label draws it.
struct TextAttributes {
    std::optional<QFont> font;
    std::optional<QColor> foregroundColor;
    // A highlight behind the glyphs.
    std::optional<QColor> backgroundColor;
    std::optional<bool> underline;
};

// Text with attributes over ranges of it, laid out and drawn through QTextLayout.
class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(const QString& text, const TextAttributes& attributes = {});

    [[nodiscard]] const QString& string() const { return m_text; }
    [[nodiscard]] int length() const { return int(m_text.size()); }
    void append(const QString& text, const TextAttributes& attributes = {});
    void append(const AttributedString& other);
    // Later attributes win over earlier ones where ranges overlap.
    void addAttributes(const TextAttributes& attributes, int start, int length);
    // The attributes in force at `index` (merged).
    [[nodiscard]] TextAttributes attributesAtIndex(int index) const;

    // The size of the text laid out within `width` (unbounded when 0 or less), in `lines` lines
    // at most (0 for any number), in `font` where no run sets one.
    [[nodiscard]] QSizeF boundingSize(double width, const QFont& font, int lines = 0) const;
    // Draws the text as `truncatedToFit` leaves it.
    void draw(QPainter& painter, const QRectF& rect, const QFont& font, const QColor& colour,
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop, int lines = 0) const;
    // The text as a label of `lines` lines (0 for any number) and `width` shows it: unchanged
    // when it fits, else cut where its last line runs out of room and ended with an ellipsis
    // in the attributes of the last character kept.
    [[nodiscard]] AttributedString truncatedToFit(double width, const QFont& font, int lines) const;

    friend bool operator==(const AttributedString& a, const AttributedString& b)
    {
        return a.m_text == b.m_text && a.m_runs.size() == b.m_runs.size();
    }

private:
    struct Run {
        int start;
        int length;
        TextAttributes attributes;
    };
    [[nodiscard]] QList<QTextLayout::FormatRange> formats(const QColor& colour) const;
    void layout(QTextLayout& layout, double width, int lines, const QColor& colour) const;

    QString m_text;
    std::vector<Run> m_runs;
};

// A label that shows attributed text, wrapped to its width in up to `numberOfLines` lines.
class AttributedLabel : public QWidget {
    Q_OBJECT
public:
    explicit AttributedLabel(QWidget* parent = nullptr);

    [[nodiscard]] const AttributedString& attributedText() const { return m_text; }
    void setAttributedText(const AttributedString& text);
    [[nodiscard]] int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    void setTextAlignment(Qt::Alignment alignment);
    void setTextColor(const QColor& colour);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AttributedString m_text;
    int m_lines = 1;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor m_colour = Qt::black;
};

} // namespace sv
