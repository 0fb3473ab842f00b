#pragma once

#include <Platform/UI/AnimationDriver.h>

#include <QWidget>

#include <cmath>

namespace sv {
class ImageView;
}

// The spinning propeller of the loading overlay: a background and a propeller picture that turn
// together about the view's centre, a full turn every 2.3 s, counted from the moment the view
// was made. It only asks for frames while it is on screen.
class ProgressIndicatorView : public QWidget, private sv::AnimationClient {
    Q_OBJECT
public:
    // What turns the view, as the phone's layer animation names it.
    struct Spin {
        QString key = QStringLiteral("spin");
        QString keyPath = QStringLiteral("transform.rotation");
        double fromValue = 0;
        double toValue = 2 * M_PI;
        double duration = 2.3;
        // Repeats without end.
        double repeatCount = 3.4028235e38;
    };

    // The only way to make one: a frame is all it needs.
    explicit ProgressIndicatorView(const QRect& frame, QWidget* parent = nullptr);
    ~ProgressIndicatorView() override;

    [[nodiscard]] sv::ImageView* backgroundImageView() const { return m_background; }
    [[nodiscard]] sv::ImageView* foregroundImageView() const { return m_foreground; }
    [[nodiscard]] const Spin& spin() const { return m_spin; }
    // The angle the view is turned to at `time` on the animation clock.
    [[nodiscard]] double rotationAtTime(double time) const;
    [[nodiscard]] double rotation() const { return m_rotation; }
    [[nodiscard]] bool isTurning() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool advanceToTime(double time) override;

    sv::ImageView* m_background;
    sv::ImageView* m_foreground;
    Spin m_spin;
    double m_start;
    double m_rotation = 0;
};
