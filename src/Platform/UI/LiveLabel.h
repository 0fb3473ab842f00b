#pragma once

#include <QWidget>

namespace sv {

class SubSurface;

// A one-line label for a value that changes while it is on show (a distance flown, refreshed
// twice a second), drawn as a plain-text TruncatingLabel draws: in its font and its palette's
// text colour, aligned as set, a text too long for it ending in an ellipsis. Over a backdrop that
// paints every pixel of it, each new text reaches the screen through a surface of the label's
// own (SubSurface) while the label is shown: a QLabel's new text makes Qt compose the whole of a
// window that holds a GL widget, for a few letters.
class LiveLabel : public QWidget {
    Q_OBJECT
public:
    explicit LiveLabel(QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    [[nodiscard]] Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);
    // As TruncatingLabel's: a text too wide is drawn smaller, down to `factor` of the font, on
    // the baseline it had, before it ends in an ellipsis. 1, as made, never shrinks it.
    [[nodiscard]] double minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(double factor);
    // The text as the label shows it at its present width, and the font it is drawn in.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QFont shownFont() const;

    // The view under the label, which paints every pixel of it: from then on a new text is
    // shown through the label's own surface wherever that can show it.
    void setBackdrop(QWidget* backdrop);
    [[nodiscard]] SubSurface* surface() const { return m_surface; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void redraw();

    QString m_text;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    double m_minimumScaleFactor = 1;
    SubSurface* m_surface = nullptr;
};

} // namespace sv
