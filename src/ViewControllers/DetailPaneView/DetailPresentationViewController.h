#pragma once

#include <ViewControllers/DetailPaneView/DetailPaneState.h>
#include <ViewControllers/DetailPaneView/DetailPaneStateMachine.h>

#include <LiveTraffic/TARNAnnotation.h>
#include <Platform/UI/GestureRecognizer.h>
#include <Platform/UI/ViewController.h>
#include <ViewControllers/MapView/DetailPresentationViewDelegate.h>

#include <QPointer>

#include <functional>
#include <memory>

class DetailPaneView;
class DetailPassthroughView;
class DetailPresentationView;
class DetailTabBar;
class ImageFrameView;
class TARNMapContainerViewController;
class TARNGLMapView;
namespace sv {
class Activity;
class OperationQueue;
class PanGestureRecognizer;
class TapGestureRecognizer;
} // namespace sv

// The kinds of content the pane shows; a marker is an aircraft or an airport.
enum class DetailContentKind { Aircraft, Airport };

// How the pane gets the screen for a marker. The aircraft detail and the airport board come
// from libraries after this one, so each registers its factory at start-up (the application
// does).
struct DetailContentFactory {
    // A new content controller for the marker, shown inside the pane (not full screen).
    std::function<sv::ViewController*(const TARNAnnotationPtr& annotation)> make;
    // When `content` is a controller of this kind, hands it the marker (it resets itself and
    // fetches again) and answers true; false makes a new controller instead.
    std::function<bool(sv::ViewController& content, const TARNAnnotationPtr& annotation)> reuse;
};

// The detail pane: the card that slides over the map for the selected aircraft or airport and
// shows its detail screen inside a DetailNavigationController. On a phone it spans the screen
// and rises from the bottom (a 170-point strip in preview, the whole screen open), moved by the
// dynamics engine and dragged by the pointer; on a tablet it is a 375-point side panel docked
// opposite the selected marker, moved by a spring. It pauses the map's drawing while it covers
// the map on a phone, gives the map its insets for focus mode, and reports its closing to its
// delegate, the map screen, once it has gone. Main thread only.
class DetailPresentationViewController : public sv::ViewController,
                                         public DetailPresentationPane,
                                         private sv::GestureRecognizerDelegate {
    Q_OBJECT
public:
    static constexpr double kPreviewHeight = DetailPaneStateMachine::kPreviewHeight;
    static constexpr QRect kImageViewFrame { 0, 0, 105, 65 };
    static constexpr int kTabBarHeight = 44;

    explicit DetailPresentationViewController(QObject* parent = nullptr);
    ~DetailPresentationViewController() override;

    static void setContentFactory(DetailContentKind kind, DetailContentFactory factory);
    [[nodiscard]] static bool hasContentFactory(DetailContentKind kind);
    // The map screen's presenter hook: presents `annotation` in the pane `existing` (made and
    // presented over `container` on the first selection), or closes it for a cleared selection.
    // Returns the pane the container keeps, or null once there is none.
    static sv::ViewController* presentInContainer(
        TARNMapContainerViewController& container, sv::ViewController* existing, const TARNAnnotationPtr& annotation);

    [[nodiscard]] DetailPaneView* paneView() const;
    [[nodiscard]] PaneState currentState() const { return m_stateMachine.state(); }
    [[nodiscard]] PaneEdge edge() const { return m_edge; }
    [[nodiscard]] TARNAnnotationPtr annotation() const override { return m_annotation; }
    [[nodiscard]] DetailPresentationViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(DetailPresentationViewDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] const std::function<void()>& dismissalCallback() const { return m_dismissalCallback; }
    void setDismissalCallback(std::function<void()> callback) { m_dismissalCallback = std::move(callback); }
    // Every operation on it is cancelled at each presentation: the content's requests run here.
    [[nodiscard]] sv::OperationQueue& detailNetworkQueue() const { return *m_detailNetworkQueue; }
    // The aircraft photo thumbnail that floats above the pane on a phone.
    [[nodiscard]] ImageFrameView* imageView() const;
    // The pane's button bar; the content puts its buttons in it.
    [[nodiscard]] DetailTabBar* tabBarView() const;
    // Fixed when the pane is made: a window resized across a phone's width gets a new pane.
    [[nodiscard]] bool iPad() const { return m_iPad; }
    [[nodiscard]] double previewHeight() const { return kPreviewHeight; }
    // The map screen under the pane: where clicks outside the pane go, whose map pauses and
    // focuses, and whose picture the share sheet takes.
    [[nodiscard]] TARNMapContainerViewController* mapContainer() const;
    void setMapContainer(TARNMapContainerViewController* container);

    // Shows the marker's detail: the same content controller when it takes the new marker,
    // else a new one; a closed pane starts to open on a later turn of the event loop.
    void presentAnnotation(const TARNAnnotationPtr& annotation);
    // Closes the pane; the callback runs once after the delegate has heard of the closing.
    void dismiss(std::function<void()> completion) override;
    // Escape closes the pane as a click on the empty map does, the selection with it.
    bool accessibilityPerformEscape() override;
    // Beside the pane the map stays in use: clicks there reach it, and so does the keyboard.
    [[nodiscard]] bool passesClicksThrough() const override { return true; }
    // The collapse button: preview becomes open, anything else preview.
    void togglePaneState();
    // The one way the pane and its content move the pane. The velocity is the release speed of
    // a phone drag (points per second, negative upwards); the tablet ignores it.
    void transitionToState(PaneState target, double velocity = 0);
    // The first controller of the pane's navigation controller, when it is a pane content.
    [[nodiscard]] DetailPresentationView* contentViewController() const;
    [[nodiscard]] QMarginsF edgeInsets() const override;
    // The tablet pane's horizontal constraint constant: 0 closed, ± its width open.
    [[nodiscard]] double paneHorizontalOffset() const;
    // The decorations that follow the pane as it moves; the pane calls it on every move.
    void paneViewDidMove();
    // The share sheet of a marker, pointing at `sourceView` where it is a popover: a text per
    // destination, a snapshot of the map screen with the pane and a logo badge, and the marker's
    // page on the public web site; an aircraft also offers the alert activity.
    void showShareOptions(const TARNAnnotationPtr& annotation, QWidget* sourceView);
    // The alert activity comes from the alerts' library, after this one; it registers its maker
    // (given the aircraft's hex address) at start-up.
    using AlertActivityFactory = std::function<sv::Activity*(const QString& adshex)>;
    static void setAlertActivityFactory(AlertActivityFactory factory);

    // The map's GL view, if there is one.
    [[nodiscard]] TARNGLMapView* glMapView() const;
    // Whether the pane is being moved by its dynamics, its spring or the pointer.
    [[nodiscard]] bool paneIsMoving() const;
    // A phone's pane is dragged by one finger and opened from its strip by a tap; a tablet's
    // has neither (null).
    [[nodiscard]] sv::PanGestureRecognizer* panGestureRecognizer() const;
    [[nodiscard]] sv::TapGestureRecognizer* tapGestureRecognizer() const;

signals:
    // The pane came to rest in a state (tests and the screenshots wait for it).
    void paneDidSettle(PaneState state);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void traitCollectionDidChange() override;

private:
    friend class DetailPaneDynamics;
    // A new pane for `annotation`, presented once nothing stands in front of the map.
    static DetailPresentationViewController* presentNewPane(
        TARNMapContainerViewController& container, const TARNAnnotationPtr& annotation);
    // Presents `pane`, which shows its `m_annotationWhenUp` once it is up, as soon as no other
    // screen stands in front of the map.
    static void presentOnceNothingStandsInFront(
        TARNMapContainerViewController& container, DetailPresentationViewController* pane);
    // A pane made for the idiom the window played before it was resized across a phone's width
    // gives way to a new one for the marker; returns the new one.
    static DetailPresentationViewController* replacePaneOfOtherIdiom(TARNMapContainerViewController& container,
        DetailPresentationViewController* old, const TARNAnnotationPtr& annotation);
    // The old pane of a window resized across a phone's width goes, once nothing it opened
    // stands in front of it.
    void giveWayToPaneOfOtherIdiom();
    // A screen the pane opened (an aircraft's history) stands in front of it: it stays the user's
    // to close, and a pane that went now would take that screen away in its place. Answers
    // whether such a screen stands there; `then` runs again once it has gone.
    bool waitForTheScreenInFront(void (DetailPresentationViewController::*then)());
    void presentAfterRunloopCompletion();
    // The phone pane's dynamics came to rest.
    void dynamicAnimatorDidPause();
    // Reaching closed ends the controller: it dismisses itself, once.
    void dismissPane();
    [[nodiscard]] sv::ViewController* contentControllerForAnnotation(const TARNAnnotationPtr& annotation);
    void updateInteraction(const DetailPaneStateMachine::Move& move);
    void setUpDynamics();
    void updatePaneConstraints();
    void placeTabBarInPane();
    void applyRestingFrame();
    void positionImageView(const DetailPaneStateMachine::Decorations& decorations);
    void springToRestingFrame(bool dismissWhenSettled);
    void didPanView(sv::PanGestureRecognizer& pan);
    void didTapView();
    bool gestureRecognizerShouldBegin(sv::GestureRecognizer& recognizer) override;
    bool gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
        sv::GestureRecognizer& recognizer, sv::GestureRecognizer& other) override;
    [[nodiscard]] DetailPaneStateMachine::Screen screen() const;
    [[nodiscard]] DetailPassthroughView* passthroughView() const;

    QPointer<DetailPaneView> m_paneView;
    DetailPaneStateMachine m_stateMachine;
    PaneEdge m_edge = PaneEdge::Left;
    TARNAnnotationPtr m_annotation;
    DetailPresentationViewDelegate* m_delegate = nullptr;
    std::function<void()> m_dismissalCallback;
    std::unique_ptr<sv::OperationQueue> m_detailNetworkQueue;
    // Made with the controller; its view takes them once it exists.
    QPointer<ImageFrameView> m_imageView;
    QPointer<DetailTabBar> m_tabBarView;
    bool m_awaitingConstraintSetup = true;
    bool m_iPad = false;
    bool m_dismissing = false;
    // The window now plays the other idiom; the map screen has been asked for a new pane.
    bool m_idiomChangeAnnounced = false;
    // A marker came while the pane was closed: it opens on the next turn of the event loop.
    bool m_presentationPending = false;
    // A pane not up yet, waiting for the old one to go or on its way in: the marker it shows
    // once it is up, the latest chosen meanwhile.
    TARNAnnotationPtr m_annotationWhenUp;
    QPointer<TARNMapContainerViewController> m_mapContainer;
    std::unique_ptr<class DetailPaneDynamics> m_dynamics;
    QPointer<sv::PanGestureRecognizer> m_panGestureRecognizer;
    QPointer<sv::TapGestureRecognizer> m_tapGestureRecognizer;
    // Where the current drag caught the pane, in the pane.
    QPointF m_panStartLocation;
};
