#pragma once

#include <QImage>
#include <QWidget>

namespace sv {

// How a view places its picture inside its bounds.
enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight
};

// Where a picture of `imageSize` lands inside `bounds` for a content mode.
[[nodiscard]] QRectF imageRectForContentMode(ContentMode mode, const QSizeF& imageSize, const QRectF& bounds);

// A view that shows one picture, placed by its content mode, with a second picture for the
// highlighted state. Template pictures take the view's tint. It takes no clicks: they go to
// the view beneath, as a picture's do.
class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    explicit ImageView(const QImage& image, QWidget* parent = nullptr);

    [[nodiscard]] QImage image() const { return m_image; }
    virtual void setImage(const QImage& image);
    [[nodiscard]] QImage highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const QImage& image);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);
    [[nodiscard]] ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    // Clips a picture that overflows the bounds (aspect fill, centre); on by default.
    [[nodiscard]] bool clipsToBounds() const { return m_clips; }
    void setClipsToBounds(bool clips);

    // The picture turned (radians, clockwise) and scaled about the view's centre; both animate
    // inside a ViewAnimation block.
    [[nodiscard]] double rotation() const { return m_rotation; }
    void setRotation(double radians);
    [[nodiscard]] QPointF scale() const { return m_scale; }
    void setScale(QPointF scale);

    // Resizes the view to its picture's size in points, keeping its top-left corner.
    void sizeToFit();
    // The picture's size in points; an empty size without a picture.
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    QImage m_highlightedImage;
    bool m_highlighted = false;
    bool m_clips = true;
    double m_rotation = 0;
    QPointF m_scale { 1, 1 };
    ContentMode m_contentMode = ContentMode::ScaleToFill;
};

} // namespace sv
