#pragma once

#include <Platform/Device/DeviceOrientation.h>
#include <Platform/Foundation/NotificationCenter.h>

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

class QVariantAnimation;

// Whether the application plays a tablet: the camera view's controls then keep still when the
// device turns, as a tablet turns its whole screen.
[[nodiscard]] bool cameraViewDeviceIsPad();

// A round, dark button of the camera view with a white glyph drawn in it. The screen stays
// upright while the user holds the device sideways to look at the sky, so the glyph turns to
// stay upright for the user, following the device's orientation.
class TARNARButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Glyph { Close, Pause, Resume, Share };
    static constexpr int kTurnDurationMs = 200;

    explicit TARNARButton(Glyph glyph, QWidget* parent = nullptr);
    void setGlyph(Glyph glyph);
    [[nodiscard]] Glyph glyph() const { return m_glyph; }

    // The glyph's turn for an orientation, radians clockwise on screen. A device lying flat
    // turns it a quarter turn; one that reports no orientation leaves it upright.
    [[nodiscard]] static double imageRotationForOrientation(sv::DeviceOrientation orientation);
    [[nodiscard]] sv::DeviceOrientation currentOrientation() const { return m_currentOrientation; }
    // The turn drawn now, while the glyph turns too.
    [[nodiscard]] double imageRotation() const { return m_imageRotation; }
    // Turns the glyph to the current orientation in kTurnDurationMs; a tablet keeps it still.
    void updateContent();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setImageRotation(double radians);

    Glyph m_glyph;
    sv::DeviceOrientation m_currentOrientation = sv::DeviceOrientation::Unknown;
    double m_imageRotation = 0;
    QVariantAnimation* m_turn = nullptr;
    QTimer m_pendingUpdate;
    sv::NotificationObserver m_orientationObserver;
};

// The range text: white on a black pill 30 points high, 15 points either side of the text,
// kept centred where it was when its text changes. It measures itself again when the device
// turns, but does not turn.
class ARLabel : public QWidget {
    Q_OBJECT
public:
    explicit ARLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    [[nodiscard]] QString text() const { return m_text; }
    // Sizes the pill to the text around its present centre.
    void updateContent();
    [[nodiscard]] sv::DeviceOrientation currentOrientation() const { return m_currentOrientation; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    sv::DeviceOrientation m_currentOrientation = sv::DeviceOrientation::Unknown;
    QTimer m_pendingUpdate;
    sv::NotificationObserver m_orientationObserver;
};
