#pragma once

#include <QImage>
#include <QWidget>

namespace sv {

// A frosted backdrop: what lies behind it in the window, blurred and tinted dark or light.
// The picture behind is taken when it paints, so it costs nothing while nothing repaints.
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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    double m_radius = 20;
    bool m_capturing = false;
};

} // namespace sv
