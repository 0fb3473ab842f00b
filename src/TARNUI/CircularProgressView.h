#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// A fraction as a ring: a full background ring, an arc from the top clockwise for the fraction,
// and inside it the fraction as a percentage above a small title. A fraction of 0 or less dims
// the ring and the percentage to a quarter (alpha()); the title stays as it is.
class CircularProgressView : public QWidget {
    Q_OBJECT
public:
    explicit CircularProgressView(QWidget* parent = nullptr);

    [[nodiscard]] double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    [[nodiscard]] double percentage() const { return m_percentage; }
    // Not clamped: 1.25 draws a full ring and a quarter over it.
    void setPercentage(double percentage);
    [[nodiscard]] QColor barBackgroundColor() const { return m_background; }
    void setBarBackgroundColor(const QColor& colour);
    [[nodiscard]] QColor barForegroundColor() const { return m_foreground; }
    void setBarForegroundColor(const QColor& colour);
    [[nodiscard]] QLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] QLabel* percentageLabel() const { return m_percentageLabel; }
    [[nodiscard]] double alpha() const { return m_alpha; }

    // The ring's centre and radius, from the width alone: the ring sits in the top square.
    [[nodiscard]] QPointF ringCentre() const { return QPointF(width() / 2.0, width() / 2.0); }
    [[nodiscard]] double ringRadius() const { return (width() - m_lineWidth) / 2.0; }
    // The arc's sweep in radians, clockwise from the top.
    [[nodiscard]] double arcSweep() const;
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double m_lineWidth = 6.0;
    double m_percentage = 0;
    QColor m_background = QColor(68, 70, 77);
    QColor m_foreground = QColor::fromRgbF(0, 1, 0);
    QLabel* m_titleLabel;
    QLabel* m_percentageLabel;
    double m_alpha = 1.0;
    double m_laidOutSweep = 0;
};
