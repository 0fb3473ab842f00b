#pragma once

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailCell.h>

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace sv {
class ImageView;
class SubSurface;
} // namespace sv

// Two white waves of cloud rolling along the bottom edge, redrawn 30 times a second while they
// can be seen: the solid wave's phase turns twice as fast as the translucent one's, which starts
// half a turn ahead. Nothing runs while the view is hidden, off screen, in a minimised window
// or in an application in the background. Over a backdrop that paints the whole strip of the
// waves, each frame reaches the screen through a surface of that strip alone (sv::SubSurface).
class DynamicCloudView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPrimaryStep = 0.01745327;
    static constexpr double kSecondaryStep = 0.008726635;
    static constexpr double kPhaseStepPerVertex = -0.08726635;
    static constexpr double kVertexSpacing = 3;
    static constexpr double kSecondaryPhaseOffset = 3.1415886;
    static constexpr int kFramesPerSecond = 30;
    // The solid wave's centre line above the bottom edge and its amplitude; the translucent one's.
    static constexpr double kSolidWaveHeight = 8;
    static constexpr double kTranslucentWaveHeight = 14;
    // The highest the waves reach above the bottom edge.
    static constexpr double kCrestHeight = 2 * std::max(kSolidWaveHeight, kTranslucentWaveHeight);
    // The rows a frame changes: up to the crest, whose smoothed edge touches no row above it.
    // The type picture ends above them.
    static constexpr int kStripHeight = int(kCrestHeight);

    explicit DynamicCloudView(QWidget* parent = nullptr);

    [[nodiscard]] double primaryAngle() const { return m_primaryAngle; }
    [[nodiscard]] double secondaryAngle() const { return m_secondaryAngle; }
    // Asks for frames; they come only while the view can be seen.
    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool wantsAnimation() const { return m_wantsAnimation; }
    [[nodiscard]] bool isRunning() const { return m_timer.isActive(); }

    // The view under the clouds, which paints every pixel of their strip: from then on the
    // frames are shown through the strip's own surface wherever it can show them.
    void setBackdrop(QWidget* backdrop);
    // The strip along the bottom edge that the frames change, in the view's coordinates.
    [[nodiscard]] QRect strip() const;
    [[nodiscard]] sv::SubSurface* stripSurface() const { return m_surface; }

    // One frame: both phases step on and the view redraws.
    void redraw();
    // The outline of one wave in a view of `size`: from the bottom-left corner along the wave
    // every 3 points to just past the right edge, then down to the bottom-right corner.
    [[nodiscard]] static QPolygonF wave(const QSizeF& size, double phase, double centreAboveBottom, double amplitude);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateRunning();
    [[nodiscard]] bool canBeSeen() const;

    double m_primaryAngle = 0;
    double m_secondaryAngle = 0;
    bool m_wantsAnimation = false;
    QTimer m_timer;
    QPointer<QWidget> m_watchedWindow;
    sv::SubSurface* m_surface = nullptr;
};

// The aircraft section's picture of the type in the airline's colours, on sky blue with the
// clouds rolling in front of it.
class PlaneDetailAircraftImageCell : public PlaneDetailCell {
    Q_OBJECT
public:
    explicit PlaneDetailAircraftImageCell(QWidget* parent = nullptr);

    [[nodiscard]] sv::ImageView* imageView() const { return m_imageView; }
    [[nodiscard]] QWidget* separator() const { return m_separator; }
    [[nodiscard]] DynamicCloudView* clouds() const { return m_clouds; }

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    sv::ImageView* m_imageView = nullptr;
    QWidget* m_separator = nullptr;
    DynamicCloudView* m_clouds = nullptr;
};
