#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

// The picture under the camera view's labels: the latest camera frame filling the view (cut to
// its shape), or the frozen picture while paused, or, with no camera, a plain sky from deep
// blue overhead to pale at the horizon with a line saying there is no camera. Dragging the
// picture turns the view as turning the device would.
class ARCameraView : public QWidget {
    Q_OBJECT
public:
    explicit ARCameraView(QWidget* parent = nullptr);

    void setFrame(const QImage& frame);
    [[nodiscard]] QImage frame() const { return m_frame; }
    // Shown instead of the live picture while set; a null image goes back to live.
    void setFrozenImage(const QImage& image);
    [[nodiscard]] QImage frozenImage() const { return m_frozen; }
    void setHasCamera(bool hasCamera);
    [[nodiscard]] bool hasCamera() const { return m_hasCamera; }
    [[nodiscard]] static QString noCameraText();

signals:
    // The pointer moved from one point to another while pressed on the picture.
    void dragged(QPointF from, QPointF to);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage m_frame;
    QImage m_frozen;
    QPointF m_lastPointer;
    bool m_dragging = false;
    bool m_hasCamera = false;
};
