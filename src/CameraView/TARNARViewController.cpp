#include <CameraView/TARNARViewController.h>

#include <CameraView/ARCameraView.h>
#include <CameraView/TARNARControls.h>
#include <CameraView/TARNARLabel.h>
#include <CameraView/TARNARMapView.h>
#include <CameraView/TARNCockpitViewController.h>

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNMarkerKinds.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Device/CameraFeed.h>
#include <Platform/Device/DeviceAttitude.h>
#include <Platform/Device/DeviceOrientation.h>
#include <Platform/Http/HTTPRequestOperationManager.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/Appearance.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/Slider.h>
#include <Platform/UI/Traits.h>
#include <ViewControllers/DetailPaneView/DetailNavigationController.h>
#include <ViewControllers/DetailPaneView/FadingView.h>

#include <QGeoPositionInfo>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

TARNARViewController::PlaneDetailFactory& planeDetailFactory()
{
    static TARNARViewController::PlaneDetailFactory factory;
    return factory;
}

// The cockpit view's button: an attitude indicator, its horizon and the aircraft's wings.
QIcon cockpitIcon()
{
    QPixmap picture(48, 48);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = sv::Appearance::shared().tintColor;
    painter.setPen(QPen(tint, 3.5));
    painter.drawEllipse(QRectF(4, 4, 40, 40));
    painter.setPen(QPen(tint, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(7, 27), QPointF(41, 27));
    painter.setPen(QPen(tint, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(
        QPolygonF({ QPointF(13, 21), QPointF(20, 21), QPointF(24, 25), QPointF(28, 21), QPointF(35, 21) }));
    return QIcon(picture);
}

const QStringList& labelledClasses()
{
    return aircraftClassNames();
}

} // namespace

void TARNARViewController::setPlaneDetailFactory(PlaneDetailFactory factory)
{
    planeDetailFactory() = std::move(factory);
}

TARNARViewController::TARNARViewController(QObject* parent)
    : TARNBaseViewController(parent)
    , m_feed(new sv::CameraFeed(this))
    , m_attitude(new sv::DeviceAttitude(this))
    , m_locationManager(std::make_unique<sv::DeviceLocationManager>())
    , m_logoClient(std::make_unique<sv::HTTPRequestOperationManager>())
{
    m_logoClient->setResponseSerializer(sv::ResponseSerializer::image());
    m_arUpdateTimer.setInterval(kRefreshIntervalMs);
    connect(&m_arUpdateTimer, &QTimer::timeout, this, &TARNARViewController::updateMarkers);
    m_rangeLabelTimer.setSingleShot(true);
    m_rangeLabelTimer.setInterval(kRangeLabelHoldMs);
    connect(&m_rangeLabelTimer, &QTimer::timeout, this, &TARNARViewController::hideRangeLabel);
    connect(m_attitude, &sv::DeviceAttitude::attitudeChanged, this, &TARNARViewController::setAttitude);
    connect(m_feed, &sv::CameraFeed::frameChanged, this, [this](const QImage& frame) {
        if (m_cameraView && !m_paused)
            m_cameraView->setFrame(frame);
    });
    m_locationManager->setDesiredAccuracy(0);
    m_locationManager->setDelegate(this);
}

TARNARViewController::~TARNARViewController()
{
    if (m_generatesOrientationNotifications)
        sv::DeviceOrientationMonitor::shared().endGeneratingDeviceOrientationNotifications();
    m_locationManager->setDelegate(nullptr);
    m_locationManager->stopUpdatingLocation();
}

TARNARMapView* TARNARViewController::mapView() const
{
    return m_mapView;
}
ARCameraView* TARNARViewController::cameraView() const
{
    return m_cameraView;
}
sv::Slider* TARNARViewController::rangeSlider() const
{
    return m_rangeSlider;
}
ARLabel* TARNARViewController::rangeLabel() const
{
    return m_rangeLabel;
}
TARNARButton* TARNARViewController::pauseButton() const
{
    return m_pauseButton;
}
TARNARButton* TARNARViewController::shareButton() const
{
    return m_shareButton;
}
TARNARButton* TARNARViewController::closeButton() const
{
    return m_closeButton;
}

unsigned TARNARViewController::supportedInterfaceOrientations() const
{
    return 1u << unsigned(sv::InterfaceOrientation::Portrait);
}

void TARNARViewController::loadView()
{
    auto* root = new QWidget;
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::black);
    root->setPalette(palette);
    setView(root);
}

void TARNARViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    // The buttons and the radar follow the way the device is held (the screen itself does not
    // turn) for as long as the screen lives.
    sv::DeviceOrientationMonitor::shared().beginGeneratingDeviceOrientationNotifications();
    m_generatesOrientationNotifications = true;
    QWidget* root = view();
    m_cameraView = new ARCameraView(root);
    m_cameraView->setHasCamera(m_feed->hasCamera());
    connect(m_cameraView, &ARCameraView::dragged, this, &TARNARViewController::dragged);
    // Labels are children of the picture: a press beside them turns the view, one on them opens
    // the aircraft.
    m_labelLayer = m_cameraView;

    m_closeButton = new TARNARButton(TARNARButton::Glyph::Close, root);
    m_closeButton->setAccessibleName(sv::localizedString("Close"));
    connect(m_closeButton, &QAbstractButton::clicked, this, &TARNARViewController::closePress);
    m_pauseButton = new TARNARButton(TARNARButton::Glyph::Pause, root);
    m_pauseButton->setAccessibleName(sv::localizedString("Pause"));
    connect(m_pauseButton, &QAbstractButton::clicked, this, &TARNARViewController::togglePause);
    m_shareButton = new TARNARButton(TARNARButton::Glyph::Share, root);
    m_shareButton->setAccessibleName(sv::localizedString("Share"));
    connect(m_shareButton, &QAbstractButton::clicked, this, &TARNARViewController::sharePress);

    m_rangeSlider = new sv::Slider(root);
    m_rangeSlider->setMinimumValue(kMinimumRange);
    m_rangeSlider->setMaximumValue(kMaximumRange);
    // The user's moves only: showing the stored range on appearing changes nothing.
    m_rangeSlider->addTarget(this, sv::ControlEvent::ValueChanged,
        [this](sv::Control* sender) { rangeSliderChanged(static_cast<sv::Slider*>(sender)->value()); });

    m_rangeLabel = new ARLabel(root);
    m_rangeLabel->hide();

    m_mapView = new TARNARMapView(root);
    m_mapView->setGeometry(5, 5, 150, 150);
    m_mapView->setRange(TARNSettingsManager::sharedInstance().arRange());

    sv::AnalyticsLog::shared().logEvent(QStringLiteral("select_content"),
        { { QStringLiteral("content_type"), QStringLiteral("ar_screen") },
            { QStringLiteral("item_id"), QStringLiteral("ar") } });
    viewDidLayoutSubviews();
}

void TARNARViewController::viewDidLayoutSubviews()
{
    TARNBaseViewController::viewDidLayoutSubviews();
    if (!m_cameraView)
        return;
    const int w = view()->width(), h = view()->height();
    m_cameraView->setGeometry(0, 0, w, h);
    m_closeButton->setGeometry(w - 55, 5, 50, 50);
    m_shareButton->setGeometry(w - 55, h - 55, 50, 50);
    m_pauseButton->setGeometry(int(std::lround(w * 0.5 - 27.5)), h - 55, 50, 50);
    m_rangeSlider->setGeometry(10, h - 45, std::max(0, m_pauseButton->x() - 30), 30);
    m_rangeLabel->move(view()->rect().center() - m_rangeLabel->rect().center());
    for (QWidget* child : { static_cast<QWidget*>(m_mapView), static_cast<QWidget*>(m_closeButton),
             static_cast<QWidget*>(m_pauseButton), static_cast<QWidget*>(m_shareButton),
             static_cast<QWidget*>(m_rangeSlider), static_cast<QWidget*>(m_rangeLabel) })
        child->raise();
    layoutLabels();
    updateARLabels();
}

void TARNARViewController::viewWillAppear(bool animated)
{
    TARNBaseViewController::viewWillAppear(animated);
    m_rangeSlider->setValue(TARNSettingsManager::sharedInstance().arRange());
    m_rangeLabel->move(view()->rect().center() - m_rangeLabel->rect().center());
    if (!m_arUpdateTimer.isActive())
        m_arUpdateTimer.start();
    // Registered on every appearance and ended on every disappearance, so the labels follow
    // the live data again once a covering screen has gone.
    QPointer<TARNARViewController> weakSelf(this);
    observeWhileVisible(
        QString::fromLatin1(TARNPlaneDataManager::kLiveDataUpdatedNotification), [weakSelf](const sv::Notification&) {
            if (weakSelf)
                weakSelf->updateARObjects();
        });
    m_observingLiveData = true;
    m_feed->start();
    m_attitude->start();
    m_locationManager->startUpdatingLocation();
}

void TARNARViewController::viewWillDisappear(bool animated)
{
    TARNBaseViewController::viewWillDisappear(animated);
    m_feed->releaseStillOutput();
    m_arUpdateTimer.stop();
    m_rangeLabelTimer.stop();
    m_feed->stop();
    m_attitude->stop();
    m_locationManager->stopUpdatingLocation();
    m_observingLiveData = false;
}

void TARNARViewController::closePress()
{
    m_arUpdateTimer.stop();
    dismissViewController(true);
}

void TARNARViewController::locationManagerDidUpdateLocations(
    sv::DeviceLocationManager&, const QList<QGeoPositionInfo>& locations)
{
    if (locations.isEmpty())
        return;
    const QGeoCoordinate c = locations.last().coordinate();
    if (!c.isValid())
        return;
    setUserLocation(sv::Coordinate2D { c.latitude(), c.longitude() }, std::isnan(c.altitude()) ? 0.0 : c.altitude());
}

void TARNARViewController::setUserLocation(std::optional<sv::Coordinate2D> location, double altitude)
{
    if (location) {
        m_userLocationStored = location;
        m_userAltitude = altitude;
        if (!m_hasARPoiObjects && !m_createdInitialObjects) {
            createARPoiObjects();
            m_hasARPoiObjects = m_createdInitialObjects = true;
        }
    }
    if (m_mapView)
        m_mapView->setLocation(location);
    layoutLabels();
    updateARLabels();
}

void TARNARViewController::setAttitude(double heading, double pitch)
{
    heading = std::fmod(heading, 360.0);
    m_heading = heading < 0 ? heading + 360.0 : heading;
    m_pitch = std::clamp(pitch, -89.0, 89.0);
    if (m_paused)
        return;
    if (m_mapView)
        m_mapView->setHeading(m_heading);
    layoutLabels();
    updateARLabels();
}

void TARNARViewController::dragged(QPointF from, QPointF to)
{
    // Only a desktop without sensors is turned by hand. The view turns by the angle between the
    // two pointer positions as the camera sees them, so what was under the pointer stays there.
    if (m_attitude->isAvailable() || m_paused || !m_cameraView || m_cameraView->width() <= 0)
        return;
    const double focal = m_cameraView->width() / 2.0 / std::tan(kFieldOfView / 2 * std::numbers::pi / 180);
    const QPointF centre = QRectF(m_cameraView->rect()).center();
    const auto across = [&](double x) { return std::atan((x - centre.x()) / focal) * 180 / std::numbers::pi; };
    const auto up = [&](double y) { return std::atan((centre.y() - y) / focal) * 180 / std::numbers::pi; };
    setAttitude(m_heading - (across(to.x()) - across(from.x())), m_pitch - (up(to.y()) - up(from.y())));
}

ARViewpoint TARNARViewController::viewpoint() const
{
    ARViewpoint v;
    v.location = m_userLocationStored.value_or(sv::Coordinate2D {});
    v.altitude = m_userAltitude;
    v.heading = m_heading;
    v.pitch = m_pitch;
    v.horizontalFieldOfView = kFieldOfView;
    v.viewport = m_cameraView ? QSizeF(m_cameraView->size()) : QSizeF();
    return v;
}

QList<TARNARLabel*> TARNARViewController::labels() const
{
    QList<TARNARLabel*> result;
    for (const QPointer<TARNARLabel>& label : m_labels)
        if (label)
            result.append(label);
    return result;
}

void TARNARViewController::nearbyPlanes(
    const std::function<void(const std::vector<std::shared_ptr<TARNPlane>>&)>& completion)
{
    TARNQuadTreeManager& markers = TARNQuadTreeManager::sharedInstance();
    const std::vector<TARNAnnotationPtr> annotations = markers.fetchObjectsWithClasses(labelledClasses(), true);
    const double range = TARNSettingsManager::sharedInstance().arRange();
    const std::optional<sv::Coordinate2D> user = m_userLocationStored;
    // The marker queue is held for the selection and the completion, so no batch moves the
    // aircraft while their labels are made or dropped.
    markers.performWithMarkers([&] {
        std::vector<std::shared_ptr<TARNPlane>> planes;
        std::vector<sv::Coordinate2D> coordinates;
        const TARNLiveTrafficContext& live = TARNPlaneDataManager::sharedInstance().context();
        if (user) {
            for (const TARNAnnotationPtr& annotation : annotations) {
                if (auto plane = std::dynamic_pointer_cast<TARNPlane>(annotation)) {
                    // The place the label stands is the place measured against the range.
                    coordinates.push_back(plane->estimatedCoordinateWithClamping(true, live));
                    planes.push_back(std::move(plane));
                }
            }
        }
        std::vector<std::shared_ptr<TARNPlane>> kept;
        if (user)
            for (const int index : ARProjection::withinRangeByDistance(*user, coordinates, range))
                kept.push_back(planes[size_t(index)]);
        completion(kept);
    });
}

void TARNARViewController::addLabel(const std::shared_ptr<TARNPlane>& plane)
{
    auto* label = new TARNARLabel(plane, m_labelLayer);
    connect(label, &TARNARLabel::tapped, this, &TARNARViewController::labelTapped);
    label->setupContent(m_logoClient.get());
    label->updateContent(m_userLocationStored.value_or(sv::Coordinate2D {}));
    label->show();
    m_labels.append(label);
}

void TARNARViewController::createARPoiObjects()
{
    for (const QPointer<TARNARLabel>& label : std::as_const(m_labels))
        delete label.data();
    m_labels.clear();
    QPointer<TARNARViewController> weakSelf(this);
    nearbyPlanes([weakSelf](const std::vector<std::shared_ptr<TARNPlane>>& planes) {
        if (!weakSelf)
            return;
        for (const auto& plane : planes)
            weakSelf->addLabel(plane);
        weakSelf->updateRadarPins(planes);
        weakSelf->m_hasARPoiObjects = true;
    });
    layoutLabels();
}

void TARNARViewController::updateARObjects()
{
    QPointer<TARNARViewController> weakSelf(this);
    nearbyPlanes([weakSelf](const std::vector<std::shared_ptr<TARNPlane>>& planes) {
        if (!weakSelf)
            return;
        TARNARViewController& self = *weakSelf;
        QList<QPointer<TARNARLabel>> kept;
        for (const QPointer<TARNARLabel>& label : std::as_const(self.m_labels)) {
            if (!label)
                continue;
            if (std::find(planes.begin(), planes.end(), label->plane()) == planes.end())
                delete label.data();
            else
                kept.append(label);
        }
        self.m_labels = kept;
        for (const auto& plane : planes) {
            const bool shown = std::any_of(
                kept.begin(), kept.end(), [&](const QPointer<TARNARLabel>& label) { return label->plane() == plane; });
            if (!shown)
                self.addLabel(plane);
        }
        // The labels in the order of the nearby list: nearest first.
        std::stable_sort(self.m_labels.begin(), self.m_labels.end(),
            [](const QPointer<TARNARLabel>& a, const QPointer<TARNARLabel>& b) {
                return a->distance() < b->distance();
            });
        self.updateRadarPins(planes);
    });
    layoutLabels();
    if (!m_paused)
        updateARLabels();
}

void TARNARViewController::updateRadarPins(const std::vector<std::shared_ptr<TARNPlane>>& planes)
{
    if (!m_mapView)
        return;
    QList<TARNARMapPin> pins;
    const TARNLiveTrafficContext& live = TARNPlaneDataManager::sharedInstance().context();
    for (const auto& plane : planes)
        pins.append({ plane->adshex(), plane->estimatedCoordinateWithClamping(true, live), false });
    m_mapView->setRange(TARNSettingsManager::sharedInstance().arRange());
    m_mapView->updateAnnotations(pins);
}

void TARNARViewController::layoutLabels()
{
    if (!m_cameraView || !m_userLocationStored)
        return;
    const ARViewpoint v = viewpoint();
    // Farthest first, so that nearer labels lie over farther ones.
    for (auto it = m_labels.crbegin(); it != m_labels.crend(); ++it) {
        TARNARLabel* label = *it;
        if (!label)
            continue;
        const ARSighting s = ARProjection::sighting(v.location, v.altitude, label->location(), label->altitude());
        const std::optional<QPointF> point = ARProjection::screenPoint(v, s);
        // Behind the viewer, or so far aside that not even a corner of it would show.
        const QRectF reach
            = QRectF(m_cameraView->rect()).adjusted(-label->width(), -label->height(), label->width(), label->height());
        if (!point || !reach.contains(*point)) {
            label->hide();
            continue;
        }
        label->placeAt(*point);
        label->show();
        label->raise();
    }
    for (const QPointer<TARNARLabel>& label : std::as_const(m_labels))
        if (label && label->isHighlighted())
            label->raise();
}

void TARNARViewController::updateARLabels()
{
    if (m_paused || !m_cameraView)
        return;
    std::vector<QRectF> frames;
    QList<TARNARLabel*> shown;
    for (const QPointer<TARNARLabel>& label : std::as_const(m_labels)) {
        if (!label || label->isHidden())
            continue;
        shown.append(label);
        frames.push_back(QRectF(label->geometry()));
    }
    const int best = ARProjection::nearestFrameIndex(frames, QRectF(m_cameraView->rect()).center());
    for (const QPointer<TARNARLabel>& label : std::as_const(m_labels))
        if (label && (best < 0 || label != shown[best]))
            label->setHighlighted(false);
    if (best < 0) {
        if (m_mapView)
            m_mapView->highlightAnnotationWithADSHEX({});
        return;
    }
    TARNARLabel* label = shown[best];
    // Taller when highlighted, it stays centred where the projection put it.
    label->setHighlighted(true);
    label->raise();
    if (m_mapView) {
        const bool wholeOnScreen = m_cameraView->rect().contains(label->geometry());
        m_mapView->highlightAnnotationWithADSHEX(wholeOnScreen ? label->plane()->adshex() : QString());
    }
}

void TARNARViewController::updateMarkers()
{
    if (m_paused || !m_userLocationStored)
        return;
    const sv::Coordinate2D user = *m_userLocationStored;
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] {
        for (const QPointer<TARNARLabel>& label : std::as_const(m_labels))
            if (label)
                label->updateContent(user);
    });
    layoutLabels();
    updateARLabels();
}

QString TARNARViewController::rangeText(float metres)
{
    if (TARNSettingsManager::sharedInstance().distanceUnit() == DistanceUnit::miles)
        return sv::localizedString("AR range set to %0.0fmi")
            .replace(QStringLiteral("%0.0f"), QString::number(double(metres / 1609.34f), 'f', 0));
    return sv::localizedString("AR range set to %0.0fkm")
        .replace(QStringLiteral("%0.0f"), QString::number(double(metres / 1000.0f), 'f', 0));
}

void TARNARViewController::rangeSliderChanged(float value)
{
    m_rangeLabelTimer.stop();
    TARNSettingsManager::sharedInstance().setValueForSetting(QVariant(value), QStringLiteral("kARRangeNew"));
    m_rangeLabel->setText(rangeText(value));
    updateARObjects();
    if (m_mapView)
        m_mapView->setRange(value);
    m_rangeLabel->setGraphicsEffect(nullptr);
    m_rangeLabel->move(view()->rect().center() - m_rangeLabel->rect().center());
    m_rangeLabel->updateContent();
    m_rangeLabel->move(view()->rect().center() - m_rangeLabel->rect().center());
    m_rangeLabel->show();
    m_rangeLabel->raise();
    m_rangeLabelTimer.start();
}

void TARNARViewController::hideRangeLabel()
{
    if (!m_rangeLabel)
        return;
    auto* effect = new QGraphicsOpacityEffect(m_rangeLabel);
    m_rangeLabel->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(500);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QPointer<ARLabel> label(m_rangeLabel);
    connect(fade, &QPropertyAnimation::finished, this, [label] {
        if (label) {
            label->hide();
            label->setGraphicsEffect(nullptr);
        }
    });
    fade->start();
}

void TARNARViewController::togglePause()
{
    m_cameraView->setFrozenImage({});
    if (!m_paused) {
        // The picture on screen stays until the still arrives, since frames stop while paused.
        m_cameraView->setFrozenImage(m_cameraView->frame());
        QPointer<TARNARViewController> weakSelf(this);
        m_feed->captureStill([weakSelf](const QImage& still) {
            if (weakSelf && weakSelf->m_paused && weakSelf->m_cameraView)
                weakSelf->m_cameraView->setFrozenImage(still);
        });
    }
    m_paused = !m_paused;
    m_pauseButton->setGlyph(m_paused ? TARNARButton::Glyph::Resume : TARNARButton::Glyph::Pause);
    m_pauseButton->setAccessibleName(m_paused ? sv::localizedString("Resume") : sv::localizedString("Pause"));
    if (!m_paused) {
        m_cameraView->setFrozenImage({});
        updateARObjects();
        updateARLabels();
    }
}

void TARNARViewController::sharePress()
{
    if (m_paused) {
        share(view()->grab().toImage());
        return;
    }
    QPointer<TARNARViewController> weakSelf(this);
    // The still is handed over on the main thread.
    m_feed->captureStill([weakSelf](const QImage& still) {
        if (weakSelf)
            weakSelf->share(still);
    });
    if (!m_feed->hasCamera() && m_feed->latestImage().isNull()) {
        // With no camera the sky under the labels is the picture.
        share(m_cameraView->grab().toImage());
    }
}

QImage TARNARViewController::shareLogo()
{
    QImage logo(QSize(220, 44), QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::white);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(29, 103, 240));
    painter.drawEllipse(QRectF(8, 6, 32, 32));
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(16, 26), QPointF(32, 18));
    painter.drawLine(QPointF(22, 16), QPointF(27, 25));
    QFont font;
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(29, 103, 240));
    painter.drawText(QRectF(48, 0, 170, 44), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Skyvane"));
    return logo;
}

QImage TARNARViewController::composeSharePicture(const QImage& picture)
{
    const QImage logo = shareLogo();
    const int w = m_cameraView->width(), h = m_cameraView->height();
    QImage composed(QSize(w, h + logo.height()), QImage::Format_RGB32);
    composed.fill(Qt::black);
    QPainter painter(&composed);
    const QSizeF scaled = QSizeF(picture.size()).scaled(QSizeF(w, h), Qt::KeepAspectRatioByExpanding);
    painter.setClipRect(0, 0, w, h);
    painter.drawImage(QRectF(QPointF((w - scaled.width()) / 2, (h - scaled.height()) / 2), scaled), picture);
    // What the screen shows over the picture: labels, radar, controls; the picture itself is
    // drawn above, so the camera view's own painting stays out.
    const QImage frozen = m_cameraView->frozenImage();
    for (QWidget* child : view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible())
            continue;
        if (child == m_cameraView) {
            for (QWidget* label : m_cameraView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (label->isVisible())
                    label->render(&painter, label->pos(), QRegion(), QWidget::DrawChildren);
            continue;
        }
        child->render(&painter, child->pos(), QRegion(), QWidget::DrawChildren);
    }
    painter.setClipping(false);
    painter.fillRect(QRect(0, h, w, logo.height()), Qt::white);
    painter.drawImage(QPoint(0, h), logo);
    return composed;
}

void TARNARViewController::share(const QImage& picture)
{
    if (picture.isNull() || !m_cameraView)
        return;
    const QImage composed = composeSharePicture(picture);
    std::vector<sv::ActivityItem> items;
    items.emplace_back(QString::fromLatin1(kShareText));
    items.emplace_back(composed);
    items.emplace_back(QUrl(sv::ServiceConfiguration::shared().websiteURL()));
    auto* sheet = new sv::ActivityViewController(std::move(items));
    sheet->setExcludedActivityTypes({ sv::ActivityType::PostToWeibo, sv::ActivityType::AssignToContact,
        sv::ActivityType::Print, sv::ActivityType::CopyToPasteboard });
    if (sv::PopoverPresentationController* popover = sheet->popoverPresentationController())
        popover->setSourceView(m_shareButton);
    presentViewController(sheet, true);
}

void TARNARViewController::labelTapped(TARNARLabel* label)
{
    if (!label || !label->plane() || !planeDetailFactory())
        return;
    sv::ViewController* detail = planeDetailFactory()(label->plane());
    if (!detail)
        return;
    auto* navigation = new DetailNavigationController(detail);
    navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
    // The detail fills its bar as it loads; the cockpit button joins what it put on the right.
    detail->loadViewIfNeeded();
    // From an aircraft seen in the sky to the ground as seen from it.
    const std::shared_ptr<TARNPlane> plane = label->plane();
    QPointer<DetailNavigationController> weakNavigation(navigation);
    // An instrument's face rather than words, so the detail's title keeps its room.
    auto* cockpit = new sv::BarButtonItem(
        cockpitIcon(),
        [weakNavigation, plane] {
            if (weakNavigation)
                weakNavigation->pushViewController(new TARNCockpitViewController(plane), true);
        },
        detail);
    cockpit->setObjectName(QStringLiteral("cockpitViewButton"));
    cockpit->widget()->setToolTip(sv::localizedString("Cockpit View"));
    cockpit->widget()->setAccessibleName(sv::localizedString("Cockpit View"));
    QList<sv::BarButtonItem*> right = detail->navigationItem()->rightBarButtonItems();
    right.append(cockpit);
    detail->navigationItem()->setRightBarButtonItems(right);
    presentViewController(navigation, true);
}
