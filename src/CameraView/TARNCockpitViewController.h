#pragma once

#include <TARNUI/TARNBaseViewController.h>

#include <QPointer>

#include <memory>

class TARNPlane;

namespace sv {
class DisplayLink;
class MapView;
} // namespace sv

// A satellite map seen from a camera riding with one aircraft: on every display refresh the
// map is centred on the aircraft's dead-reckoned position, turned to its heading, zoomed to
// its height and tilted so that the ground recedes towards the horizon ahead. The refresh
// runs only while the screen is shown.
class TARNCockpitViewController : public TARNBaseViewController {
    Q_OBJECT
public:
    static constexpr double kPitch = 80; // degrees from straight down

    explicit TARNCockpitViewController(std::shared_ptr<TARNPlane> plane, QObject* parent = nullptr);
    ~TARNCockpitViewController() override;

    // Metres above the aircraft's position the camera is put at: 762 below 2,500 ft, else
    // the altitude plus 20,000 ft.
    [[nodiscard]] static float eyeAltitude(double altitudeFeet);
    // The map zoom at which a view `height` points tall, seen from `eye` metres straight down,
    // covers as much ground as the camera sees.
    [[nodiscard]] static double zoomForEyeAltitude(double eye, double latitude, double height);

    [[nodiscard]] const std::shared_ptr<TARNPlane>& plane() const { return m_plane; }
    [[nodiscard]] sv::MapView* mapView() const;
    [[nodiscard]] bool isFollowing() const;
    // Moves the map camera to the aircraft (every display refresh).
    void update();

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    std::shared_ptr<TARNPlane> m_plane;
    QPointer<sv::MapView> m_mapView;
    sv::DisplayLink* m_displayLink = nullptr;
};
