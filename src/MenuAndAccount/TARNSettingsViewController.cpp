#include <MenuAndAccount/TARNSettingsViewController.h>

#include <MenuAndAccount/TARNAuthManager.h>
#include <MenuAndAccount/TARNLegalViewController.h>

#include <Application/TARNSettingsManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <MapRenderer/TARNGLMapViewProtocols.h>
#include <Platform/Device/DeviceAuthorization.h>
#include <Platform/Map/BaseMapConfiguration.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/SegmentedControl.h>
#include <Platform/UI/Switch.h>
#include <Platform/UI/TapGestureRecognizer.h>
#include <TARNUI/TARNSettingsCells.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QLabel>
#include <QVBoxLayout>

namespace {

using Row = TARNSettingsViewController::Row;
using Kind = TARNSettingsViewController::CellKind;

const QString kSegmentedIdentifier = QStringLiteral("TARNSettingsSegmentedCell");
const QString kSwitchIdentifier = QStringLiteral("TARNSettingsSwitchCell");
const QString kUnitIdentifier = QStringLiteral("SettingsCell");
const QString kDisclosureIdentifier = QStringLiteral("SettingsCellSTD");

// The name under which the second provider's maps are offered.
constexpr const char* kVectorProviderName = "Vector";

constexpr std::array<std::array<Row, 5>, 7> kRows { {
    { { { Kind::Segmented, "Map Provider", "", "kMapProvider", 87, true },
        { Kind::Segmented, "Map Style", "", "kMapType", 87, true },
        { Kind::Switch, "Screen Sleep", "Allows the screen to turn off", "kScreenSleep", 60, true } } },
    { { { Kind::Segmented, "Aircraft Labels", "", "kShowPlaneLabels", 87, true },
        { Kind::Segmented, "Label Data", "", "kPlaneLabelContent", 87, true } } },
    { { { Kind::Switch, "Animate Planes", "Planes animate between updates", "kMovePlanes", 60, true },
        { Kind::Switch, "Show Flight Paths", "Adds path behind aircraft", "kShowFlightPaths", 60, true },
        { Kind::Switch, "Show Airports", "Adds airport markers to map", "kShowAirports", 60, true } } },
    { { { Kind::Unit, "Speed", "", "kSpeedUnit", 44, true }, { Kind::Unit, "Altitude", "", "kAltitudeUnit", 44, true },
        { Kind::Unit, "Distances", "", "kDistanceUnit", 44, true },
        { Kind::Unit, "Airport Codes", "", "kICAOType", 44, true },
        { Kind::Segmented, "Airport Arrival/Departure Times", "", "kAirportTimezone", 87, true } } },
    { { { Kind::Disclosure, "Skyvane Account", "", "", 44, true }, { Kind::Disclosure, "Legal", "", "", 44, true } } },
    { { { Kind::Permission, "Location", "", "location", 60, true },
        { Kind::Permission, "Camera", "", "camera", 60, true } } },
    { { { Kind::Switch, "Bold Airport Codes", "To show bold airport codes", "kShowBoldAirportCodes", 44, false },
        { Kind::Switch, "Inject Santa", "Everyone needs a little 🎅🏻 in their lives", "kInjectSanta", 44, false },
        { Kind::Switch, "Highlight Markers", "Highlights markers that don't have a match", "kHighlightMarkerMatch", 44,
            false } } },
} };

QString text(const char* value, bool localized)
{
    return localized ? sv::localizedString(value) : QString::fromUtf8(value);
}

QStringList localized(std::initializer_list<const char*> titles)
{
    QStringList list;
    for (const char* title : titles)
        list.append(sv::localizedString(title));
    return list;
}

sv::ProtectedResource permissionResource(int index)
{
    return QLatin1String(TARNSettingsViewController::row(TARNSettingsViewController::kPermissionsSection, index).key)
            == QLatin1String("camera")
        ? sv::ProtectedResource::Camera
        : sv::ProtectedResource::Location;
}

// The first provider draws the base map the README describes: the one shipped with the
// application, or the tile server configured in its place.
QString baseMapProviderName()
{
    return sv::BaseMapConfiguration::shared().tileUrlTemplate(sv::MapType::Standard).isEmpty()
        ? sv::localizedString("Offline Map")
        : sv::localizedString("Tile Server");
}

bool validRow(int section, int index)
{
    return section >= 0 && section < int(kRows.size()) && index >= 0
        && index < TARNSettingsViewController::kRowsPerSection[std::size_t(section)];
}

} // namespace

TARNSettingsViewController::TARNSettingsViewController(QObject* parent)
    : TARNBaseViewController(parent)
{
    setObjectName(QStringLiteral("TARNSettingsViewController"));
    setTitle(sv::localizedString("Settings"));
}

TARNSettingsViewController::~TARNSettingsViewController() = default;

const Row& TARNSettingsViewController::row(int section, int index)
{
    Q_ASSERT(validRow(section, index));
    return kRows[std::size_t(section)][std::size_t(index)];
}

QString TARNSettingsViewController::sectionTitle(int section)
{
    switch (section) {
    case 0:
        return sv::localizedString("General Settings");
    case 1:
        return sv::localizedString("Label Settings");
    case 2:
        return sv::localizedString("Marker Settings");
    case 3:
        return sv::localizedString("Unit Settings");
    case 4:
        return sv::localizedString("Other Settings");
    case kPermissionsSection:
        return sv::localizedString("Permissions");
    case kDeveloperSection:
        return QStringLiteral("Developer Settings");
    default:
        return {};
    }
}

QStringList TARNSettingsViewController::segmentTitles(int section, int index, const TARNSettingsManager& settings)
{
    const QString key = QString::fromLatin1(row(section, index).key);
    if (key == QLatin1String("kMapProvider"))
        return { baseMapProviderName(), sv::localizedString(kVectorProviderName) };
    if (key == QLatin1String("kMapType")) {
        QStringList styles = localized({ "Standard", "Satellite", "Hybrid" });
        if (settings.mapProvider() != MapProvider::platform)
            styles.append(sv::localizedString("Terrain"));
        return styles;
    }
    if (key == QLatin1String("kShowPlaneLabels"))
        return localized({ "Off", "On" });
    if (key == QLatin1String("kPlaneLabelContent"))
        return localized({ "Reg", "Flight No", "Callsign", "Logo" });
    if (key == QLatin1String("kSpeedUnit"))
        return localized({ "Kts", "MPH", "KM/H" });
    if (key == QLatin1String("kAltitudeUnit"))
        return localized({ "Feet", "Meters" });
    if (key == QLatin1String("kDistanceUnit"))
        return localized({ "Miles", "Kilometers" });
    if (key == QLatin1String("kICAOType"))
        return localized({ "ICAO", "IATA" });
    if (key == QLatin1String("kAirportTimezone"))
        return localized({ "Use airport timezone", "Use my timezone" });
    return {};
}

qint64 TARNSettingsViewController::storedValue(int section, int index, const TARNSettingsManager& settings)
{
    const QString key = QString::fromLatin1(row(section, index).key);
    static const QHash<QString, std::function<qint64(const TARNSettingsManager&)>> readers {
        { QStringLiteral("kMapProvider"), [](const TARNSettingsManager& s) { return settingNumber(s.mapProvider()); } },
        { QStringLiteral("kMapType"), [](const TARNSettingsManager& s) { return settingNumber(s.mapType()); } },
        { QStringLiteral("kScreenSleep"), [](const TARNSettingsManager& s) { return qint64(s.screenSleep()); } },
        { QStringLiteral("kShowPlaneLabels"),
            [](const TARNSettingsManager& s) { return qint64(s.showPlaneLabels()); } },
        { QStringLiteral("kPlaneLabelContent"),
            [](const TARNSettingsManager& s) { return settingNumber(s.planeLabelContent()); } },
        { QStringLiteral("kMovePlanes"), [](const TARNSettingsManager& s) { return qint64(s.movePlanes()); } },
        { QStringLiteral("kShowFlightPaths"),
            [](const TARNSettingsManager& s) { return qint64(s.showFlightPaths()); } },
        { QStringLiteral("kShowAirports"), [](const TARNSettingsManager& s) { return qint64(s.showAirports()); } },
        { QStringLiteral("kSpeedUnit"), [](const TARNSettingsManager& s) { return settingNumber(s.speedUnit()); } },
        { QStringLiteral("kAltitudeUnit"),
            [](const TARNSettingsManager& s) { return settingNumber(s.altitudeUnit()); } },
        { QStringLiteral("kDistanceUnit"),
            [](const TARNSettingsManager& s) { return settingNumber(s.distanceUnit()); } },
        { QStringLiteral("kICAOType"), [](const TARNSettingsManager& s) { return settingNumber(s.icaoType()); } },
        { QStringLiteral("kAirportTimezone"),
            [](const TARNSettingsManager& s) { return settingNumber(s.airportTimezone()); } },
        { QStringLiteral("kShowBoldAirportCodes"),
            [](const TARNSettingsManager& s) { return qint64(s.showBoldAirportCodes()); } },
        { QStringLiteral("kInjectSanta"), [](const TARNSettingsManager& s) { return qint64(s.injectSanta()); } },
        { QStringLiteral("kHighlightMarkerMatch"),
            [](const TARNSettingsManager& s) { return qint64(s.highlightMarkerMatch()); } },
    };
    const auto reader = readers.value(key);
    return reader ? reader(settings) : 0;
}

QString TARNSettingsViewController::permissionDescription(int index)
{
    const sv::ProtectedResource resource = permissionResource(index);
    switch (sv::DeviceAuthorization::status(resource)) {
    case sv::AuthorizationStatus::Restricted:
        return resource == sv::ProtectedResource::Camera ? sv::localizedString("No camera on this computer")
                                                         : sv::localizedString("No position source on this computer");
    case sv::AuthorizationStatus::Denied:
        return sv::localizedString("Not allowed");
    case sv::AuthorizationStatus::NotDetermined:
        return sv::localizedString("Asked on first use");
    case sv::AuthorizationStatus::Authorized:
    case sv::AuthorizationStatus::AuthorizedWhenInUse:
        break;
    }
    return sv::localizedString("Allowed");
}

void TARNSettingsViewController::loadView()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new sv::TableView(sv::TableView::Style::Grouped, page);
    m_tableView->setObjectName(QStringLiteral("settingsTable"));
    layout->addWidget(m_tableView);
    setView(page);
}

void TARNSettingsViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    m_tableView->registerClassForCellReuseIdentifier<sv::TableViewCell>(kUnitIdentifier);
    m_tableView->registerClassForCellReuseIdentifier(
        [](const QString& id) -> sv::TableViewCell* {
            auto* cell = new sv::TableViewCell(sv::TableViewCell::CellStyle::Default, id);
            cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
            return cell;
        },
        kDisclosureIdentifier);
    m_tableView->registerClassForCellReuseIdentifier<TARNSettingsSwitchCell>(kSwitchIdentifier);
    m_tableView->registerClassForCellReuseIdentifier<TARNSettingsSegmentedCell>(kSegmentedIdentifier);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    installDeveloperTapRecognizer();
    // An answer given elsewhere (the question of a first use) shows here at once.
    QPointer<TARNSettingsViewController> weakSelf(this);
    m_authorizationNotifier = sv::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromLatin1(sv::DeviceAuthorization::kDidChangeNotification), nullptr, nullptr,
        [weakSelf](const sv::Notification&) {
            if (weakSelf)
                weakSelf->reloadPermissionsLater();
        });
}

void TARNSettingsViewController::viewDidAppear(bool animated)
{
    TARNBaseViewController::viewDidAppear(animated);
    if (!std::exchange(m_showsPermissionsFirst, false))
        return;
    m_tableView->scrollToRowAtIndexPath(sv::IndexPath(kPermissionsSection, kRowsPerSection[kPermissionsSection] - 1),
        sv::TableView::ScrollPosition::Bottom, false);
}

void TARNSettingsViewController::reloadPermissionsLater()
{
    // On the next turn of the event loop: the reload may hand the switch that is telling us
    // this to another row.
    QPointer<sv::TableView> table(m_tableView);
    QMetaObject::invokeMethod(
        this,
        [table] {
            if (table)
                table->reloadSections({ kPermissionsSection }, sv::TableView::RowAnimation::None);
        },
        Qt::QueuedConnection);
}

void TARNSettingsViewController::installDeveloperTapRecognizer()
{
    sv::NavigationController* navigation = navigationController();
    if (m_tapRecognizerInstalled || !navigation)
        return;
    m_tapRecognizerInstalled = true;
    auto* recognizer = new sv::TapGestureRecognizer([this](sv::GestureRecognizer&) { respondToTapGesture(); }, this);
    recognizer->setNumberOfTapsRequired(kTapsToRevealDeveloperSettings);
    sv::addGestureRecognizer(navigation->navigationBar(), recognizer);
}

void TARNSettingsViewController::respondToTapGesture()
{
    m_hiddenSettingsActive = true;
    m_tableView->reloadData();
}

int TARNSettingsViewController::numberOfSectionsInTableView(sv::TableView&)
{
    return m_hiddenSettingsActive ? kDeveloperSection + 1 : kDeveloperSection;
}

int TARNSettingsViewController::tableViewNumberOfRowsInSection(sv::TableView&, int section)
{
    return section >= 0 && section < int(kRowsPerSection.size()) ? kRowsPerSection[std::size_t(section)] : 0;
}

QString TARNSettingsViewController::tableViewTitleForHeaderInSection(sv::TableView&, int section)
{
    return sectionTitle(section);
}

double TARNSettingsViewController::tableViewHeightForHeaderInSection(sv::TableView&, int)
{
    return kHeaderHeight;
}

double TARNSettingsViewController::tableViewHeightForRowAtIndexPath(sv::TableView&, const sv::IndexPath& indexPath)
{
    return validRow(indexPath.section, indexPath.row()) ? row(indexPath.section, indexPath.row()).height : 44;
}

sv::TableViewCell* TARNSettingsViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& table, const sv::IndexPath& indexPath)
{
    const int section = indexPath.section;
    const int index = indexPath.row();
    const Row& described = row(section, index);
    const TARNSettingsManager& settings = TARNSettingsManager::sharedInstance();
    const QString title = text(described.title, described.localized);
    switch (described.cell) {
    case CellKind::Switch: {
        auto* cell = static_cast<TARNSettingsSwitchCell*>(
            table.dequeueReusableCellWithIdentifierForIndexPath(kSwitchIdentifier, indexPath));
        cell->setSelectionStyle(sv::TableViewCell::SelectionStyle::None);
        cell->cellSwitch()->setEnabled(true);
        cell->cellSwitch()->setOn(storedValue(section, index, settings) != 0);
        cell->cellSwitch()->addTarget(
            this, sv::ControlEvent::ValueChanged, [this, section, index](sv::Control* sender) {
                switchSettingChanged(section, index, static_cast<sv::Switch*>(sender));
            });
        cell->titleLabel()->setText(title);
        cell->descriptionLabel()->setText(text(described.description, described.localized));
        return cell;
    }
    case CellKind::Segmented: {
        auto* cell = static_cast<TARNSettingsSegmentedCell*>(
            table.dequeueReusableCellWithIdentifierForIndexPath(kSegmentedIdentifier, indexPath));
        cell->setSelectionStyle(sv::TableViewCell::SelectionStyle::None);
        cell->titleLabel()->setText(title);
        cell->setSegmentedControlWithItemsAndSelected(
            segmentTitles(section, index, settings), int(storedValue(section, index, settings)));
        cell->cellSegmentedControl()->addTarget(
            this, sv::ControlEvent::ValueChanged, [this, section, index](sv::Control* sender) {
                segmentedSettingChanged(section, index, static_cast<sv::SegmentedControl*>(sender));
            });
        return cell;
    }
    case CellKind::Unit: {
        sv::TableViewCell* cell = table.dequeueReusableCellWithIdentifierForIndexPath(kUnitIdentifier, indexPath);
        cell->setSelectionStyle(sv::TableViewCell::SelectionStyle::None);
        auto* control = new sv::SegmentedControl(segmentTitles(section, index, settings));
        control->setSelectedSegmentIndex(int(storedValue(section, index, settings)));
        control->resize(control->sizeHint());
        control->addTarget(this, sv::ControlEvent::ValueChanged, [this, section, index](sv::Control* sender) {
            segmentedSettingChanged(section, index, static_cast<sv::SegmentedControl*>(sender));
        });
        cell->textLabel()->setText(title);
        cell->setAccessoryView(control);
        return cell;
    }
    case CellKind::Permission: {
        auto* cell = static_cast<TARNSettingsSwitchCell*>(
            table.dequeueReusableCellWithIdentifierForIndexPath(kSwitchIdentifier, indexPath));
        cell->setSelectionStyle(sv::TableViewCell::SelectionStyle::None);
        const sv::AuthorizationStatus status = sv::DeviceAuthorization::status(permissionResource(index));
        cell->cellSwitch()->setOn(sv::isAuthorized(status));
        // What the machine does not have cannot be allowed.
        cell->cellSwitch()->setEnabled(status != sv::AuthorizationStatus::Restricted);
        cell->cellSwitch()->addTarget(this, sv::ControlEvent::ValueChanged,
            [this, index](sv::Control* sender) { permissionSettingChanged(index, static_cast<sv::Switch*>(sender)); });
        cell->titleLabel()->setText(title);
        cell->descriptionLabel()->setText(permissionDescription(index));
        return cell;
    }
    case CellKind::Disclosure: {
        sv::TableViewCell* cell = table.dequeueReusableCellWithIdentifierForIndexPath(kDisclosureIdentifier, indexPath);
        cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
        cell->setSelectionStyle(sv::TableViewCell::SelectionStyle::Default);
        cell->textLabel()->setText(title);
        return cell;
    }
    }
    return nullptr;
}

void TARNSettingsViewController::tableViewDidSelectRowAtIndexPath(sv::TableView& table, const sv::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section != kOtherSettingsSection)
        return;
    if (indexPath.row() == 0) {
        TARNAuthManager::sharedInstance().presentManagerInControllerCompletionFailure(this);
    } else if (indexPath.row() == 1) {
        auto* navigation = new sv::NavigationController(new TARNLegalViewController);
        navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
        presentViewController(navigation, true);
    }
}

void TARNSettingsViewController::segmentedSettingChanged(int section, int index, sv::SegmentedControl* control)
{
    const QString key = QString::fromLatin1(row(section, index).key);
    if (key == QLatin1String("kMapProvider")) {
        mapProviderSettingChanged(control);
        return;
    }
    TARNSettingsManager::sharedInstance().setValueForSetting(qint64(control->selectedSegmentIndex()), key);
}

void TARNSettingsViewController::switchSettingChanged(int section, int index, sv::Switch* control)
{
    TARNSettingsManager::sharedInstance().setValueForSetting(
        control->isOn(), QString::fromLatin1(row(section, index).key));
}

void TARNSettingsViewController::permissionSettingChanged(int index, sv::Switch* control)
{
    // Remembered as the answer to the first-use question; whoever uses the resource follows it.
    sv::DeviceAuthorization::setAnswer(permissionResource(index), control->isOn());
    reloadPermissionsLater();
}

QVariantMap TARNSettingsViewController::mapOptionsForProviderChange()
{
    auto* container = dynamic_cast<TARNMapContainerViewController*>(TARNGLMapViewHost::shared());
    TARNMapViewController* map = container ? container->mapVC() : nullptr;
    QVariantMap options
        = TARNMapViewController::mapOptionsForRegion(map ? map->visibleMapRegion() : sv::CoordinateRegion {});
    if (map && map->glMapView()) {
        if (const TARNAnnotationPtr selected = map->glMapView()->selectedAnnotation())
            options.insert(kSelectedMarker, selected->uniqueID());
    }
    return options;
}

void TARNSettingsViewController::mapProviderSettingChanged(sv::SegmentedControl* control)
{
    const qint64 segment = control->selectedSegmentIndex();
    TARNSettingsManager::sharedInstance().setValueForSetting(segment, QStringLiteral("kMapProvider"));
    const MapProvider provider = settingCode<MapProvider>(segment);
    // "Map Style" gains or loses "Terrain" at once: on the next turn of the event loop, since
    // the reload hands the control that is telling us this to another row.
    QPointer<sv::TableView> table(m_tableView);
    QMetaObject::invokeMethod(
        this,
        [table] {
            if (table)
                table->reloadSections({ 0 }, sv::TableView::RowAnimation::Fade);
        },
        Qt::QueuedConnection);
    const QVariantMap options = mapOptionsForProviderChange();
    const auto rebuild = [provider, options] {
        if (auto* container = dynamic_cast<TARNMapContainerViewController*>(TARNGLMapViewHost::shared()))
            container->loadMapWithProvider(provider, options);
    };
    // A screen that covers the map goes first, so that the new map is built where it shows.
    const sv::ViewController* presenter = presentingViewController();
    if (!presenter && navigationController())
        presenter = navigationController()->presentingViewController();
    const bool coversMap
        = (presenter ? presenter->traitCollection() : traitCollection()).horizontalSizeClass == sv::SizeClass::Compact;
    if (coversMap)
        dismissViewController(true, rebuild);
    else
        rebuild();
}
