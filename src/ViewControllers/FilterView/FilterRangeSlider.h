#pragma once

#include <Platform/UI/Control.h>
#include <Platform/UI/WeakDelegate.h>

#include <QSizeF>

class FilterRangeSlider;

class FilterRangeSliderDelegate {
public:
    virtual ~FilterRangeSliderDelegate() = default;
    // Every movement of a knob the user made, with both knobs' values.
    virtual void sliderDidChangeValues(FilterRangeSlider* slider, float min, float max) = 0;
};

// Two round knobs on one track: a range as two fractions from 0 to 1, lower and upper. A
// press within 20 points of a knob grabs it; dragging moves it by the pointer's movement and
// never past the other knob. The owner sets the knobs; the delegate hears of the user's moves.
class FilterRangeSlider : public sv::Control {
    Q_OBJECT
public:
    class FilterRangeKnob {
    public:
        explicit FilterRangeKnob(FilterRangeSlider* control, float value)
            : m_control(control)
            , m_value(value)
        {
        }
        [[nodiscard]] float value() const { return m_value; }
        // Kept within 0 to 1; the slider redraws.
        void setValue(float value);
        [[nodiscard]] QSizeF knobSize() const { return { kKnobSide, kKnobSide }; }
        [[nodiscard]] FilterRangeSlider* control() const { return m_control; }
        [[nodiscard]] bool dragging() const { return m_dragging; }
        void setDragging(bool dragging) { m_dragging = dragging; }
        // In the slider's coordinates: at 0 touching its left edge, at 1 its right edge.
        [[nodiscard]] QRectF frame() const;

    private:
        FilterRangeSlider* m_control;
        float m_value;
        bool m_dragging = false;
    };

    static constexpr double kKnobSide = 16;
    static constexpr double kGrabMargin = 20;

    explicit FilterRangeSlider(QWidget* parent = nullptr);

    [[nodiscard]] FilterRangeSliderDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(FilterRangeSliderDelegate* delegate) { m_delegate = delegate; }
    // The range as the knobs show it.
    [[nodiscard]] float min() const { return m_minKnob.value(); }
    void setMin(float min) { m_minKnob.setValue(min); }
    [[nodiscard]] float max() const { return m_maxKnob.value(); }
    void setMax(float max) { m_maxKnob.setValue(max); }
    [[nodiscard]] FilterRangeKnob* minKnob() { return &m_minKnob; }
    [[nodiscard]] FilterRangeKnob* maxKnob() { return &m_maxKnob; }
    [[nodiscard]] FilterRangeKnob* draggingKnob() const { return m_draggingKnob; }

    [[nodiscard]] QSize sizeHint() const override { return { 200, 30 }; }

protected:
    bool beginTracking(QPointF position) override;
    bool continueTracking(QPointF position) override;
    void endTracking(QPointF position) override;
    void cancelTracking() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDraggingKnob(FilterRangeKnob* knob);
    [[nodiscard]] double trackLength() const { return width() - kKnobSide; }

    sv::WeakDelegate<FilterRangeSliderDelegate> m_delegate;
    FilterRangeKnob m_minKnob { this, 0 };
    FilterRangeKnob m_maxKnob { this, 1 };
    FilterRangeKnob* m_draggingKnob = nullptr;
};
