#pragma once

#include <Platform/UI/Button.h>
#include <Platform/UI/Control.h>

#include <QVariantAnimation>

class TARNPlaybackSlider;

// The knob of the speed slider: a 47 x 73 point picture whose bottom part sits on the bar. At
// rest only the grip shows; while pressed (or pulsing to invite a first touch) a balloon above
// it carries the speed. It is a child of the slider, which reaches beyond the bar for it.
class TARNPlaybackSliderKnobLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 47;
    static constexpr int kHeight = 73;

    explicit TARNPlaybackSliderKnobLayer(QWidget* parent = nullptr);

    [[nodiscard]] bool highlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) { m_highlighted = highlighted; }
    [[nodiscard]] bool hintMode() const { return m_hintMode; }
    // Pulses the glow while on screen; ending it stops the pulse for good.
    void setHintMode(bool hintMode);
    [[nodiscard]] QString labelText() const { return m_labelText; }
    void setLabelText(const QString& text) { m_labelText = text; }
    // Whether the glow's pulse runs now (hint mode and on screen).
    [[nodiscard]] bool isPulsing() const { return m_pulse.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updatePulse();

    bool m_highlighted = false;
    bool m_hintMode = false;
    QString m_labelText;
    double m_glowOpacity = 1.0;
    QVariantAnimation m_pulse;
};

// The playback speed, from 1x to 120x, on a thin bar whose filled part grows with the speed.
// Only the knob takes a press; the strip under it hands presses near its top edge over too
// (see TARNPlaybackBackgroundView). The value is not rounded: readers truncate it.
class TARNPlaybackSlider : public sv::Control {
    Q_OBJECT
public:
    explicit TARNPlaybackSlider(QWidget* parent = nullptr);

    [[nodiscard]] double value() const { return m_value; }
    // Stores the value, shows it on the knob and tells the targets (ValueChanged).
    void setValue(double value);
    [[nodiscard]] double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    [[nodiscard]] double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    [[nodiscard]] double barMargin() const { return m_barMargin; }
    void setBarMargin(double margin) { m_barMargin = margin; }

    // The x of a value on the bar.
    [[nodiscard]] double positionForValue(double value) const;
    void updateKnobPosition();
    // Ordinary hit-testing: only the knob answers.
    [[nodiscard]] bool pointInside(QPointF point) const;
    [[nodiscard]] TARNPlaybackSliderKnobLayer* knobLayer() const { return m_knob; }
    // Where the bar runs: the vertical centre of the slider.
    [[nodiscard]] double barCentre() const { return height() / 2.0; }
    // What of the slider takes presses: the knob and a band 15 points either side of the bar
    // (the band being the strip's hand-over). Outside it presses reach what lies beneath.
    [[nodiscard]] QRegion touchRegion() const;

    // Starts tracking a press handed over from the strip, as if it had landed on the knob.
    void beginTrackingFromHandOver(QPointF position);

signals:
    void knobMoved();

protected:
    bool beginTracking(QPointF position) override;
    bool continueTracking(QPointF position) override;
    void endTracking(QPointF position) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void handleTouch(QPointF position);

    double m_minValue = 1.0;
    double m_maxValue = 120.0;
    double m_value = 10.0;
    double m_barMargin = 12.0;
    bool m_handOver = false;
    TARNPlaybackSliderKnobLayer* m_knob = nullptr;
};

// The playback strip's background: a point up to 15 points above or below its top edge (its
// `stripTop`), whatever its x, goes to the slider; any other point is hit-tested as usual.
class TARNPlaybackBackgroundView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandOverBand = 15;

    explicit TARNPlaybackBackgroundView(QWidget* parent = nullptr);

    [[nodiscard]] TARNPlaybackSlider* playbackSlider() const { return m_slider; }
    void setPlaybackSlider(TARNPlaybackSlider* slider);
    // The y at which the strip proper begins; above it only the slider's knob may stand.
    [[nodiscard]] int stripTop() const { return m_stripTop; }
    void setStripTop(int top);
    // The widget that takes a press at `point` (in this view).
    [[nodiscard]] QWidget* hitTest(QPoint point) const;
    // As tall as it was made; the map screen lays it along its bottom edge.
    void setPreferredHeight(int height) { m_preferredHeight = height; }
    [[nodiscard]] QSize sizeHint() const override { return { width(), m_preferredHeight }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateMask();
    void forward(QMouseEvent* event);

    TARNPlaybackSlider* m_slider = nullptr;
    int m_stripTop = 0;
    bool m_forwarding = false;
    int m_preferredHeight = 0;
};

// The date button over the strip's date label: a plain button that answers for its bounds.
class TARNPlaybackDateButton : public sv::Button {
    Q_OBJECT
public:
    explicit TARNPlaybackDateButton(QWidget* parent = nullptr)
        : sv::Button(sv::Button::Type::Custom, parent)
    {
    }
};
