#include <CameraView/TARNCockpitViewController.h>

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/DisplayLink.h>
#include <Platform/Map/MapView.h>
#include <Platform/Map/SphericalGeometry.h>
#include <Platform/UI/Localization.h>

#include <QLabel>

#include <algorithm>
#include <cmath>
#include <numbers>

TARNCockpitViewController::TARNCockpitViewController(std::shared_ptr<TARNPlane> plane, QObject* parent)
    : TARNBaseViewController(parent)
    , m_plane(std::move(plane))
    , m_displayLink(new sv::DisplayLink(this))
{
    setTitle(sv::localizedString("Cockpit View"));
    connect(m_displayLink, &sv::DisplayLink::tick, this, [this] { update(); });
}

TARNCockpitViewController::~TARNCockpitViewController() = default;

sv::MapView* TARNCockpitViewController::mapView() const
{
    return m_mapView;
}

bool TARNCockpitViewController::isFollowing() const
{
    return m_displayLink->isRunning();
}

float TARNCockpitViewController::eyeAltitude(double altitudeFeet)
{
    return altitudeFeet < 2500.0 ? 762.0f : float((altitudeFeet + 20000.0) * 0.3048);
}

double TARNCockpitViewController::zoomForEyeAltitude(double eye, double latitude, double height)
{
    // The map's own perspective decides how much ground the tilted view shows.
    const double seen = 2 * eye * std::tan(sv::MapView::kTiltFieldOfView / 2 * std::numbers::pi / 180);
    const double metresPerPoint = seen / std::max(1.0, height);
    const double worldMetres
        = 2 * std::numbers::pi * sv::kMapEquatorialRadius * std::cos(latitude * std::numbers::pi / 180);
    return std::clamp(std::log2(worldMetres / (256 * metresPerPoint)), 0.0, 20.0);
}

void TARNCockpitViewController::loadView()
{
    auto* root = new QWidget;
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.659f, 0.784f, 0.902f, 1.0f));
    root->setPalette(palette);
    if (sv::MapView::canCreate()) {
        m_mapView = new sv::MapView(root);
        m_mapView->setMapType(sv::MapType::Satellite);
        m_mapView->setScrollEnabled(false);
        m_mapView->setZoomEnabled(false);
        m_mapView->setDoubleTapZoomEnabled(false);
        m_mapView->setTwoFingerTapZoomEnabled(false);
        m_mapView->setSkyColor(palette.color(QPalette::Window));
        m_mapView->setPitch(kPitch);
    } else {
        auto* note = new QLabel(sv::localizedString("The map needs OpenGL"), root);
        note->setAlignment(Qt::AlignCenter);
        note->setObjectName(QStringLiteral("noMap"));
    }
    setView(root);
}

void TARNCockpitViewController::viewDidLayoutSubviews()
{
    TARNBaseViewController::viewDidLayoutSubviews();
    if (m_mapView)
        m_mapView->setGeometry(view()->rect());
}

void TARNCockpitViewController::viewWillAppear(bool animated)
{
    TARNBaseViewController::viewWillAppear(animated);
    update();
    // Made again on every appearance, so the view follows the aircraft again after another
    // screen covered it.
    m_displayLink->start();
}

void TARNCockpitViewController::viewWillDisappear(bool animated)
{
    TARNBaseViewController::viewWillDisappear(animated);
    m_displayLink->stop();
}

void TARNCockpitViewController::update()
{
    if (!m_plane || !m_mapView)
        return;
    sv::Coordinate2D position;
    double altitude = 0, heading = 0;
    // Every aircraft is moved, whatever its speed and height.
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
        position = m_plane->estimatedCoordinateWithClamping(false, TARNPlaneDataManager::sharedInstance().context());
        altitude = m_plane->altitude();
        heading = m_plane->rotation();
    });
    const double eye = eyeAltitude(altitude);
    m_mapView->setCenterCoordinateAndZoom(position, zoomForEyeAltitude(eye, position.latitude, m_mapView->height()));
    m_mapView->setHeading(heading);
}
