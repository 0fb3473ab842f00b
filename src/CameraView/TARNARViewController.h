#pragma once

#include <CameraView/ARProjection.h>

#include <Platform/Device/DeviceLocationManager.h>
#include <TARNUI/TARNBaseViewController.h>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class ARCameraView;
class ARLabel;
class QGeoPositionInfo;
class TARNARButton;
class TARNARLabel;
class TARNARMapView;
class TARNPlane;

namespace sv {
class CameraFeed;
class DeviceAttitude;
class HTTPRequestOperationManager;
class Slider;
} // namespace sv

// The camera view: the camera picture with a label over every aircraft within the chosen
// range at the bearing and elevation the user sees it, the one nearest the centre highlighted,
// a radar of the same aircraft turned with the heading, a range slider, pause, share and close.
// Heading and pitch come from the device's sensors where it has them, otherwise from dragging
// the picture. The position is the device's own. Everything that runs on its own (camera,
// sensors, position, the one-second refresh, the live-data observer) runs only while the
// screen is shown.
class TARNARViewController : public TARNBaseViewController, private sv::DeviceLocationManagerDelegate {
    Q_OBJECT
public:
    static constexpr float kMinimumRange = 1000.0f;
    static constexpr float kMaximumRange = 160934.0f;
    static constexpr int kRefreshIntervalMs = 1000;
    static constexpr int kRangeLabelHoldMs = 750;
    static constexpr double kFieldOfView = 60; // degrees across the picture
    static constexpr const char* kShareText = "Check this out in Skyvane!";

    // Makes the detail screen of an aircraft opened from its label.
    using PlaneDetailFactory = std::function<sv::ViewController*(const std::shared_ptr<TARNPlane>&)>;
    static void setPlaneDetailFactory(PlaneDetailFactory factory);

    explicit TARNARViewController(QObject* parent = nullptr);
    ~TARNARViewController() override;

    [[nodiscard]] bool prefersStatusBarHidden() const override { return true; }
    [[nodiscard]] bool shouldAutorotate() const override { return false; }
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;

    // The viewer's position; the first one makes the labels.
    void setUserLocation(std::optional<sv::Coordinate2D> location, double altitude = 0);
    [[nodiscard]] std::optional<sv::Coordinate2D> userLocation() const { return m_userLocationStored; }
    // The way the camera looks (degrees), from the sensors or from dragging.
    void setAttitude(double heading, double pitch);
    [[nodiscard]] ARViewpoint viewpoint() const;

    // Brings the labels in line with the aircraft within range (live data, range, resume).
    void updateARObjects();
    // Highlights the label nearest the centre and its radar pin.
    void updateARLabels();
    // Every label's content and place (the one-second refresh).
    void updateMarkers();
    void rangeSliderChanged(float value);
    void togglePause();
    void sharePress();
    // Composes the camera picture with what the screen shows over it and a strip with the logo,
    // and offers it in the share sheet.
    void share(const QImage& picture);
    [[nodiscard]] QImage composeSharePicture(const QImage& picture);
    void closePress();

    [[nodiscard]] bool isPaused() const { return m_paused; }
    [[nodiscard]] QList<TARNARLabel*> labels() const;
    [[nodiscard]] TARNARMapView* mapView() const;
    [[nodiscard]] ARCameraView* cameraView() const;
    [[nodiscard]] sv::CameraFeed* cameraFeed() const { return m_feed; }
    [[nodiscard]] sv::Slider* rangeSlider() const;
    [[nodiscard]] ARLabel* rangeLabel() const;
    [[nodiscard]] TARNARButton* pauseButton() const;
    [[nodiscard]] TARNARButton* shareButton() const;
    [[nodiscard]] TARNARButton* closeButton() const;
    [[nodiscard]] bool isRefreshRunning() const { return m_arUpdateTimer.isActive(); }
    [[nodiscard]] bool isObservingLiveData() const { return m_observingLiveData; }
    // The range text for a range in metres, in the user's distance unit.
    [[nodiscard]] static QString rangeText(float metres);
    [[nodiscard]] static QImage shareLogo();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void nearbyPlanes(const std::function<void(const std::vector<std::shared_ptr<TARNPlane>>&)>& completion);
    void createARPoiObjects();
    void addLabel(const std::shared_ptr<TARNPlane>& plane);
    void updateRadarPins(const std::vector<std::shared_ptr<TARNPlane>>& planes);
    void layoutLabels();
    void labelTapped(TARNARLabel* label);
    void hideRangeLabel();
    void dragged(QPointF from, QPointF to);
    void locationManagerDidUpdateLocations(
        sv::DeviceLocationManager& manager, const QList<QGeoPositionInfo>& locations) override;

    QPointer<ARCameraView> m_cameraView;
    QPointer<QWidget> m_labelLayer;
    QPointer<TARNARButton> m_closeButton;
    QPointer<TARNARButton> m_pauseButton;
    QPointer<TARNARButton> m_shareButton;
    QPointer<sv::Slider> m_rangeSlider;
    QPointer<ARLabel> m_rangeLabel;
    QPointer<TARNARMapView> m_mapView;
    sv::CameraFeed* m_feed = nullptr;
    sv::DeviceAttitude* m_attitude = nullptr;
    std::unique_ptr<sv::DeviceLocationManager> m_locationManager;
    // The labels' airline logos, read as pictures.
    std::unique_ptr<sv::HTTPRequestOperationManager> m_logoClient;
    QList<QPointer<TARNARLabel>> m_labels; // nearest first
    std::optional<sv::Coordinate2D> m_userLocationStored;
    double m_userAltitude = 0;
    double m_heading = 0;
    double m_pitch = 10;
    QTimer m_arUpdateTimer;
    QTimer m_rangeLabelTimer;
    bool m_paused = false;
    bool m_hasARPoiObjects = false;
    bool m_createdInitialObjects = false;
    bool m_observingLiveData = false;
    bool m_generatesOrientationNotifications = false;
};
