#pragma once

#include <Platform/UI/Control.h>

namespace sv {

// A value between a minimum and a maximum, set by dragging a thumb along a track (or by a
// click on the track, the arrow keys, Page Up and Down, Home and End). A continuous slider
// sends ValueChanged while it moves; otherwise once, when the press ends. Values from code are
// kept within the limits and tell no target.
class Slider : public Control {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent = nullptr);

    [[nodiscard]] float value() const { return m_value; }
    void setValue(float value, bool animated = false);
    [[nodiscard]] float minimumValue() const { return m_minimum; }
    // Moves the maximum (and the value) up when needed.
    void setMinimumValue(float minimum);
    [[nodiscard]] float maximumValue() const { return m_maximum; }
    void setMaximumValue(float maximum);
    [[nodiscard]] bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    void setMinimumTrackTintColor(const QColor& colour);
    void setMaximumTrackTintColor(const QColor& colour);
    void setThumbTintColor(const QColor& colour);

    // The thumb's rect for the present value.
    [[nodiscard]] QRectF thumbRect() const;
    [[nodiscard]] QRectF trackRect() const;
    [[nodiscard]] QSize sizeHint() const override { return QSize(120, 31); }

signals:
    void valueChanged(float value);

protected:
    bool beginTracking(QPointF position) override;
    bool continueTracking(QPointF position) override;
    void endTracking(QPointF position) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] float valueAt(double x) const;
    void userSetValue(float value);
    bool setClamped(float value);

    float m_value = 0;
    float m_minimum = 0;
    float m_maximum = 1;
    bool m_continuous = true;
    bool m_changedDuringPress = false;
    double m_grabOffset = 0;
    QColor m_minimumTrack;
    QColor m_maximumTrack;
    QColor m_thumb = Qt::white;
};

} // namespace sv
