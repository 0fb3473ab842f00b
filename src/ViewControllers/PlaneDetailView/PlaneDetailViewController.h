#pragma once

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailGraphRows.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailSectionContent.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailSectionTable.h>

#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/AttributedString.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/CollectionView.h>
#include <Platform/UI/ViewController.h>
#include <ViewControllers/DetailPaneView/DetailPresentationView.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/DetailPaneView/GraphView.h>
#include <ViewControllers/DetailPaneView/ImageFrameView.h>

#include <QPointer>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class DetailPresentationViewController;
class DetailTabBarButton;
class ImageGalleryPresenter;
class PlaneDetailSingleColumnCell;
class QLabel;
class TARNGLMapView;
class TARNPlane;

namespace sv {
class ActivityIndicatorView;
class LoopingSound;
class AttributedLabel;
class Button;
} // namespace sv

// The aircraft detail: one aircraft's flight, route and progress, live values that glide
// between updates, the altitude and speed graph, the extended live data, the aircraft's type,
// age and pictures and the flight's schedule, as sections of rows in a collection view. Shown
// in the detail pane (which reuses it for the next aircraft) or full screen on its own.
//
// While it is on screen it polls the service every minute (outside playback) and moves its live
// values every half second, rewriting only the rows on screen and only the labels whose text
// changed; both timers stop when it leaves the screen or the application goes to the
// background. Main thread only.
class PlaneDetailViewController : public sv::ViewController,
                                  public DetailPresentationView,
                                  public GraphViewDelegate,
                                  public ImageFrameViewDelegate,
                                  public PlaneDetailHeaderDelegate,
                                  private sv::CollectionViewDataSource,
                                  private sv::CollectionViewDelegateFlowLayout {
    Q_OBJECT
public:
    static constexpr int kDeltaPollIntervalMs = 60000;
    static constexpr int kDynamicUpdateIntervalMs = 500;
    static constexpr float kFollowZoomLevel = 9.0f;

    PlaneDetailViewController(std::shared_ptr<TARNPlane> plane, bool fullscreen, QObject* parent = nullptr);
    ~PlaneDetailViewController() override;

    // Registers the aircraft detail as the pane's content for aircraft.
    static void registerWithDetailPane();

    [[nodiscard]] const std::shared_ptr<TARNPlane>& plane() const { return m_plane; }
    // Shows another aircraft: forgets the previous one's data and fetches the new one's.
    void setPlane(std::shared_ptr<TARNPlane> plane);

    // --- As the pane's content ---
    [[nodiscard]] bool interactionEnabled() const override { return m_interactionEnabled; }
    void setInteractionEnabled(bool enabled) override;
    void viewWillTransitionToFullscreen(double progress) override;
    void viewWillTransitionToPreview() override;
    [[nodiscard]] DetailPresentationViewController* presentingVC() const override { return m_presentingVC; }
    void setPresentingVC(DetailPresentationViewController* pane) override;
    [[nodiscard]] sv::ScrollView* collectionView() const override;

    // --- Actions and refreshes ---
    void resetView();
    void performFullFetch();
    void performDeltaPoll();
    void updateDynamicValues();
    void updateTabBar();
    void toggleFollowPlane();
    void toggleFocusMode();
    void toggleGraph();
    void showShareOptions(QWidget* sender);
    void dismissView();
    void didSelectExpandedCell(QWidget* button);
    void showHistory();
    // Builds the graph's rows from the aircraft's flight path, off the main thread.
    void updateGraphData();
    void updateVisibleSections();
    [[nodiscard]] std::optional<int> indexOfSection(DetailSections kind) const
    {
        return m_sections.indexOfSection(kind);
    }
    void reloadSectionWithoutAnimation(DetailSections kind);

    void graphViewDidChangeHighlight() override;
    // A tap on the aircraft's photo (the pane's photo card or the header's photo) opens the
    // gallery of the aircraft's photos, zooming out of the tapped picture.
    void didTapImage() override;
    void didTapAircraftPhoto(sv::ImageView* photoImageView) override;

    // --- State, for the pane, tests and the benchmark ---
    [[nodiscard]] PlaneDetailData& data() const { return *m_data; }
    [[nodiscard]] const PlaneDetailSectionTable& sections() const { return m_sections; }
    [[nodiscard]] bool loading() const { return m_data->loading(); }
    [[nodiscard]] bool forceFullscreen() const { return m_forceFullscreen; }
    [[nodiscard]] bool showingGraph() const { return m_sections.showingGraph(); }
    [[nodiscard]] sv::CollectionView* detailCollectionView() const { return m_collectionView; }
    [[nodiscard]] sv::ActivityIndicatorView* bodyActivityIndicator() const { return m_bodyActivityIndicator; }
    [[nodiscard]] QWidget* loadFailedView() const { return m_loadFailedView; }
    [[nodiscard]] sv::Button* closeButton() const { return m_closeButton; }
    [[nodiscard]] sv::Button* shareButton() const { return m_shareButton; }
    [[nodiscard]] DetailTabBarButton* focusModeButton() const { return m_focusModeButton; }
    [[nodiscard]] DetailTabBarButton* followPlaneButton() const { return m_followPlaneButton; }
    [[nodiscard]] sv::AttributedLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] GraphView* graphView() const { return m_graphView; }
    [[nodiscard]] bool isPolling() const { return m_deltaPollTimer.isActive(); }
    [[nodiscard]] bool isRefreshing() const { return m_dynamicUpdateTimer.isActive(); }
    [[nodiscard]] const GraphRows& graphData() const { return m_graphData; }
    [[nodiscard]] sv::LoopingSound* backgroundMusicPlayer() const { return m_backgroundMusicPlayer.get(); }
    [[nodiscard]] ImageGalleryPresenter* galleryPresenter() const { return m_galleryPresenter; }

    [[nodiscard]] bool prefersStatusBarHidden() const override { return true; }

signals:
    // A full reply has been taken up and the sections show it (tests and screenshots wait).
    void detailDidLoad();
    void graphDataDidChange();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    // Collection view.
    int numberOfSectionsInCollectionView(sv::CollectionView& collectionView) override;
    int collectionViewNumberOfItemsInSection(sv::CollectionView& collectionView, int section) override;
    sv::CollectionViewCell* collectionViewCellForItemAtIndexPath(
        sv::CollectionView& collectionView, const sv::IndexPath& indexPath) override;
    QSizeF collectionViewLayoutSizeForItemAtIndexPath(
        sv::CollectionView& collectionView, sv::CollectionViewLayout& layout, const sv::IndexPath& indexPath) override;
    sv::EdgeInsets collectionViewLayoutInsetForSectionAtIndex(
        sv::CollectionView& collectionView, sv::CollectionViewLayout& layout, int section) override;
    double collectionViewLayoutMinimumLineSpacingForSectionAtIndex(
        sv::CollectionView&, sv::CollectionViewLayout&, int) override
    {
        return 0;
    }
    double collectionViewLayoutMinimumInteritemSpacingForSectionAtIndex(
        sv::CollectionView&, sv::CollectionViewLayout&, int) override
    {
        return 0;
    }
    void collectionViewDidSelectItemAtIndexPath(
        sv::CollectionView& collectionView, const sv::IndexPath& indexPath) override;

    [[nodiscard]] sv::CollectionViewCell* liveCell(const sv::IndexPath& indexPath);
    [[nodiscard]] sv::CollectionViewCell* liveExtendedCell(const sv::IndexPath& indexPath);
    [[nodiscard]] sv::CollectionViewCell* aircraftCell(const sv::IndexPath& indexPath);
    [[nodiscard]] sv::CollectionViewCell* aircraftExtendedCell(const sv::IndexPath& indexPath);
    [[nodiscard]] sv::CollectionViewCell* flightCell(const sv::IndexPath& indexPath);
    [[nodiscard]] sv::CollectionViewCell* flightExtendedCell(const sv::IndexPath& indexPath);
    void configureHeaderCell(PlaneDetailHeaderCell& cell, bool updateStaticData);
    void configureOverviewCell(class PlaneDetailExpandedOverviewCell& cell, bool updateStaticData);
    // Builds again the extended live rows on screen whose values have changed since they were
    // built: a replayed aircraft's follow its snapshots, which no reply announces.
    void refreshLiveExtendedRows();
    [[nodiscard]] double measureFlightExtendedRow(int item, double width);

    // Data.
    void takeAircraftCopy();
    void loadingDidSet();
    void fullReplyTaken();
    void deltaReplyTaken();
    void pictureTaken(PlaneDetailData::Picture picture);
    void updateAirportTimezones();
    void reloadData();
    void applyGraphRows(const std::vector<PlaneDetailGraphRows::Sample>& samples);
    void updateBackgroundMusic();

    // Timers and observers.
    void startTimers();
    void stopTimers();
    void applicationStateChanged();
    void addObservers();

    [[nodiscard]] TARNGLMapView* glMapView() const;
    [[nodiscard]] bool planeHasFlightPath() const;
    [[nodiscard]] double listWidth() const;
    // What the flight's times are counted from: the instant the aircraft are shown at, which is
    // the replayed moment while past traffic is replayed (a replayed departure is "IN 00:05",
    // not days ago) and the server's now otherwise.
    [[nodiscard]] static double timesCountedFrom();
    // What the speed and heading glide by: the device's clock live, the replay's in a replay.
    [[nodiscard]] static double glideClock();
    // The altitude, speed and heading the header and the live row show now.
    [[nodiscard]] PlaneDetailData::Motion motionOnScreen();
    void presentGallery(const QImage& sourceImage, QWidget* sourceView);

    std::shared_ptr<TARNPlane> m_plane;
    std::shared_ptr<PlaneDetailData> m_data;
    PlaneDetailSectionTable m_sections;
    QPointer<DetailPresentationViewController> m_presentingVC;
    bool m_interactionEnabled = false;
    bool m_forceFullscreen = false;
    bool m_onScreen = false;
    bool m_tearingDown = false;

    QPointer<sv::CollectionView> m_collectionView;
    QPointer<sv::ActivityIndicatorView> m_bodyActivityIndicator;
    QPointer<QWidget> m_loadFailedView;
    QPointer<sv::AttributedLabel> m_titleLabel;
    QPointer<sv::Button> m_closeButton;
    QPointer<sv::Button> m_shareButton;
    QPointer<DetailTabBarButton> m_focusModeButton;
    QPointer<DetailTabBarButton> m_followPlaneButton;
    QPointer<GraphView> m_graphView;
    GraphRows m_graphData;
    // The columns each extended live row was last built with, by item.
    std::map<int, std::vector<DetailColumn>> m_liveExtendedShown;
    std::unique_ptr<PlaneDetailSingleColumnCell> m_multiLineSizingCell;
    std::unique_ptr<sv::LoopingSound> m_backgroundMusicPlayer;
    // The transitioning delegate of every gallery this detail opens: lives as long as the detail.
    ImageGalleryPresenter* m_galleryPresenter = nullptr;

    QTimer m_deltaPollTimer;
    QTimer m_dynamicUpdateTimer;
    // In playback no poll runs; a failed first fetch is asked again on its own minute.
    QTimer m_retryTimer;

    sv::NotificationObserver m_followModeToggledNotifier;
    sv::NotificationObserver m_liveDataUpdatedNotifier;
    sv::NotificationObserver m_flightPathUpdatedNotifier;
};
