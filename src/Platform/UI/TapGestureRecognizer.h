#pragma once

#include <Platform/UI/GestureRecognizer.h>

#include <QTimer>

namespace sv {

// Recognises a number of quick taps of a number of fingers. A tap fails when its finger
// moves too far, and a run of taps fails when the next tap does not come in time, so a
// single tap that requires a double tap to fail is recognised only once a second tap can no
// longer follow. Taps that land on a button, slider or text field inside the view are left
// to that control.
class TapGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    static constexpr double kAllowableMovement = 10.0;

    explicit TapGestureRecognizer(Action action = {}, QObject* parent = nullptr);

    [[nodiscard]] int numberOfTapsRequired() const { return m_tapsRequired; }
    void setNumberOfTapsRequired(int taps) { m_tapsRequired = std::max(1, taps); }
    [[nodiscard]] int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = std::max(1, touches); }

    [[nodiscard]] bool isContinuous() const override { return false; }
    [[nodiscard]] bool canPreventGestureRecognizer(const GestureRecognizer& other) const override;
    [[nodiscard]] QPointF locationInView(const QWidget* view) const override;

protected:
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void reset() override;

private:
    void tooLate();

    int m_tapsRequired = 1;
    int m_touchesRequired = 1;
    int m_tapsSoFar = 0;
    int m_maxTouches = 0;
    QPointF m_firstTapGlobal;
    QPointF m_lastGlobal;
    QTimer m_nextTapTimer;
};

} // namespace sv
