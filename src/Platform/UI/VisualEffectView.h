#pragma once

#include <QImage>
#include <QWidget>

namespace sv {

// A frosted backdrop: what lies behind it in the window (the window's background and the
// widgets stacked below it), blurred and tinted dark or light. The picture behind is taken
// after the view repaints, outside the paint, so it costs nothing while nothing repaints.
class VisualEffectView : public QWidget {
    Q_OBJECT
public:
    enum class Style { ExtraLight, Light, Dark };

    explicit VisualEffectView(Style style = Style::Dark, QWidget* parent = nullptr);

    [[nodiscard]] Style style() const { return m_style; }
    void setStyle(Style style);
    // Blur radius in points.
    [[nodiscard]] double blurRadius() const { return m_radius; }
    void setBlurRadius(double radius);

    // The blurred picture of `source` as this view would show it (also for tests).
    [[nodiscard]] static QImage blurred(const QImage& source, double radius);
    [[nodiscard]] QColor tintColor() const;
    // Takes the picture of what lies behind anew (also done after any repaint of this view).
    void captureBackdrop();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    double m_radius = 20;
    bool m_capturing = false;
    bool m_fresh = false;
    bool m_captureQueued = false;
    QImage m_backdrop;
};

} // namespace sv
