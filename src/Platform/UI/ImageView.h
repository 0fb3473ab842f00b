#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace sv {

// Shows a picture in its bounds the way the phone platform's image view does: stretched,
// fitted, filled or placed by its content mode. A template picture is drawn in the view's
// tint colour (its own colours ignored, its alpha kept).
class ImageView : public QWidget {
    Q_OBJECT
public:
    enum class ContentMode { ScaleToFill, ScaleAspectFit, ScaleAspectFill, Center, TopLeft };

    explicit ImageView(QWidget* parent = nullptr);
    explicit ImageView(const QImage& image, QWidget* parent = nullptr);

    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage& image);
    [[nodiscard]] ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    [[nodiscard]] bool isTemplate() const { return m_template; }
    // Draws the picture as a template in the tint colour.
    void setTemplate(bool isTemplate);
    // Invalid: the window's tint colour.
    [[nodiscard]] QColor tintColor() const;
    void setTintColor(const QColor& colour);

    // The picture's own size in points (a picture of device pixel ratio 2 is half its pixels).
    [[nodiscard]] QSize sizeHint() const override;
    // Where the picture is drawn inside the view.
    [[nodiscard]] QRectF imageRect() const;

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QImage m_tinted;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    bool m_template = false;
    QColor m_tintColor;
};

} // namespace sv
