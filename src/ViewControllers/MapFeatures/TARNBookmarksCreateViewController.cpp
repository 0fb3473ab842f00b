#include <ViewControllers/MapFeatures/TARNBookmarksCreateViewController.h>

#include <ViewControllers/MapFeatures/TARNMapFeatureSupport.h>

#include <Application/TARNBookmark.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Map/MapView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/TextField.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>

#include <QLineEdit>
#include <QVBoxLayout>

TARNBookmarksCreateViewController::TARNBookmarksCreateViewController(
    TARNBookmarkList& list, TARNBookmarkList::BookmarkPtr existingBookmark, QObject* parent)
    : TARNBaseViewController(parent)
    , m_list(list)
    , m_existingBookmark(std::move(existingBookmark))
{
    setObjectName(QStringLiteral("bookmarkCreate"));
    setTitle(m_existingBookmark ? m_existingBookmark->bookmarkName() : sv::localizedString("New Bookmark"));
}

void TARNBookmarksCreateViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("bookmarkCreateView"));
    root->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bookmarkNameField = new QLineEdit(root);
    m_bookmarkNameField->setObjectName(QStringLiteral("bookmarkNameField"));
    m_bookmarkNameField->setMinimumHeight(44);
    m_bookmarkNameField->setTextMargins(12, 0, 12, 0);
    layout->addWidget(m_bookmarkNameField);
    if (sv::MapView::canCreate()) {
        m_mapView = new sv::MapView(root);
        m_mapView->setObjectName(QStringLiteral("bookmarkMapView"));
        m_mapView->setMinimumSize(300, 300);
        layout->addWidget(m_mapView, 1);
    } else {
        layout->addStretch(1);
    }
    setView(root);
}

void TARNBookmarksCreateViewController::viewDidLoad()
{
    TARNBaseViewController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(new sv::BarButtonItem(
        sv::localizedString("Save"), sv::BarButtonItem::Style::Done, [this] { savePress(); }, this));
    m_bookmarkNameField->setPlaceholderText(sv::localizedString("Name your bookmark"));
    if (m_existingBookmark)
        m_bookmarkNameField->setText(m_existingBookmark->bookmarkName());
    showStartRegion();
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("select_content"),
        { { QStringLiteral("content_type"), QStringLiteral("bookmarks_screen") },
            { QStringLiteral("item_id"), QStringLiteral("create_bookmark") } });
}

void TARNBookmarksCreateViewController::viewDidLayoutSubviews()
{
    TARNBaseViewController::viewDidLayoutSubviews();
    // The region fits the map only once the map has its size.
    if (!m_startRegionShown && m_mapView && !m_mapView->size().isEmpty())
        showStartRegion();
}

void TARNBookmarksCreateViewController::showStartRegion()
{
    if (!m_mapView || m_mapView->size().isEmpty())
        return;
    m_startRegionShown = true;
    if (m_existingBookmark) {
        m_mapView->setRegion(TARNBookmarkList::regionOf(*m_existingBookmark), false);
    } else if (TARNMapContainerViewController* container = mapContainer()) {
        // The main map's centre at its zoom: the same place at the same scale.
        if (TARNMapViewController* map = container->mapVC())
            m_mapView->setCenterCoordinateAndZoom(map->centerCoordinate(), map->zoomLevel(), false);
    }
}

void TARNBookmarksCreateViewController::savePress()
{
    // The name is asked for once: a name already typed into the screen's field is the
    // bookmark's, and only an empty field brings up the alert that asks for one.
    if (const QString typed = m_bookmarkNameField->text().trimmed(); !typed.isEmpty()) {
        saveWithName(typed);
        return;
    }
    auto* alert = new sv::AlertController(sv::localizedString("Name your bookmark"),
        sv::localizedString("Choose a name for this bookmark"), sv::AlertController::Style::Alert);
    const QString current = m_existingBookmark ? m_existingBookmark->bookmarkName() : QString();
    alert->addTextFieldWithConfigurationHandler([current](sv::TextField& field) { field.setText(current); });
    QPointer<TARNBookmarksCreateViewController> weakSelf(this);
    QPointer<sv::AlertController> weakAlert(alert);
    alert->addAction({ sv::localizedString("Cancel"), sv::AlertController::ActionStyle::Cancel, {} });
    alert->addAction({ sv::localizedString("Save"), sv::AlertController::ActionStyle::Default, [weakSelf, weakAlert] {
                          if (!weakSelf || !weakAlert || weakAlert->textFields().isEmpty())
                              return;
                          weakSelf->saveWithName(weakAlert->textFields().first()->text());
                      } });
    m_nameAlert = alert;
    // From the stack the screen is in: the alert covers what the user sees.
    sv::ViewController* presenter
        = navigationController() ? static_cast<sv::ViewController*>(navigationController()) : this;
    presenter->presentViewController(alert, true);
}

void TARNBookmarksCreateViewController::saveWithName(const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty()) {
        showMessageAlert(this, sv::localizedString("Unable to save bookmark"),
            sv::localizedString("You must enter a name in order to save a bookmark"), sv::localizedString("Ok"));
        return;
    }
    sv::CoordinateRegion region;
    if (m_mapView) {
        // The centre is the map's centre; the span is what the map shows around it.
        region.center = m_mapView->centerCoordinate();
        region.span = m_mapView->region().span;
    } else if (m_existingBookmark)
        region = TARNBookmarkList::regionOf(*m_existingBookmark);
    else if (TARNMapContainerViewController* container = mapContainer(); container && container->mapVC())
        region = container->mapVC()->visibleMapRegion();
    // Stored first; only a bookmark that is really kept takes the user back to the list.
    if (const auto error = m_list.saveBookmark(m_existingBookmark, name, region)) {
        showMessageAlert(
            this, sv::localizedString("Unable to save bookmark"), error->message, sv::localizedString("Ok"));
        return;
    }
    m_bookmarkNameField->setText(name);
    if (m_savedHandler)
        m_savedHandler();
    if (sv::NavigationController* navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}
