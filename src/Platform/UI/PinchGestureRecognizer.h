#pragma once

#include <Platform/UI/GestureRecognizer.h>

namespace sv {

// Recognises two fingers moving apart or together, the wheel turned with Control held, and a
// touchpad's pinch. `scale` is the factor since the gesture began; `velocity` its change per
// second. The location is the point between the fingers, or the pointer for the wheel.
class PinchGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    // How far the fingers' distance changes before the pinch begins.
    static constexpr double kHysteresis = 8.0;

    explicit PinchGestureRecognizer(Action action = {}, QObject* parent = nullptr);

    [[nodiscard]] double scale() const { return m_scale; }
    void setScale(double scale);
    [[nodiscard]] double velocity() const { return m_velocity; }

    [[nodiscard]] bool acceptsScrollInput(const ScrollInput& input) const override { return input.zoom; }
    [[nodiscard]] QPointF locationInView(const QWidget* view) const override;

protected:
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void scrollInput(const ScrollInput& input) override;
    void reset() override;

private:
    [[nodiscard]] double spread() const;

    double m_scale = 1.0;
    double m_velocity = 0;
    double m_startSpread = 0;
    double m_scaleBase = 1.0; // what setScale left, that the fingers multiply
    double m_lastTime = 0;
    double m_lastScale = 1.0;
    QPointF m_location;
};

} // namespace sv
