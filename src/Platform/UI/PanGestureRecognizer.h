#pragma once

#include <Platform/UI/GestureRecognizer.h>

#include <QFlags>

#include <deque>

namespace sv {

// Recognises a drag: it begins once the fingers have moved a little, reports the translation
// since the touch went down and the velocity of the last moments, and ends when they lift.
// A pan that allows scroll types also takes the wheel and the touchpad's scrolling, as a
// scroll view's does; translation then adds up the scrolled distance.
class PanGestureRecognizer : public GestureRecognizer {
    Q_OBJECT
public:
    // How far the fingers move before the pan begins.
    static constexpr double kHysteresis = 10.0;
    enum class ScrollType { Continuous = 1, Discrete = 2 };
    Q_DECLARE_FLAGS(ScrollTypes, ScrollType)

    explicit PanGestureRecognizer(Action action = {}, QObject* parent = nullptr);

    [[nodiscard]] QPointF translationInView(const QWidget* view) const;
    void setTranslationInView(QPointF translation, const QWidget* view);
    // Points per second.
    [[nodiscard]] QPointF velocityInView(const QWidget* view) const;

    [[nodiscard]] int minimumNumberOfTouches() const { return m_minimumTouches; }
    void setMinimumNumberOfTouches(int touches) { m_minimumTouches = std::max(1, touches); }
    [[nodiscard]] int maximumNumberOfTouches() const { return m_maximumTouches; }
    void setMaximumNumberOfTouches(int touches) { m_maximumTouches = std::max(1, touches); }
    [[nodiscard]] ScrollTypes allowedScrollTypes() const { return m_scrollTypes; }
    void setAllowedScrollTypes(ScrollTypes types) { m_scrollTypes = types; }

    // Whether the gesture under way is driven by the wheel or touchpad rather than by fingers.
    [[nodiscard]] bool isScrolling() const { return m_scrolling; }
    [[nodiscard]] bool acceptsScrollInput(const ScrollInput& input) const override;
    [[nodiscard]] QPointF locationInView(const QWidget* view) const override;

protected:
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    void scrollInput(const ScrollInput& input) override;
    void reset() override;

private:
    struct Sample {
        double time;
        QPointF position;
    };
    [[nodiscard]] QPointF centroid() const;
    void addSample(double time, QPointF position);
    void rebase();

    int m_minimumTouches = 1;
    int m_maximumTouches = 1 << 20;
    ScrollTypes m_scrollTypes;
    bool m_scrolling = false;
    bool m_wantsToBegin = false;
    QPointF m_translation; // global points
    QPointF m_origin; // centroid the translation is measured from
    int m_touchCount = 0;
    QPointF m_lastLocation; // global, for taps of the wheel and after the fingers lift
    std::deque<Sample> m_samples;
    QPointF m_velocity;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(PanGestureRecognizer::ScrollTypes)

} // namespace sv
