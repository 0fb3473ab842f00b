#pragma once

#include <Platform/UI/ImageView.h>

#include <QFlags>

// Which edges a picture is placed against; no flag centres it both ways.
enum class UIImageViewAlignmentMask : int { center = 0, left = 1, right = 2, top = 4, bottom = 8 };
Q_DECLARE_FLAGS(UIImageViewAlignment, UIImageViewAlignmentMask)
Q_DECLARE_OPERATORS_FOR_FLAGS(UIImageViewAlignment)
inline constexpr int kUIImageViewAlignmentTopLeft = 5;
inline constexpr int kUIImageViewAlignmentTopRight = 6;
inline constexpr int kUIImageViewAlignmentBottomLeft = 9;
inline constexpr int kUIImageViewAlignmentBottomRight = 10;

// Limits on the scale the outer view's content mode gives the picture.
enum class UIImageViewScaling : unsigned char { none = 0, up = 1, down = 2 };

// An image view whose picture is drawn by an inner image view, `realImageView`, sized by the
// outer view's content mode and scaling limit and placed against the edges of `alignment` on
// whole points. The outer view never draws a picture itself.
class UIImageViewAligned : public sv::ImageView {
    Q_OBJECT
public:
    explicit UIImageViewAligned(QWidget* parent = nullptr);
    explicit UIImageViewAligned(const QImage& image, QWidget* parent = nullptr);

    [[nodiscard]] UIImageViewAlignment alignment() const { return m_alignment; }
    // A different value lays the view out at once; the same value does nothing.
    void setAlignment(UIImageViewAlignment alignment);
    [[nodiscard]] UIImageViewScaling scaling() const { return m_scaling; }
    // Takes effect at the next layout.
    void setScaling(UIImageViewScaling scaling) { m_scaling = scaling; }

    // The picture lives in the real image view; the outer view's own picture stays empty.
    [[nodiscard]] QImage image() const { return m_real ? m_real->image() : QImage(); }
    void setImage(const QImage& image) override;
    [[nodiscard]] sv::ImageView* realImageView() const { return m_real; }

    // The size the real image view takes for the present bounds, picture and content mode.
    [[nodiscard]] QSizeF realContentSize() const;
    void updateLayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    sv::ImageView* m_real = nullptr;
    UIImageViewAlignment m_alignment = UIImageViewAlignmentMask::left;
    UIImageViewScaling m_scaling = UIImageViewScaling::none;
};

// A plain view showing one picture that fills its width or its height, keeping its shape,
// centred across and pinned to the top, with the overflow clipped.
class TARNAlignedImageView : public QWidget {
    Q_OBJECT
public:
    explicit TARNAlignedImageView(QWidget* parent = nullptr);
    // Sized to the picture.
    explicit TARNAlignedImageView(const QImage& image, QWidget* parent = nullptr);

    [[nodiscard]] QImage image() const { return m_imageView->image(); }
    void setImage(const QImage& image);
    [[nodiscard]] sv::ImageView* imageView() const { return m_imageView; }
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    sv::ImageView* m_imageView;
};
