#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QWidget>

// A view whose whole content is a linear gradient, as a gradient layer draws it: colours at
// locations from 0 to 1 along the line from startPoint to endPoint, in unit coordinates of
// the view (top to bottom unless set).
class TARNGradientView : public QWidget {
    Q_OBJECT

public:
    explicit TARNGradientView(QWidget* parent = nullptr);

    [[nodiscard]] QList<QColor> colors() const { return m_colors; }
    void setColors(const QList<QColor>& colors);
    // Empty: the colours are spread evenly.
    [[nodiscard]] QList<qreal> locations() const { return m_locations; }
    void setLocations(const QList<qreal>& locations);
    [[nodiscard]] QPointF startPoint() const { return m_startPoint; }
    void setStartPoint(QPointF point);
    [[nodiscard]] QPointF endPoint() const { return m_endPoint; }
    void setEndPoint(QPointF point);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QColor> m_colors;
    QList<qreal> m_locations;
    QPointF m_startPoint { 0.5, 0.0 };
    QPointF m_endPoint { 0.5, 1.0 };
};
