#pragma once

#include <ViewControllers/MapView/DetailPresentationViewDelegate.h>

#include <Application/TARNSettingCodes.h>
#include <LiveTraffic/TARNMapScreenServices.h>
#include <MapRenderer/TARNGLMapViewProtocols.h>
#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/Map/MapGeometry.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/ViewController.h>
#include <TARNUI/MapLabelView.h>
#include <TARNUI/MapLocationButton.h>

#include <QImage>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class TARNAnnotation;
class TARNMapViewController;
class QToolButton;

namespace sv {
class BarButtonItem;
}

// What the map screen and the outside entry points need of the search subsystem's manager.
class TARNSearchManaging {
public:
    virtual ~TARNSearchManaging() = default;
    // The map screen's search bar; the search shortcut gives it the keyboard focus.
    [[nodiscard]] virtual QWidget* searchBar() const = 0;
    // Whether `presented` is the screen of an open search.
    [[nodiscard]] virtual bool isSearchContainer(const sv::ViewController* presented) const = 0;
    // Ends the search and runs `completion` once its screen is gone (at once when none shows).
    virtual void closeSearch(std::function<void()> completion) = 0;
    // Puts the keyboard into the field, which opens the search.
    virtual void focusSearchBar() = 0;
};

// The application's main screen: the map of the current provider under everything, the
// navigation bar's menu and camera-view buttons, the map label near the bottom, and the
// screens opened from the map (popovers with "Close" where the window is compact, sheets,
// full-screen views). The screens of later subsystems reach it through the factories below;
// each button of the bars shows only while its screen is registered.
class TARNMapContainerViewController : public sv::ViewController,
                                       public sv::PopoverPresentationControllerDelegate,
                                       public TARNMapScreenServices,
                                       public TARNGLMapViewHost,
                                       public DetailPresentationViewDelegate {
    Q_OBJECT
public:
    // Screens opened from the map that other subsystems provide.
    enum class Screen {
        Menu,
        Bookmarks,
        Filters,
        Settings,
        TARNApps,
        AR,
        NearbyPlanes,
        PreviousFlights, // argument: the flight number
        PlaneHistory, // argument: the hex address
        ChartList,
        WebPage, // argument: the QUrl
        PlaybackControls, // argument: the QDateTime, null to choose one
        OneShotAlert // argument: the flight number
    };
    using ScreenFactory = std::function<sv::ViewController*(const QVariant& argument)>;
    using SearchFactory = std::function<std::unique_ptr<TARNSearchManaging>(TARNMapContainerViewController& container)>;
    // One fix of the device's location, or an error text.
    using LocationCallback = std::function<void(std::optional<sv::Coordinate2D>, const QString& error)>;
    using LocationFetcher = std::function<void(LocationCallback)>;
    // Opens (or refreshes) the detail pane for a selected marker, or closes it for a cleared
    // selection (a null marker); returns the pane the screen keeps.
    using DetailPanePresenter = std::function<sv::ViewController*(TARNMapContainerViewController&,
        sv::ViewController* existing, const std::shared_ptr<TARNAnnotation>& annotation)>;

    static constexpr int kMapLabelBottomMargin = 8;
    // The location button keeps clear of the map's credit line in the bottom-right corner.
    static constexpr int kLocationButtonMargin = 8;
    static constexpr int kLocationButtonBottomMargin = 24;
    static constexpr int kLocationButtonSize = 40;
    static constexpr int kPlaybackControlsHeight = 60;
    static constexpr int kBarButtonSize = 30;

    explicit TARNMapContainerViewController(QObject* parent = nullptr);
    ~TARNMapContainerViewController() override;

    // Makes `screen` reachable from the map: its button shows on the map screen from now on
    // (the menu and camera-view buttons show only while their screen is registered). The
    // shipped application registers every screen it has in app/TARNScreenFactories.cpp.
    static void setScreenFactory(Screen screen, ScreenFactory factory);
    [[nodiscard]] static bool hasScreen(Screen screen);
    // Installs the search; containers made later own one and show its field in their bar.
    static void setSearchFactory(SearchFactory factory);
    [[nodiscard]] static sv::ViewController* makeScreen(Screen screen, const QVariant& argument);
    // Whether a screen can be made (links to it are offered only then).
    [[nodiscard]] static bool hasScreenFactory(Screen screen);
    static void setLocationFetcher(LocationFetcher fetcher);
    [[nodiscard]] static LocationFetcher locationFetcher();
    static void setDetailPanePresenter(DetailPanePresenter presenter);
    // The filter button's image with its badge of active filters, from the filter engine; a
    // template image is drawn in the bar's tint.
    using FilterIconProvider = std::function<QImage()>;
    static void setFilterIconProvider(FilterIconProvider provider);

    // The search subsystem's manager, once it is there; not owned (it clears itself on going).
    void setSearchManager(TARNSearchManaging* manager) { m_searchManager = manager; }
    [[nodiscard]] TARNSearchManaging* searchManager() const { return m_searchManager; }

    // Replaces the map: the vector-kit provider, or the platform map for any other number.
    void loadMapWithProvider(MapProvider provider, const QVariantMap& options = {});
    [[nodiscard]] TARNMapViewController* mapVC() const;
    [[nodiscard]] MapProvider mapProvider() const { return m_mapProvider; }
    [[nodiscard]] MapLabelView* mapLabelView() const { return m_mapLabelView; }
    // Over the map's bottom-right corner; a click is `toggleUserLocation`.
    [[nodiscard]] MapLocationButton* locationButton() const { return m_locationButton; }
    [[nodiscard]] sv::ViewController* playbackVC() const { return m_playbackVC; }
    [[nodiscard]] sv::ViewController* detailPresentationVC() const { return m_detailPresentationVC; }
    [[nodiscard]] bool toolbarsVisible() const { return m_toolbarsVisible; }

    void updateUI();
    void setToolbarsVisible(bool visible, bool animated);
    void toggleToolbarVisibility() { setToolbarsVisible(true, true); }
    void positionMapLabel();
    void positionLocationButton();

    // Bar actions and presenters.
    void showMenu(QWidget* sender);
    void showBookmarks(QWidget* sender);
    void showFilters(QWidget* sender);
    void showChartList(QWidget* sender);
    // `argument` goes to the settings screen's factory (what to show first).
    void showSettings(sv::BarButtonItem* sender, const QVariant& argument = {});
    void showTARNApps();
    void showAR(QWidget* sender);
    void showNearbyPlanes(QWidget* sender);
    void showPreviousFlightsForFlightNo(const QString& flightNo) override;
    void showPlaneHistoryForADSHEX(const QString& adshex) override;
    void showPlaybackControls(QWidget* sender)
    {
        Q_UNUSED(sender);
        showPlaybackControlsWithDate({});
    }
    void showPlaybackControlsWithDate(const QDateTime& date);
    void dismissPopoverAnimated(bool animated) { dismissViewController(animated); }
    void dismissPopover() { dismissViewController(false); }
    void dismissPopoverWithAnimation() { dismissViewController(true); }
    // Presents `screen` in a navigation controller as a popover anchored on `sender` (or on
    // `item`), with "Close" where the window is compact.
    void presentPopoverScreen(sv::ViewController* screen, QWidget* sender, sv::BarButtonItem* item = nullptr);

    // Search mode: the search subsystem calls these.
    void searchManagerDidBeginSearch() { toggleSearchUI(true); }
    void searchManagerDidEndSearch() { toggleSearchUI(false); }
    void toggleSearchUI(bool begin);
    void cancelSearch();

    // The user's location.
    void toggleUserLocation();
    void showUserLocation(bool zoom);

    // The detail pane.
    void showDetailPaneForAnnotation(const std::shared_ptr<TARNAnnotation>& annotation);
    void dismissDetailPane();
    // The pane has closed and gone: forget it and clear the map's selection, unless the
    // selection has moved on to a marker the pane did not show.
    void detailViewDidClose(const QObject& pane) override;

    // Popover delegate.
    sv::ViewController* viewControllerForAdaptivePresentationStyle(
        sv::PopoverPresentationController& controller, sv::ModalPresentationStyle style) override;
    void prepareForPopoverPresentation(sv::PopoverPresentationController& controller) override;

    // What the live traffic model asks of the playback controls.
    void setShowLoadingActivityIndicator(bool show) override;
    void startPlaybackWithDate(const QDateTime& date) override;
    void hidePlaybackControls() override;
    void showCoverageGapAlert(const QString& adshex, double timestamp) override;

    // What the GL overlay reaches while it draws and selects.
    void setCountWithMax(unsigned count, unsigned max) override;
    // The overlay's passing message (the focus-mode hint); a null string ends it, and the map's
    // standing warning, if any, shows again.
    void setMapLabelMessage(const QString& message) override;
    // The map's standing warning while charts are laid over it; an empty string while none is.
    void setChartWarning(const QString& warning);
    void setMapLabelHideCount(bool hide) override;
    void playbackUpdateUI() override;
    [[nodiscard]] QMarginsF detailPaneEdgeInsets() const override;
    [[nodiscard]] bool hasMapViewController() const override { return !m_mapVC.isNull(); }
    void setCenterCoordinate(const sv::Coordinate2D& coordinate, bool animated) override;
    void selectAnnotationZoomLevelMakeVisible(
        const TARNAnnotationPtr& annotation, double zoomLevel, bool makeVisible) override;
    void showURLFromAPNS(const QUrl& url) override;
    void createOneShotAlert(const QString& flightNumber) override;
    void presentAlert(std::unique_ptr<sv::AlertController> alert) override;

    bool prefersStatusBarHidden() const override;
    [[nodiscard]] sv::BarButtonItem* menuBarButtonItem() const { return m_menuBarButtonItem; }
    [[nodiscard]] sv::BarButtonItem* arBarButtonItem() const { return m_arBarButtonItem; }
    [[nodiscard]] sv::BarButtonItem* filtersBarButtonItem() const { return m_filtersBarButtonItem; }
    [[nodiscard]] sv::BarButtonItem* playbackBarButtonItem() const { return m_playbackBarButtonItem; }
    [[nodiscard]] sv::BarButtonItem* bookmarksBarButtonItem() const { return m_bookmarksBarButtonItem; }
    [[nodiscard]] sv::BarButtonItem* chartsBarButtonItem() const { return m_chartsBarButtonItem; }
    [[nodiscard]] sv::BarButtonItem* popoverCloseBarButtonItem() const { return m_popoverCloseBarButtonItem; }
    [[nodiscard]] sv::BarButtonItem* searchCancelBarButtonItem() const { return m_searchCancelBarButtonItem; }

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void traitCollectionDidChange() override;

private:
    void placeRightBarButtonItems();
    void layoutPlaybackControls();
    [[nodiscard]] int mapControlsBottom(const QWidget* superview) const;
    sv::BarButtonItem* makeImageButton(const QString& image, std::function<void(QWidget*)> action);
    void placeLeftBarButtonItems();
    [[nodiscard]] bool barHoldsOnlyMenuAndCamera() const;
    void updateFilterButtonImage();
    void putCloseItemOnFirstScreen(sv::ViewController* presented);
    void removeCloseItemFromFirstScreen(sv::ViewController* presented);
    void detachChild(sv::ViewController* child);
    [[nodiscard]] QRect anchorRectFor(QWidget* sender) const;
    // The label's notice of why live data is missing, if it is.
    void showLiveDataNotice();
    // The overlay's message over the chart warning: the warning stands for as long as a chart is
    // drawn, whatever came and went over it.
    void showMapLabelMessage();

    std::unique_ptr<TARNSearchManaging> m_ownedSearchManager;
    QPointer<TARNMapViewController> m_mapVC;
    TARNSearchManaging* m_searchManager = nullptr;
    MapProvider m_mapProvider = MapProvider::platform;
    // Made with the screen, shown once the view exists; the view then owns it.
    QPointer<MapLabelView> m_mapLabelView;
    QPointer<MapLocationButton> m_locationButton;
    sv::NotificationObserver m_liveDataStateNotifier;
    QString m_overlayMessage;
    QString m_chartWarning;
    QPointer<sv::ViewController> m_playbackVC;
    QPointer<sv::ViewController> m_detailPresentationVC;
    bool m_toolbarsVisible = true;
    sv::BarButtonItem* m_popoverCloseBarButtonItem = nullptr;
    sv::BarButtonItem* m_searchCancelBarButtonItem = nullptr;
    QPointer<sv::BarButtonItem> m_menuBarButtonItem;
    QPointer<sv::BarButtonItem> m_arBarButtonItem;
    QPointer<sv::BarButtonItem> m_filtersBarButtonItem;
    QPointer<sv::BarButtonItem> m_playbackBarButtonItem;
    QPointer<sv::BarButtonItem> m_bookmarksBarButtonItem;
    QPointer<sv::BarButtonItem> m_chartsBarButtonItem;
};
