#include <MenuAndAccount/TARNMenuViewController.h>

#include <MenuAndAccount/TARNAlertViewController.h>
#include <MenuAndAccount/TARNApplicationInfo.h>
#include <MenuAndAccount/TARNAppsViewController.h>
#include <MenuAndAccount/TARNHelpViewController.h>
#include <MenuAndAccount/TARNSettingsViewController.h>
#include <MenuAndAccount/TARNSupportMail.h>

#include <Application/TARNCoreDataManager.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MapRenderer/TARNGLMapViewProtocols.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/Http/URLCache.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TapGestureRecognizer.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLoggingCategory>
#include <QProcess>
#include <QVBoxLayout>

#include <limits>

Q_DECLARE_LOGGING_CATEGORY(lcMenu)
Q_LOGGING_CATEGORY(lcMenu, "skyvane.menuandaccount.menu")

namespace {

using Item = TARNMenuViewController::Item;
using Screen = TARNMapContainerViewController::Screen;

const QString kMenuCell = QStringLiteral("MenuCell");

TARNMenuViewController::FilterIconProvider& filterIconProvider()
{
    static TARNMenuViewController::FilterIconProvider provider;
    return provider;
}

QString& restartProgram()
{
    static QString program;
    return program;
}

QStringList& restartArguments()
{
    static QStringList arguments;
    return arguments;
}

void forgetForTheNextStart(sv::UserDefaults& defaults)
{
    defaults.setBool(false, QStringLiteral("kHasShownIntroView"));
    defaults.removeObject(QStringLiteral("metadata-versions"));
    defaults.synchronize();
}

// Runs once the application has ended: its own termination marks the intro as shown, which
// the reset undoes again before the new process starts.
void startAgainAfterExit()
{
    forgetForTheNextStart(sv::UserDefaults::standard());
    QProcess::startDetached(restartProgram(), restartArguments());
}

void restartCleanly()
{
    restartProgram() = QCoreApplication::applicationFilePath();
    restartArguments() = QCoreApplication::arguments().mid(1);
    // The new process starts only after this one has let go of its single-instance lock.
    qAddPostRoutine(startAgainAfterExit);
    QCoreApplication::quit();
}

TARNMenuViewController::RestartHandler& restartHandler()
{
    static TARNMenuViewController::RestartHandler handler = restartCleanly;
    return handler;
}

TARNMapContainerViewController* mapContainer()
{
    return dynamic_cast<TARNMapContainerViewController*>(TARNGLMapViewHost::shared());
}

// The map-screen feature a row stands for; it is listed only when some subsystem provides it.
std::optional<Screen> screenOfItem(Item item)
{
    switch (item) {
    case Item::Filters:
        return Screen::Filters;
    case Item::Playback:
        return Screen::PlaybackControls;
    case Item::AircraftList:
        return Screen::NearbyPlanes;
    case Item::Charts:
        return Screen::ChartList;
    case Item::Bookmarks:
        return Screen::Bookmarks;
    case Item::AugmentedReality:
        return Screen::AR;
    default:
        return std::nullopt;
    }
}

} // namespace

TARNMenuViewController::TARNMenuViewController(QObject* parent)
    : TARNBaseViewController(parent)
{
    setObjectName(QStringLiteral("TARNMenuViewController"));
    setTitle(sv::localizedString("Menu"));
}

TARNMenuViewController::~TARNMenuViewController() = default;

void TARNMenuViewController::setFilterIconProvider(FilterIconProvider provider)
{
    filterIconProvider() = std::move(provider);
}

void TARNMenuViewController::setRestartHandler(RestartHandler handler)
{
    restartHandler() = handler ? std::move(handler) : RestartHandler(restartCleanly);
}

QList<Item> TARNMenuViewController::itemsInSection(int section) const
{
    QList<Item> candidates;
    if (section == 0) {
        candidates = { Item::Filters, Item::Alerts, Item::Playback, Item::AircraftList, Item::Charts, Item::Bookmarks,
            Item::AugmentedReality, Item::Settings };
    } else if (section == 1) {
        candidates = { Item::Help, Item::ContactSupport, Item::Forums, Item::MoreApps };
    }
    QList<Item> shown;
    for (Item item : std::as_const(candidates)) {
        const std::optional<Screen> screen = screenOfItem(item);
        if (!screen || TARNMapContainerViewController::hasScreenFactory(*screen))
            shown.append(item);
    }
    return shown;
}

QString TARNMenuViewController::titleForItem(Item item)
{
    switch (item) {
    case Item::Filters:
        return sv::localizedString("Filters");
    case Item::Alerts:
        return sv::localizedString("Alerts");
    case Item::Playback:
        return sv::localizedString("Playback");
    case Item::AircraftList:
        return sv::localizedString("Aircraft List View");
    case Item::Charts:
        return sv::localizedString("Aviation Charts");
    case Item::Bookmarks:
        return sv::localizedString("Bookmarks");
    case Item::AugmentedReality:
        return sv::localizedString("Augmented Reality");
    case Item::Settings:
        return sv::localizedString("Settings");
    case Item::Help:
        return sv::localizedString("Open Help");
    case Item::ContactSupport:
        return sv::localizedString("Contact Support");
    case Item::Forums:
        return sv::localizedString("Forums");
    case Item::MoreApps:
        return sv::localizedString("More Tarnwick Apps");
    }
    return {};
}

QImage TARNMenuViewController::imageForItem(Item item) const
{
    if (item == Item::Filters && filterIconProvider())
        return filterIconProvider()();
    QString name;
    switch (item) {
    case Item::Filters:
        name = QStringLiteral("filters");
        break;
    case Item::Alerts:
        name = QStringLiteral("alerts");
        break;
    case Item::Playback:
        name = QStringLiteral("playback");
        break;
    case Item::AircraftList:
        name = QStringLiteral("list");
        break;
    case Item::Charts:
        name = QStringLiteral("charts");
        break;
    case Item::Bookmarks:
        name = QStringLiteral("bookmarks");
        break;
    case Item::AugmentedReality:
        name = QStringLiteral("AR");
        break;
    case Item::Settings:
        name = QStringLiteral("settings");
        break;
    case Item::Help:
        name = QStringLiteral("help");
        break;
    case Item::ContactSupport:
        name = QStringLiteral("contact-support");
        break;
    case Item::Forums:
        name = QStringLiteral("forums");
        break;
    case Item::MoreApps:
        name = traitCollection().idiom == sv::UserInterfaceIdiom::Pad ? QStringLiteral("apps-ipad")
                                                                      : QStringLiteral("apps-iphone");
        break;
    }
    return sv::imageWithRenderingMode(sv::imageNamed(name, QSize(30, 30)), sv::ImageRenderingMode::AlwaysTemplate);
}

QString TARNMenuViewController::versionText()
{
    return sv::stringWithFormat(QStringLiteral("%@ %@ (%@)%@"),
        { TARNApplicationInfo::bundleName(), TARNApplicationInfo::shortVersion(), TARNApplicationInfo::bundleVersion(),
            QString() });
}

void TARNMenuViewController::loadView()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new sv::TableView(sv::TableView::Style::Grouped, page);
    m_tableView->setObjectName(QStringLiteral("menuTable"));
    layout->addWidget(m_tableView);
    setView(page);
}

void TARNMenuViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    m_tableView->setSectionHeaderHeight(0);
    m_tableView->registerClassForCellReuseIdentifier<sv::TableViewCell>(kMenuCell);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
}

void TARNMenuViewController::viewWillAppear(bool animated)
{
    TARNBaseViewController::viewWillAppear(animated);
    // The filter row's badge shows the filters active now.
    m_tableView->reloadData();
    buildVersionFooter();
}

void TARNMenuViewController::buildVersionFooter()
{
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("versionFooter"));
    footer->resize(m_tableView->width(), kFooterHeight);
    auto* layout = new QVBoxLayout(footer);
    layout->setContentsMargins(0, 0, 0, 0);
    m_versionLabel = new QLabel(versionText(), footer);
    m_versionLabel->setObjectName(QStringLiteral("versionLabel"));
    QFont font = m_versionLabel->font();
    font.setPointSizeF(12);
    m_versionLabel->setFont(font);
    QPalette palette = m_versionLabel->palette();
    palette.setColor(QPalette::WindowText, Qt::gray);
    m_versionLabel->setPalette(palette);
    m_versionLabel->setAlignment(Qt::AlignCenter);
    m_versionLabel->setWordWrap(true);
    layout->addWidget(m_versionLabel);
    auto* recognizer = new sv::TapGestureRecognizer([this](sv::GestureRecognizer&) { respondToTapGesture(); }, footer);
    recognizer->setNumberOfTapsRequired(kTapsToReset);
    sv::addGestureRecognizer(footer, recognizer);
    m_tableView->setTableFooterView(footer);
}

int TARNMenuViewController::numberOfSectionsInTableView(sv::TableView&)
{
    return 2;
}

int TARNMenuViewController::tableViewNumberOfRowsInSection(sv::TableView&, int section)
{
    return int(itemsInSection(section).size());
}

double TARNMenuViewController::tableViewHeightForRowAtIndexPath(sv::TableView&, const sv::IndexPath&)
{
    return kRowHeight;
}

double TARNMenuViewController::tableViewHeightForHeaderInSection(sv::TableView& table, int section)
{
    return section == 0 ? double(std::numeric_limits<float>::min()) : table.sectionHeaderHeight();
}

double TARNMenuViewController::tableViewHeightForFooterInSection(sv::TableView&, int section)
{
    return section == 0 ? kFooterHeight : 0;
}

sv::TableViewCell* TARNMenuViewController::tableViewCellForRowAtIndexPath(
    sv::TableView& table, const sv::IndexPath& indexPath)
{
    sv::TableViewCell* cell = table.dequeueReusableCellWithIdentifierForIndexPath(kMenuCell, indexPath);
    const Item item = itemsInSection(indexPath.section).value(indexPath.row());
    cell->setBackgroundColor(Qt::white);
    cell->setAccessoryType(sv::TableViewCell::AccessoryType::DisclosureIndicator);
    cell->imageView()->setImage(imageForItem(item));
    cell->textLabel()->setText(titleForItem(item));
    return cell;
}

void TARNMenuViewController::tableViewDidSelectRowAtIndexPath(sv::TableView& table, const sv::IndexPath& indexPath)
{
    table.deselectRowAtIndexPath(indexPath, true);
    const QList<Item> items = itemsInSection(indexPath.section);
    if (indexPath.row() >= 0 && indexPath.row() < items.size())
        selectItem(items.at(indexPath.row()));
}

void TARNMenuViewController::selectItem(Item item)
{
    QPointer<TARNMapContainerViewController> container(mapContainer());
    const auto thenOnTheMap = [this, container](std::function<void(TARNMapContainerViewController&)> open) {
        closeWithCompletionHandler([container, open = std::move(open)] {
            if (container)
                open(*container);
        });
    };
    const auto anchor = [](TARNMapContainerViewController& map) -> QWidget* {
        return map.menuBarButtonItem() ? map.menuBarButtonItem()->widget() : nullptr;
    };
    switch (item) {
    case Item::Filters:
        // Pushed, as the alerts and the settings are: its back button leads to the menu again.
        if (sv::NavigationController* navigation = navigationController())
            if (sv::ViewController* filters = TARNMapContainerViewController::makeScreen(Screen::Filters, {}))
                navigation->pushViewController(filters, true);
        break;
    case Item::Alerts:
        if (sv::NavigationController* navigation = navigationController())
            navigation->pushViewController(new TARNAlertViewController, true);
        break;
    case Item::Playback:
        thenOnTheMap([](TARNMapContainerViewController& map) { map.showPlaybackControls(nullptr); });
        break;
    case Item::AircraftList:
        thenOnTheMap([](TARNMapContainerViewController& map) { map.showNearbyPlanes(nullptr); });
        break;
    case Item::Charts:
        thenOnTheMap([](TARNMapContainerViewController& map) {
            if (sv::ViewController* charts = TARNMapContainerViewController::makeScreen(Screen::ChartList, {})) {
                auto* navigation = new sv::NavigationController(charts);
                navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
                map.presentViewController(navigation, true);
            }
        });
        break;
    case Item::Bookmarks:
        thenOnTheMap([anchor](TARNMapContainerViewController& map) { map.showBookmarks(anchor(map)); });
        break;
    case Item::AugmentedReality:
        if (TARNPlaneDataManager::sharedInstance().playbackActive()) {
            showError(sv::localizedString("Unable to access AR"),
                sv::localizedString("The AR view is inaccessible while playback is active. You must stop playback to "
                                    "view AR."),
                sv::localizedString("Cancel"));
            break;
        }
        thenOnTheMap([](TARNMapContainerViewController& map) { map.showAR(nullptr); });
        break;
    case Item::Settings:
        // Pushed, as the alerts are.
        if (sv::NavigationController* navigation = navigationController())
            navigation->pushViewController(new TARNSettingsViewController, true);
        break;
    case Item::Help: {
        auto* navigation = new sv::NavigationController(new TARNHelpViewController);
        navigation->setModalPresentationStyle(sv::ModalPresentationStyle::FormSheet);
        presentViewController(navigation, true);
        break;
    }
    case Item::ContactSupport:
        emailSupport();
        break;
    case Item::Forums: {
        // The forum is a site of its own: the desktop browser shows it.
        const QUrl forum(sv::ServiceConfiguration::shared().forumURL());
        if (!QDesktopServices::openUrl(forum))
            showError(sv::localizedString("Error"),
                sv::localizedString("The forum could not be opened in your browser"), sv::localizedString("OK"));
        break;
    }
    case Item::MoreApps:
        if (sv::NavigationController* navigation = navigationController())
            navigation->pushViewController(new TARNAppsViewController, true);
        break;
    }
}

void TARNMenuViewController::emailSupport()
{
    // The desktop's mail program composes it; without one there is nothing to send with.
    if (!QDesktopServices::openUrl(TARNSupportMail::mailtoURL())) {
        showError(sv::localizedString("Error"), sv::localizedString("Your device doesn't have a mail account setup"),
            sv::localizedString("OK"));
    }
}

void TARNMenuViewController::showError(const QString& title, const QString& message, const QString& button)
{
    auto* alert = new sv::AlertController(title, message, sv::AlertController::Style::Alert);
    alert->setObjectName(QStringLiteral("menuMessage"));
    alert->addAction({ button, sv::AlertController::ActionStyle::Cancel, {} });
    presentViewController(alert, true);
}

void TARNMenuViewController::respondToTapGesture()
{
    // Ending the application without a word would lose what the user has not saved yet.
    auto* confirm = new sv::AlertController(sv::localizedString("Reset Skyvane"),
        sv::localizedString("Skyvane will empty its caches, forget its downloaded "
                            "reference data and start again."),
        sv::AlertController::Style::Alert);
    confirm->setObjectName(QStringLiteral("resetConfirmation"));
    confirm->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, {} });
    QPointer<TARNMenuViewController> weakSelf(this);
    confirm->addAction({ sv::localizedString("Reset"), sv::AlertController::ActionStyle::Destructive, [weakSelf] {
                            if (weakSelf)
                                weakSelf->performReset();
                        } });
    presentViewController(confirm, true);
}

void TARNMenuViewController::performReset()
{
    if (const auto error = TARNCoreDataManager::sharedInstance().saveContext())
        qCWarning(lcMenu) << "Unsaved changes could not be saved before the reset:" << error->message;
    if (const auto cache = sv::URLCache::sharedURLCache())
        cache->removeAllCachedResponses();
    forgetForTheNextStart(sv::UserDefaults::standard());
    restartHandler()();
}

void TARNMenuViewController::close()
{
    closeWithCompletionHandler({});
}

void TARNMenuViewController::closeWithCompletionHandler(std::function<void()> completion)
{
    dismissViewController(true, std::move(completion));
}
