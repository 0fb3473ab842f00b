#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>

#include <ViewControllers/DetailPaneView/DetailNavigationController.h>
#include <ViewControllers/DetailPaneView/DetailPaneDynamics.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/DetailPaneView/DetailPresentationView.h>
#include <ViewControllers/DetailPaneView/DetailShareItems.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>
#include <ViewControllers/DetailPaneView/FadingView.h>
#include <ViewControllers/DetailPaneView/ImageFrameView.h>

#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Foundation/OperationQueue.h>
#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/PanGestureRecognizer.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/ScrollView.h>
#include <Platform/UI/TapGestureRecognizer.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapViewController.h>
#include <ViewControllers/PlaneDetailView/DetailActivityProvider.h>

#include <QHash>
#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcDetailPane, "skyvane.detailpane")

namespace {

DetailPresentationViewController::AlertActivityFactory& alertActivityFactory()
{
    static DetailPresentationViewController::AlertActivityFactory factory;
    return factory;
}

QHash<int, DetailContentFactory>& contentFactories()
{
    static QHash<int, DetailContentFactory> factories;
    return factories;
}

DetailContentKind kindOf(const TARNAnnotation& annotation)
{
    return annotation.isPlane() ? DetailContentKind::Aircraft : DetailContentKind::Airport;
}

sv::TraitCollection currentTraits()
{
    if (const sv::Window* window = sv::Window::keyWindow())
        return window->traitCollection();
    return sv::Window::traitsForSize({}, sv::Window::forcedIdiom());
}

bool padIdiom()
{
    return currentTraits().idiom == sv::UserInterfaceIdiom::Pad;
}

constexpr double kSpringDuration = 0.35;
constexpr double kSpringDamping = 0.6;
constexpr double kSpringInitialVelocity = 0.1;

} // namespace

DetailPresentationViewController::DetailPresentationViewController(QObject* parent)
    : sv::ViewController(parent)
    , m_stateMachine(currentTraits().idiom == sv::UserInterfaceIdiom::Pad)
    , m_detailNetworkQueue(std::make_unique<sv::OperationQueue>("DetailPresentationViewController.detailNetworkQueue"))
{
    setObjectName(QStringLiteral("detailPresentation"));
    m_iPad = m_stateMachine.pad();
    m_imageView = new ImageFrameView(kImageViewFrame);
    m_tabBarView = new DetailTabBar;
    m_tabBarView->setGeometry(0, 0, 0, 0);
    // Over the full screen: the map stays on screen and live under the transparent root view.
    setModalPresentationStyle(sv::ModalPresentationStyle::OverFullScreen);
}

DetailPresentationViewController::~DetailPresentationViewController()
{
    m_detailNetworkQueue->cancelAllOperations();
    if (m_paneView)
        sv::ViewAnimation::removeAllAnimations(m_paneView);
    m_dynamics.reset();
    // Views never put on screen have no parent to take them.
    if (m_imageView && !m_imageView->parentWidget())
        delete m_imageView.data();
    if (m_tabBarView && !m_tabBarView->parentWidget())
        delete m_tabBarView.data();
}

void DetailPresentationViewController::setContentFactory(DetailContentKind kind, DetailContentFactory factory)
{
    contentFactories().insert(int(kind), std::move(factory));
}

bool DetailPresentationViewController::hasContentFactory(DetailContentKind kind)
{
    const auto it = contentFactories().constFind(int(kind));
    return it != contentFactories().constEnd() && it->make;
}

sv::ViewController* DetailPresentationViewController::presentInContainer(
    TARNMapContainerViewController& container, sv::ViewController* existing, const TARNAnnotationPtr& annotation)
{
    auto* pane = qobject_cast<DetailPresentationViewController*>(existing);
    const bool hasScreen = annotation && hasContentFactory(kindOf(*annotation));
    if (!hasScreen) {
        // A cleared selection closes the pane, also one about to open; so does a marker it has
        // no screen for, which leaves the new selection alone.
        if (pane
            && (pane->currentState() != PaneState::Closed || pane->m_presentationPending || pane->m_annotationWhenUp))
            pane->dismiss({});
        return pane;
    }
    if (pane && pane->m_iPad != padIdiom() && !pane->m_dismissing && !pane->isBeingDismissed()) {
        return replacePaneOfOtherIdiom(container, pane, annotation);
    }
    if (pane && pane->m_annotationWhenUp) {
        // Not up yet: it shows the latest choice once it is.
        pane->m_annotationWhenUp = annotation;
        return pane;
    }
    if (pane && !pane->isBeingDismissed()) {
        pane->presentAnnotation(annotation);
        return pane;
    }
    return presentNewPane(container, annotation);
}

DetailPresentationViewController* DetailPresentationViewController::replacePaneOfOtherIdiom(
    TARNMapContainerViewController& container, DetailPresentationViewController* old,
    const TARNAnnotationPtr& annotation)
{
    // The window was resized across a phone's width: a pane of the idiom it plays now takes the
    // old one's place and shows the same marker once the old one has gone. The old one goes on
    // a later turn, when the map screen holds the new one, so that its closing leaves the
    // selection alone; one that was still waiting to come up never does.
    old->m_dismissing = true;
    old->m_presentationPending = false;
    old->m_annotationWhenUp = nullptr;
    old->m_dismissalCallback = {};
    // A phone's open pane had paused the map it covered.
    if (!old->m_iPad)
        if (TARNGLMapView* map = old->glMapView())
            map->startRendering();
    QPointer<DetailPresentationViewController> weakOld(old);
    QMetaObject::invokeMethod(
        &container,
        [weakOld] {
            if (weakOld)
                weakOld->giveWayToPaneOfOtherIdiom();
        },
        Qt::QueuedConnection);
    // Until then it stands in front of the map, and the new one waits for it as for any screen.
    return presentNewPane(container, annotation);
}

void DetailPresentationViewController::giveWayToPaneOfOtherIdiom()
{
    if (waitForTheScreenInFront(&DetailPresentationViewController::giveWayToPaneOfOtherIdiom))
        return;
    if (presentingViewController())
        dismissViewController(false);
    else
        deleteLater();
}

bool DetailPresentationViewController::waitForTheScreenInFront(void (DetailPresentationViewController::*then)())
{
    sv::ViewController* inFront = presentedViewController();
    if (!inFront)
        return false;
    connect(inFront, &QObject::destroyed, this, then, Qt::QueuedConnection);
    return true;
}

DetailPresentationViewController* DetailPresentationViewController::presentNewPane(
    TARNMapContainerViewController& container, const TARNAnnotationPtr& annotation)
{
    auto* pane = new DetailPresentationViewController;
    pane->setDelegate(&container);
    pane->setMapContainer(&container);
    pane->m_annotationWhenUp = annotation;
    presentOnceNothingStandsInFront(container, pane);
    return pane;
}

void DetailPresentationViewController::presentOnceNothingStandsInFront(
    TARNMapContainerViewController& container, DetailPresentationViewController* pane)
{
    QPointer<DetailPresentationViewController> weakPane(pane);
    // Another screen stands in front of the map: a pane on its way out, or a screen still there
    // when a marker is chosen from outside it (a link's selection taken up after its poll). The
    // pane comes up once that screen has gone, instead of being refused and leaving the map with
    // a selection it never shows.
    if (sv::ViewController* inFront = container.presentedViewController()) {
        QObject::connect(
            inFront, &QObject::destroyed, &container,
            [&container, weakPane] {
                // A pane dismissed meanwhile has already gone (see dismiss).
                if (weakPane && weakPane->m_annotationWhenUp)
                    presentOnceNothingStandsInFront(container, weakPane);
            },
            Qt::QueuedConnection);
        return;
    }
    // The presentation begins on a later turn of the event loop: a marker chosen or a selection
    // cleared until then is the pane's to take up (see presentInContainer and dismiss).
    container.presentViewController(pane, false, [weakPane] {
        if (weakPane && weakPane->m_annotationWhenUp)
            weakPane->presentAnnotation(std::exchange(weakPane->m_annotationWhenUp, nullptr));
    });
}

DetailPaneView* DetailPresentationViewController::paneView() const
{
    return m_paneView;
}
ImageFrameView* DetailPresentationViewController::imageView() const
{
    return m_imageView;
}
DetailTabBar* DetailPresentationViewController::tabBarView() const
{
    return m_tabBarView;
}

TARNMapContainerViewController* DetailPresentationViewController::mapContainer() const
{
    return m_mapContainer;
}

void DetailPresentationViewController::setMapContainer(TARNMapContainerViewController* container)
{
    m_mapContainer = container;
    if (DetailPassthroughView* root = passthroughView())
        root->setPassthroughTarget(container && container->isViewLoaded() ? container->view() : nullptr);
}

TARNGLMapView* DetailPresentationViewController::glMapView() const
{
    if (!m_mapContainer || !m_mapContainer->mapVC())
        return nullptr;
    return m_mapContainer->mapVC()->glMapView();
}

DetailPassthroughView* DetailPresentationViewController::passthroughView() const
{
    return qobject_cast<DetailPassthroughView*>(viewIfLoaded());
}

void DetailPresentationViewController::loadView()
{
    auto* root = new DetailPassthroughView;
    if (m_mapContainer && m_mapContainer->isViewLoaded())
        root->setPassthroughTarget(m_mapContainer->view());
    setView(root);
}

void DetailPresentationViewController::viewDidLoad()
{
    QWidget* root = view();
    m_imageView->setParent(root);
    m_imageView->show();
    m_paneView = new DetailPaneView(root);
    m_paneView->setPresentingVC(this);
    m_paneView->setFrame(QRectF(root->rect()));
    m_paneView->raise();
    m_paneView->show();
}

void DetailPresentationViewController::viewWillAppear(bool animated)
{
    sv::ViewController::viewWillAppear(animated);
    if (m_dynamics)
        m_dynamics->setListening(true);
}

void DetailPresentationViewController::viewWillDisappear(bool animated)
{
    sv::ViewController::viewWillDisappear(animated);
    if (m_dynamics)
        m_dynamics->setListening(false);
}

void DetailPresentationViewController::viewDidDisappear(bool animated)
{
    sv::ViewController::viewDidDisappear(animated);
    if (!isBeingDismissed())
        return;
    if (m_delegate)
        m_delegate->detailViewDidClose(*this);
    if (auto callback = std::exchange(m_dismissalCallback, {}))
        callback();
}

void DetailPresentationViewController::viewDidLayoutSubviews()
{
    sv::ViewController::viewDidLayoutSubviews();
    placeTabBarInPane();
    if (std::exchange(m_awaitingConstraintSetup, false)) {
        setUpDynamics();
        return;
    }
    // A new size: stop whatever moves the pane and put it where its state puts it.
    if (m_dynamics)
        m_dynamics->removeAllBehaviours(true);
    updatePaneConstraints();
    applyRestingFrame();
}

void DetailPresentationViewController::traitCollectionDidChange()
{
    sv::ViewController::traitCollectionDidChange();
    updatePaneConstraints();
    if (m_iPad == padIdiom() || m_idiomChangeAnnounced)
        return;
    // Once the window's new size is laid out, the map screen shows the marker again, in a pane
    // made for the idiom the window plays now.
    m_idiomChangeAnnounced = true;
    QPointer<DetailPresentationViewController> weakSelf(this);
    QMetaObject::invokeMethod(
        this,
        [weakSelf] {
            if (weakSelf && weakSelf->m_mapContainer && weakSelf->m_annotation && !weakSelf->m_dismissing
                && !weakSelf->isBeingDismissed() && weakSelf->m_iPad != padIdiom())
                weakSelf->m_mapContainer->showDetailPaneForAnnotation(weakSelf->m_annotation);
        },
        Qt::QueuedConnection);
}

DetailPaneStateMachine::Screen DetailPresentationViewController::screen() const
{
    DetailPaneStateMachine::Screen result;
    QWidget* root = viewIfLoaded();
    result.bounds = root ? QSizeF(root->size()) : QSizeF();
    result.pad = m_iPad;
    const sv::TraitCollection traits = traitCollection();
    result.compactWidth = traits.horizontalSizeClass == sv::SizeClass::Compact;
    result.compactHeight = traits.verticalSizeClass == sv::SizeClass::Compact;
    return result;
}

void DetailPresentationViewController::setUpDynamics()
{
    updatePaneConstraints();
    applyRestingFrame();
    if (m_iPad) {
        m_tabBarView->setParent(m_paneView);
        placeTabBarInPane();
        m_tabBarView->show();
        m_tabBarView->raise();
        return;
    }
    m_tabBarView->setParent(view());
    m_tabBarView->show();
    m_tabBarView->raise();
    m_dynamics = std::make_unique<DetailPaneDynamics>(*this, view(), m_paneView);
    m_dynamics->setListening(appearanceState() != AppearanceState::Disappeared);
    m_tabBarView->collapseButton()->addTarget(
        this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { togglePaneState(); });

    m_panGestureRecognizer = new sv::PanGestureRecognizer(
        [this](sv::GestureRecognizer& recognizer) { didPanView(static_cast<sv::PanGestureRecognizer&>(recognizer)); });
    m_panGestureRecognizer->setMaximumNumberOfTouches(1);
    m_panGestureRecognizer->setDelegate(this);
    sv::addGestureRecognizer(m_paneView, m_panGestureRecognizer);
    m_tapGestureRecognizer = new sv::TapGestureRecognizer([this](sv::GestureRecognizer&) { didTapView(); });
    m_tapGestureRecognizer->setDelegate(this);
    sv::addGestureRecognizer(m_paneView, m_tapGestureRecognizer);
    paneViewDidMove();
}

sv::PanGestureRecognizer* DetailPresentationViewController::panGestureRecognizer() const
{
    return m_panGestureRecognizer;
}

sv::TapGestureRecognizer* DetailPresentationViewController::tapGestureRecognizer() const
{
    return m_tapGestureRecognizer;
}

bool DetailPresentationViewController::gestureRecognizerShouldBegin(sv::GestureRecognizer& recognizer)
{
    if (&recognizer == m_tapGestureRecognizer)
        return m_stateMachine.tapShouldBegin();
    if (&recognizer != m_panGestureRecognizer || !m_paneView)
        return true;
    DetailPaneStateMachine::PanQuery query;
    query.velocityY = m_panGestureRecognizer->velocityInView(m_paneView).y();
    query.touchY = m_panGestureRecognizer->locationInView(m_paneView).y();
    if (DetailPresentationView* content = contentViewController()) {
        query.hasContent = true;
        query.contentInteractionEnabled = content->interactionEnabled();
        if (const sv::ScrollView* list = content->collectionView()) {
            query.hasList = true;
            query.listAtTop = list->contentOffset().y() <= 0;
        }
    }
    if (DetailPaneStateMachine::panShouldBegin(query) == DetailPaneStateMachine::PanAnswer::Begin)
        return true;
    // The touch belongs to the content: whatever a half-made drag moved goes back in place.
    updatePaneConstraints();
    applyRestingFrame();
    return false;
}

bool DetailPresentationViewController::gestureRecognizerShouldBeRequiredToFailByGestureRecognizer(
    sv::GestureRecognizer& recognizer, sv::GestureRecognizer& other)
{
    // Everything else in the pane, the content's scrolling included, waits for the pane's drag
    // to fail; a tap on the strip does not.
    return &recognizer == m_panGestureRecognizer && &other != m_tapGestureRecognizer;
}

void DetailPresentationViewController::didPanView(sv::PanGestureRecognizer& pan)
{
    if (!m_paneView || !m_dynamics)
        return;
    const QPointF location = pan.locationInView(m_paneView);
    switch (pan.state()) {
    case sv::GestureRecognizer::State::Began:
        m_panStartLocation = location;
        // Caught in flight, the pane stops where it is; the rest this causes settles nothing.
        m_dynamics->setDragging(true);
        m_dynamics->removeAllBehaviours(true);
        break;
    case sv::GestureRecognizer::State::Changed: {
        QRectF frame = m_paneView->frame();
        frame.moveTop(frame.top() - (m_panStartLocation.y() - location.y()));
        // Never above the top of the screen.
        if (frame.top() < 0)
            frame.moveTop(0);
        m_paneView->setFrame(frame);
        break;
    }
    case sv::GestureRecognizer::State::Ended: {
        m_dynamics->setDragging(false);
        const double velocity = pan.velocityInView(m_paneView).y() * 0.5;
        const double height = view()->height();
        transitionToState(
            DetailPaneStateMachine::releaseTarget(velocity, m_paneView->frame().top(), height, currentState()),
            velocity);
        break;
    }
    default:
        // Cancelled: the pane stays where it is until the next move or layout.
        m_dynamics->setDragging(false);
        break;
    }
}

void DetailPresentationViewController::didTapView()
{
    transitionToState(PaneState::Open, 0);
}

void DetailPresentationViewController::placeTabBarInPane()
{
    // On a tablet the bar lies inside the pane along its bottom, whatever the pane's size.
    if (m_tabBarView && m_paneView && m_tabBarView->parentWidget() == m_paneView)
        m_tabBarView->setGeometry(0, m_paneView->height() - kTabBarHeight, m_paneView->width(), kTabBarHeight);
}

void DetailPresentationViewController::updatePaneConstraints()
{
    if (!m_paneView)
        return;
    const DetailPaneStateMachine::Screen current = screen();
    m_paneView->setRestingFrame(DetailPaneStateMachine::restingFrame(currentState(), current, m_edge));
    RectCorners corners = kNoCorners;
    if (m_iPad && !current.compactWidth)
        corners = m_edge == PaneEdge::Right ? static_cast<unsigned>(RectCorner::BottomLeft)
                                            : static_cast<unsigned>(RectCorner::BottomRight);
    m_tabBarView->setRoundedCorners(corners);
}

void DetailPresentationViewController::applyRestingFrame()
{
    if (!m_paneView || paneIsMoving() || !m_paneView->restingFrame())
        return;
    m_paneView->setFrame(*m_paneView->restingFrame());
}

bool DetailPresentationViewController::paneIsMoving() const
{
    return (m_paneView && sv::ViewAnimation::isAnimating(m_paneView))
        || (m_dynamics && (m_dynamics->isRunning() || m_dynamics->isDragging()));
}

void DetailPresentationViewController::presentAnnotation(const TARNAnnotationPtr& annotation)
{
    if (!annotation)
        return;
    loadViewIfNeeded();
    m_detailNetworkQueue->cancelAllOperations();
    if (m_iPad) {
        const double width = view()->width();
        m_edge = DetailPaneStateMachine::edgeForMarker(annotation->screenPoint().x(), width);
    }
    updatePaneConstraints();
    applyRestingFrame();
    m_imageView->setAlpha(0.0);
    m_annotation = annotation;
    m_paneView->setViewController(contentControllerForAnnotation(annotation));
    if (currentState() == PaneState::Closed && !std::exchange(m_presentationPending, true))
        QMetaObject::invokeMethod(
            this, &DetailPresentationViewController::presentAfterRunloopCompletion, Qt::QueuedConnection);
}

void DetailPresentationViewController::presentAfterRunloopCompletion()
{
    // A dismissal since the marker came has the last word.
    if (!std::exchange(m_presentationPending, false))
        return;
    transitionToState(currentTraits().idiom == sv::UserInterfaceIdiom::Pad ? PaneState::Open : PaneState::Preview, 0);
}

sv::ViewController* DetailPresentationViewController::contentControllerForAnnotation(
    const TARNAnnotationPtr& annotation)
{
    const DetailContentFactory factory = contentFactories().value(int(kindOf(*annotation)));
    if (auto* navigation = qobject_cast<DetailNavigationController*>(m_paneView->viewController())) {
        const QList<sv::ViewController*> stack = navigation->viewControllers();
        if (!stack.isEmpty() && factory.reuse && factory.reuse(*stack.first(), annotation))
            return navigation;
    }
    if (!factory.make)
        return nullptr;
    sv::ViewController* content = factory.make(annotation);
    if (!content)
        return nullptr;
    if (auto* presentation = dynamic_cast<DetailPresentationView*>(content))
        presentation->setPresentingVC(this);
    return new DetailNavigationController(content);
}

DetailPresentationView* DetailPresentationViewController::contentViewController() const
{
    auto* navigation = m_paneView ? qobject_cast<DetailNavigationController*>(m_paneView->viewController()) : nullptr;
    if (!navigation)
        return nullptr;
    const QList<sv::ViewController*> stack = navigation->viewControllers();
    return stack.isEmpty() ? nullptr : dynamic_cast<DetailPresentationView*>(stack.first());
}

void DetailPresentationViewController::dismiss(std::function<void()> completion)
{
    if (m_annotationWhenUp) {
        // Never shown, it goes at once (through its presentation once it has one), and as a
        // shown pane goes once closed: the owner hears of it (and of the marker it was to show)
        // before the completion runs.
        m_annotation = std::exchange(m_annotationWhenUp, nullptr);
        m_dismissing = true;
        if (presentingViewController()) {
            // viewDidDisappear tells the owner.
            m_dismissalCallback = std::move(completion);
            dismissViewController(false);
            return;
        }
        if (m_delegate)
            m_delegate->detailViewDidClose(*this);
        if (completion)
            completion();
        deleteLater();
        return;
    }
    m_dismissalCallback = std::move(completion);
    // A marker about to be shown is not shown.
    m_presentationPending = false;
    transitionToState(PaneState::Closed, 0);
}

bool DetailPresentationViewController::accessibilityPerformEscape()
{
    if (TARNGLMapView* map = glMapView(); map && map->selectedAnnotation()) {
        map->selectAnnotation(nullptr);
        return true;
    }
    if (!m_dismissing)
        dismiss({});
    return true;
}

void DetailPresentationViewController::togglePaneState()
{
    transitionToState(DetailPaneStateMachine::toggleTarget(currentState()), 0);
}

void DetailPresentationViewController::transitionToState(PaneState target, double velocity)
{
    DetailPresentationView* content = contentViewController();
    if (target == PaneState::Preview && content)
        content->viewWillTransitionToPreview();
    const DetailPaneStateMachine::Move move = m_stateMachine.transitionToState(target, velocity);
    updateInteraction(move);
    if (!isViewLoaded() || m_awaitingConstraintSetup) {
        // Not laid out yet: the set-up puts the pane where its state says.
        return;
    }
    if (!m_iPad) {
        if (m_dynamics)
            m_dynamics->applyBehaviours(move.to, velocity);
        updatePaneConstraints();
        return;
    }
    if (content && move.contentFullscreenProgress)
        content->viewWillTransitionToFullscreen(*move.contentFullscreenProgress);
    updatePaneConstraints();
    springToRestingFrame(move.dismissWhenSettled);
}

void DetailPresentationViewController::updateInteraction(const DetailPaneStateMachine::Move& move)
{
    if (DetailPresentationView* content = contentViewController())
        content->setInteractionEnabled(move.contentInteractionEnabled);
    if (!move.mapRenderingPaused || currentTraits().idiom == sv::UserInterfaceIdiom::Pad)
        return;
    if (TARNGLMapView* map = glMapView()) {
        if (*move.mapRenderingPaused)
            map->pauseRendering();
        else
            map->startRendering();
    }
}

void DetailPresentationViewController::springToRestingFrame(bool dismissWhenSettled)
{
    QPointer<DetailPresentationViewController> weakSelf(this);
    sv::ViewAnimation::animateWithSpring(
        kSpringDuration, 0, kSpringDamping, kSpringInitialVelocity,
        [weakSelf] {
            if (!weakSelf)
                return;
            if (DetailPresentationView* content = weakSelf->contentViewController())
                content->setInteractionEnabled(true);
            if (const auto resting = weakSelf->m_paneView->restingFrame())
                weakSelf->m_paneView->setFrame(*resting);
        },
        [weakSelf, dismissWhenSettled](bool finished) {
            if (!weakSelf || !finished)
                return;
            emit weakSelf->paneDidSettle(weakSelf->currentState());
            if (dismissWhenSettled)
                weakSelf->dismissPane();
        });
}

void DetailPresentationViewController::dynamicAnimatorDidPause()
{
    updatePaneConstraints();
    applyRestingFrame();
    emit paneDidSettle(currentState());
    if (currentState() == PaneState::Closed)
        dismissPane();
}

void DetailPresentationViewController::dismissPane()
{
    // A marker presented meanwhile has moved the pane up again, or is about to: it stays.
    if (currentState() != PaneState::Closed || m_presentationPending || m_dismissing)
        return;
    if (waitForTheScreenInFront(&DetailPresentationViewController::dismissPane))
        return;
    m_dismissing = true;
    QPointer<TARNMapContainerViewController> container = m_mapContainer;
    dismissViewController(false, [container] {
        if (container && container->mapVC() && container->mapVC()->glMapView())
            container->mapVC()->glMapView()->setInFocusMode(false);
    });
}

QMarginsF DetailPresentationViewController::edgeInsets() const
{
    DetailPaneStateMachine::Screen current = screen();
    current.compactWidth = currentTraits().horizontalSizeClass == sv::SizeClass::Compact;
    return DetailPaneStateMachine::edgeInsets(current, m_edge);
}

double DetailPresentationViewController::paneHorizontalOffset() const
{
    if (currentState() == PaneState::Closed)
        return 0;
    const double w = DetailPaneStateMachine::sidePaneWidth(screen());
    return m_edge == PaneEdge::Left ? w : -w;
}

void DetailPresentationViewController::paneViewDidMove()
{
    if (!m_paneView || !isViewLoaded())
        return;
    const DetailPaneStateMachine::Screen current = screen();
    const QRectF frame = m_paneView->frame();
    DetailPresentationView* content = contentViewController();
    const DetailPaneStateMachine::Decorations decorations = DetailPaneStateMachine::decorations(
        frame.top(), frame.left(), frame.width(), current, content != nullptr, QSizeF(m_imageView->frame().size()));
    if (!m_iPad) {
        positionImageView(decorations);
        if (content) {
            if (DetailPassthroughView* root = passthroughView(); root && decorations.backdropAlpha)
                root->backdropView()->setAlpha(*decorations.backdropAlpha);
            const double p = decorations.progress.value_or(0);
            auto* navigation = qobject_cast<DetailNavigationController*>(m_paneView->viewController());
            if (DetailNavigationBar* bar = navigation ? navigation->detailNavigationBar() : nullptr) {
                bar->shadowView()->setAlpha(p);
                if (current.compactHeight) {
                    bar->dragLozenge()->setAlpha(0);
                } else {
                    bar->dragLozenge()->setAlpha(1 - p);
                    bar->setTitleVerticalPositionAdjustment((1 - p) * bar->defaultTitleOffset());
                }
            }
            content->viewWillTransitionToFullscreen(p);
        }
    }
    m_tabBarView->collapseButton()->setImageRotation(decorations.chevronRotation);
    m_tabBarView->setShadowOpacity(decorations.tabBarShadowOpacity);
    if (decorations.tabBarFrame && m_tabBarView->parentWidget() == view())
        m_tabBarView->setGeometry(decorations.tabBarFrame->toRect());
    else if (m_tabBarView->parentWidget() == m_paneView)
        placeTabBarInPane();
}

void DetailPresentationViewController::positionImageView(const DetailPaneStateMachine::Decorations& decorations)
{
    if (decorations.imageViewCenter)
        m_imageView->setCenter(*decorations.imageViewCenter);
}

void DetailPresentationViewController::setAlertActivityFactory(AlertActivityFactory factory)
{
    alertActivityFactory() = std::move(factory);
}

void DetailPresentationViewController::showShareOptions(const TARNAnnotationPtr& annotation, QWidget* sourceView)
{
    if (!annotation || presentedViewController())
        return;
    auto textProvider = std::make_shared<DetailActivityProvider>(annotation);
    const QUrl address = DetailShareItems::webAddress(*annotation, sv::ServiceConfiguration::shared().websiteURL());
    QWidget* mapScreen = m_mapContainer && m_mapContainer->isViewLoaded() ? m_mapContainer->view() : nullptr;
    const QImage snapshot = DetailShareItems::snapshot(mapScreen, view(), sv::imageNamed(QStringLiteral("share-logo")));
    if (snapshot.isNull())
        return;
    QList<sv::Activity*> activities;
    if (annotation->isPlane() && alertActivityFactory())
        if (sv::Activity* alert = alertActivityFactory()(annotation->uniqueID()))
            activities.append(alert);
    std::vector<sv::ActivityItem> items { sv::ActivityItem(textProvider), sv::ActivityItem(snapshot) };
    if (address.isValid())
        items.emplace_back(address);
    auto* sheet = new sv::ActivityViewController(std::move(items), activities);
    sheet->setExcludedActivityTypes({ sv::ActivityType::PostToWeibo, sv::ActivityType::AssignToContact,
        sv::ActivityType::Print, sv::ActivityType::CopyToPasteboard });
    if (sv::PopoverPresentationController* popover = sheet->popoverPresentationController()) {
        popover->setSourceView(sourceView);
        if (sourceView)
            popover->setSourceRect(sourceView->rect());
    }
    presentViewController(sheet, true);
}
