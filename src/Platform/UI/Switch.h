#pragma once

#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/Control.h>

namespace sv {

// An on/off switch. A click, a drag of its thumb or Space flips it and sends ValueChanged;
// setOn from code changes it without telling the targets, as on the phone.
class Switch : public Control, private AnimationClient {
    Q_OBJECT
public:
    static constexpr QSize kSize { 51, 31 };

    explicit Switch(QWidget* parent = nullptr);

    [[nodiscard]] bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);

    // Unset colours follow Appearance (switchOnTintColor, switchTintColor), then the defaults.
    // The on tint fills the track of a switch that is on; the off tint rings the bare track of
    // one that is off.
    [[nodiscard]] QColor onTintColor() const;
    void setOnTintColor(const QColor& colour);
    [[nodiscard]] QColor offTintColor() const;
    void setOffTintColor(const QColor& colour);
    [[nodiscard]] QColor thumbTintColor() const { return m_thumbTint; }
    void setThumbTintColor(const QColor& colour);

    // Where the thumb is drawn, 0 off to 1 on (moves during the switch's own animation).
    [[nodiscard]] double thumbPosition() const { return m_position; }

    [[nodiscard]] QSize sizeHint() const override { return kSize; }

signals:
    void toggled(bool on);

protected:
    bool beginTracking(QPointF position) override;
    bool continueTracking(QPointF position) override;
    void endTracking(QPointF position) override;
    void cancelTracking() override;
    void activateFromKeyboard() override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool advanceToTime(double time) override;
    void userSetOn(bool on);
    void moveThumb(double target, bool animated);

    bool m_on = false;
    double m_position = 0;
    double m_animationFrom = 0;
    double m_animationTo = 0;
    double m_animationStart = 0;
    QColor m_onTint;
    QColor m_offTint;
    QColor m_thumbTint = Qt::white;
    double m_pressX = 0;
    double m_pressPosition = 0;
    bool m_dragged = false;
};

} // namespace sv
