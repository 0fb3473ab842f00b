#pragma once

#include <Platform/UI/GestureRecognizer.h>

#include <QTimer>

namespace sv {

// Recognises a finger held still for a while: it begins once the press has lasted
// `minimumPressDuration`, changes as the finger then moves and ends when it lifts. Moving
// further than `allowableMovement` before that fails it.
class LongPressGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    explicit LongPressGestureRecognizer(Action action = {}, QObject* parent = nullptr);

    [[nodiscard]] double minimumPressDuration() const { return m_minimumPressDuration; }
    void setMinimumPressDuration(double seconds) { m_minimumPressDuration = std::max(0.0, seconds); }
    [[nodiscard]] double allowableMovement() const { return m_allowableMovement; }
    void setAllowableMovement(double points) { m_allowableMovement = points; }
    [[nodiscard]] int numberOfTouchesRequired() const { return m_touchesRequired; }
    void setNumberOfTouchesRequired(int touches) { m_touchesRequired = std::max(1, touches); }

protected:
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void reset() override;

private:
    void held();

    double m_minimumPressDuration = 0.5;
    double m_allowableMovement = 10.0;
    int m_touchesRequired = 1;
    QTimer m_timer;
};

} // namespace sv
