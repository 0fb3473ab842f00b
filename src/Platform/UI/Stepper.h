#pragma once

#include <Platform/UI/Control.h>

#include <QTimer>

namespace sv {

// A minus and a plus button that step a value between limits. Held down, a button repeats
// (autorepeat); a wrapping stepper goes round from one limit to the other. ValueChanged is sent
// for every step the user makes; values from code tell no target.
class Stepper : public Control {
    Q_OBJECT
public:
    explicit Stepper(QWidget* parent = nullptr);

    [[nodiscard]] double value() const { return m_value; }
    void setValue(double value);
    [[nodiscard]] double minimumValue() const { return m_minimum; }
    void setMinimumValue(double minimum);
    [[nodiscard]] double maximumValue() const { return m_maximum; }
    void setMaximumValue(double maximum);
    [[nodiscard]] double stepValue() const { return m_step; }
    // Steps of 0 or less are ignored.
    void setStepValue(double step);
    [[nodiscard]] bool wraps() const { return m_wraps; }
    void setWraps(bool wraps)
    {
        m_wraps = wraps;
        update();
    }
    [[nodiscard]] bool autorepeat() const { return m_autorepeat; }
    void setAutorepeat(bool autorepeat) { m_autorepeat = autorepeat; }
    [[nodiscard]] bool isContinuous() const { return m_continuous; }
    void setContinuous(bool continuous) { m_continuous = continuous; }

    [[nodiscard]] bool canDecrement() const { return m_wraps || m_value > m_minimum; }
    [[nodiscard]] bool canIncrement() const { return m_wraps || m_value < m_maximum; }
    [[nodiscard]] QSize sizeHint() const override { return QSize(94, 29); }

signals:
    void valueChanged(double value);

protected:
    bool beginTracking(QPointF position) override;
    bool continueTracking(QPointF position) override;
    void endTracking(QPointF position) override;
    void cancelTracking() override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void stepBy(int direction);
    void stopRepeating();

    double m_value = 0;
    double m_minimum = 0;
    double m_maximum = 100;
    double m_step = 1;
    bool m_wraps = false;
    bool m_autorepeat = true;
    bool m_continuous = true;
    bool m_changedDuringPress = false;
    int m_pressedDirection = 0;
    int m_repeats = 0;
    QTimer m_repeat;
};

} // namespace sv
