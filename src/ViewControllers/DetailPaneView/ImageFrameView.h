#pragma once

#include <ViewControllers/DetailPaneView/ShadowCaster.h>

#include <Platform/UI/ImageView.h>

#include <QImage>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

class ImageFrameContainedViewDelegate {
public:
    virtual ~ImageFrameContainedViewDelegate() = default;
    virtual void didUpdateImage() = 0;
};

class ImageFrameViewDelegate {
public:
    virtual ~ImageFrameViewDelegate() = default;
    virtual void didTapImage() = 0;
};

// The photo inside the frame, filling its bounds (cropped, proportions kept). It tells its
// delegate of every write of its image, whoever writes it (an image loader too), the same image
// included.
class ImageFrameContainedView : public sv::ImageView {
    Q_OBJECT
public:
    explicit ImageFrameContainedView(QWidget* parent = nullptr);

    void setImage(const QImage& image) override;
    [[nodiscard]] ImageFrameContainedViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ImageFrameContainedViewDelegate* delegate) { m_delegate = delegate; }

private:
    ImageFrameContainedViewDelegate* m_delegate = nullptr;
};

// A small framed photograph that floats over the map beside the detail pane: a white card with
// a soft shadow, the photo filling it less a margin, and an invisible button over it all. It is
// hidden whenever it has no photo, and pops in with a spring on a phone.
class ImageFrameView : public QWidget, public ImageFrameContainedViewDelegate, public ShadowCaster {
    Q_OBJECT
public:
    static constexpr double kDefaultMargin = 3.0;
    static constexpr double kPresentDuration = 0.4;

    explicit ImageFrameView(const QRect& frame = {}, QWidget* parent = nullptr);

    [[nodiscard]] ImageFrameContainedView* imageView() const { return m_imageView; }
    [[nodiscard]] QAbstractButton* button() const { return m_button; }
    [[nodiscard]] ImageFrameViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ImageFrameViewDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] double margin() const { return m_margin; }
    void setMargin(double margin);
    [[nodiscard]] QImage image() const;
    // Hidden exactly when the image is null; alpha and scale stay as they are.
    void setImage(const QImage& image);

    // The card's alpha (a freshly made card is clear but not hidden).
    [[nodiscard]] double alpha() const;
    void setAlpha(double alpha);
    // The card's scale about its centre, which the spring of presentWithImage() animates.
    [[nodiscard]] double scale() const { return m_scale; }
    void setScale(double scale);
    // The frame at scale 1; the card's geometry shrinks about its centre with the scale.
    [[nodiscard]] QRectF frame() const { return m_frame; }
    void setFrame(const QRectF& frame);
    void setCenter(const QPointF& centre);

    // Shows the card with the photo, springing from nothing to full size. Does nothing at all on
    // a tablet, where the card never shows.
    void presentWithImage(const QImage& image);

    void didUpdateImage() override;

    QPainterPath shadowPath() const override;
    double shadowOpacity() const override { return 0.2 * alpha(); }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyGeometry();
    void layoutContents();
    void didTapImageButton();

    ImageFrameContainedView* m_imageView = nullptr;
    QAbstractButton* m_button = nullptr;
    ImageFrameViewDelegate* m_delegate = nullptr;
    double m_margin = kDefaultMargin;
    double m_scale = 1.0;
    QRectF m_frame;
};
