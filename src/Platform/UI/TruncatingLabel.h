#pragma once

#include <QLabel>

#include <utility>

namespace sv {

// The font a one-line `text` is drawn in within `space` pixels: `own` where it fits, else a
// smaller size, down to `minimumScale` (0 to 1) of own's, the largest at which it fits.
[[nodiscard]] QFont fontShrunkToFit(const QFont& own, const QString& text, double space, double minimumScale);
// Where within `area` a text drawn in `drawn`, smaller than the label's own font `own`, stands on
// the baseline own's would, and the alignment to draw it with there.
[[nodiscard]] std::pair<QRect, Qt::Alignment> areaOnOwnBaseline(
    QRect area, Qt::Alignment align, const QFont& own, const QFont& drawn);

// A one-line label that ends text too long for it in an ellipsis, as the platform's labels
// truncate their tail, rather than cutting the last letters off at its edge. Wrapped, rich or
// selectable text, and pictures, are drawn as QLabel draws them.
class TruncatingLabel : public QLabel {
    Q_OBJECT
public:
    explicit TruncatingLabel(QWidget* parent = nullptr);

    // As the platform's labels that adjust their font size to fit their width: a one-line text
    // too wide for the label is drawn in a smaller font, down to `factor` (0 to 1) of the label's
    // own, on the baseline it had, and ends in an ellipsis only if it is too wide even then. 1,
    // as made, never shrinks the text.
    [[nodiscard]] double minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(double factor);

    // The text as the label shows it at its present width, and the font it is drawn in.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QFont shownFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] bool truncates() const;
    [[nodiscard]] bool showsPlainText() const;
    // Whether the text is wider than the label by its size hint (which QLabel keeps, so that a
    // text that fits, as most do, costs no measuring per paint) and could be cut.
    [[nodiscard]] bool overflows() const;
    // The width the text has, inside the label's margins and indent.
    [[nodiscard]] double room() const;
    struct Shown {
        QString text;
        QFont font;
    };
    [[nodiscard]] Shown shown() const;

    double m_minimumScaleFactor = 1;
};

} // namespace sv
