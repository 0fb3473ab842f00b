#pragma once

#include <QColor>
#include <QWidget>

// A plain coloured view with an alpha of its own, for the decorations that fade in and out
// as the pane moves. It takes no input and costs nothing to draw while it is clear.
class FadingView : public QWidget {
    Q_OBJECT
public:
    explicit FadingView(const QColor& colour, QWidget* parent = nullptr);

    [[nodiscard]] double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& colour);
    // Rounds the ends into half circles (the drag lozenge's shape).
    void setCircular(bool circular);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    double m_alpha = 1.0;
    bool m_circular = false;
};
