#include <Platform/UI/Presentation.h>

#include <Platform/UI/AlertController.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/ViewControllerTransitioning.h>
#include <Platform/UI/Window.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace sv {

namespace {
constexpr int kAnimationMilliseconds = 250;
constexpr int kMargin = 12;
constexpr int kArrowGap = 8;
constexpr QSize kSheetSize(540, 620);
constexpr QSize kPopoverDefaultSize(320, 480);

ViewController* presentationContext(ViewController* controller)
{
    ViewController* context = controller;
    while (context && context->parentViewController())
        context = context->parentViewController();
    return context;
}
} // namespace

// The context of one custom transition: the host is the container and the card, which holds
// the presented view, is the view that arrives or leaves.
class TransitionContext : public ViewControllerContextTransitioning {
public:
    TransitionContext(PresentationHost& host, bool presenting, ViewController* presenter, ViewController* presented,
        std::function<void(bool)> done)
        : m_host(&host)
        , m_presenting(presenting)
        , m_presenter(presenter)
        , m_presented(presented)
        , m_done(std::move(done))
    {
    }
    QWidget* containerView() const override { return m_host; }
    ViewController* fromViewController() const override { return m_presenting ? m_presenter : m_presented; }
    ViewController* toViewController() const override { return m_presenting ? m_presented : m_presenter; }
    QWidget* fromView() const override { return m_presenting || !m_host ? nullptr : m_host->card(); }
    QWidget* toView() const override { return m_presenting && m_host ? m_host->card() : nullptr; }
    QRect finalFrameForViewController(const ViewController* controller) const override
    {
        // Both fill the window: the presented view over it, the presenter under it.
        const bool ours = controller && (controller == m_presented.data() || controller == m_presenter.data());
        return ours && m_host ? m_host->rect() : QRect();
    }
    void completeTransition(bool finished) override
    {
        if (auto done = std::exchange(m_done, {}))
            done(finished);
    }
    void setDone(std::function<void(bool)> done) { m_done = std::move(done); }

private:
    QPointer<PresentationHost> m_host;
    bool m_presenting;
    QPointer<ViewController> m_presenter;
    QPointer<ViewController> m_presented;
    std::function<void(bool)> m_done;
};

PopoverPresentationController::PopoverPresentationController(ViewController* presented)
    : QObject(presented)
    , m_presented(presented)
{
}

void PopoverPresentationController::setBarButtonItem(BarButtonItem* item)
{
    m_barButtonItem = item;
}

QRect PopoverPresentationController::anchorInWindow(const QWidget* window) const
{
    auto mapped = [window](const QWidget* from, const QRect& rect) {
        const QPoint topLeft = window->mapFromGlobal(from->mapToGlobal(rect.topLeft()));
        return QRect(topLeft, rect.size());
    };
    if (m_barButtonItem && m_barButtonItem->widget() && m_barButtonItem->widget()->isVisible()) {
        QWidget* shown = m_barButtonItem->widget();
        return mapped(shown, shown->rect());
    }
    if (m_sourceView)
        return mapped(m_sourceView, m_sourceRect);
    return QRect(window->rect().center(), QSize(0, 0));
}

PresentationHost::Placement PresentationHost::placementFor(ModalPresentationStyle style, const TraitCollection& traits)
{
    switch (style) {
    case ModalPresentationStyle::Popover:
        return traits.isCompactInEitherDirection() ? Placement::FullScreen : Placement::Popover;
    case ModalPresentationStyle::FormSheet:
        return traits.horizontalSizeClass == SizeClass::Compact ? Placement::FullScreen : Placement::Sheet;
    case ModalPresentationStyle::Alert:
        return Placement::Card;
    case ModalPresentationStyle::OverFullScreen:
    case ModalPresentationStyle::OverCurrentContext:
        return Placement::OverContext;
    case ModalPresentationStyle::FullScreen:
        break;
    }
    return Placement::FullScreen;
}

PresentationHost* PresentationHost::hostFor(const ViewController* presented)
{
    return presented ? presented->m_host.data() : nullptr;
}

PresentationHost::PresentationHost(Window* window, ViewController* presenting, ViewController* presented, bool animated,
    std::function<void()> completion)
    : QWidget(window)
    , m_window(window)
    , m_presenting(presenting)
    , m_presented(presented)
    , m_animated(animated)
    , m_completion(std::move(completion))
{
    setObjectName(QStringLiteral("presentation"));
    presented->m_host = this;
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    // As on the phone, the transition starts on the next turn of the event loop, so that the
    // presenter can still configure the popover after asking for it.
    QMetaObject::invokeMethod(this, &PresentationHost::begin, Qt::QueuedConnection);
}

PresentationHost::~PresentationHost()
{
    if (m_animation)
        m_animation->stop();
}

bool PresentationHost::runCustomTransition(bool presenting, std::function<void()> done)
{
    if (m_placement != Placement::FullScreen && m_placement != Placement::OverContext)
        return false;
    ViewControllerTransitioningDelegate* delegate = m_presented ? m_presented->transitioningDelegate() : nullptr;
    if (!delegate)
        return false;
    ViewControllerAnimatedTransitioning* animator = presenting
        ? delegate->animationControllerForPresentedController(m_presented, m_presenting, m_presenting)
        : delegate->animationControllerForDismissedController(m_presented);
    if (!animator)
        return false;
    QPointer<PresentationHost> guard(this);
    auto context = std::make_unique<TransitionContext>(
        *this, presenting, m_presenting, m_presented, std::function<void(bool)>());
    TransitionContext* current = context.get();
    // The context goes once the transition has ended, after the animator is done with it, unless
    // the next transition has taken its place by then.
    current->setDone([guard, current, done = std::move(done)](bool finished) {
        Q_UNUSED(finished);
        if (!guard)
            return;
        QMetaObject::invokeMethod(
            guard,
            [guard, current] {
                if (guard && guard->m_transitionContext.get() == current)
                    guard->m_transitionContext.reset();
            },
            Qt::QueuedConnection);
        done();
    });
    m_transitionContext = std::move(context);
    animator->animateTransition(*current);
    return true;
}

ViewController* PresentationHost::shownController() const
{
    return m_adapted ? m_adapted.data() : m_presented.data();
}

bool PresentationHost::presenterDisappears() const
{
    return m_placement == Placement::FullScreen;
}

void PresentationHost::begin()
{
    if (m_presentedDone || m_card || !m_presented || !m_window)
        return;
    const ModalPresentationStyle style = m_presented->modalPresentationStyle();
    m_placement = placementFor(style, m_window->traitCollection());
    if (style == ModalPresentationStyle::Popover) {
        PopoverPresentationController* popover = m_presented->popoverPresentationController();
        if (PopoverPresentationControllerDelegate* delegate = popover->delegate()) {
            if (m_placement == Placement::FullScreen) {
                ViewController* instead = delegate->viewControllerForAdaptivePresentationStyle(
                    *popover, ModalPresentationStyle::FullScreen);
                if (instead && instead != m_presented) {
                    instead->setParent(m_presented);
                    m_adapted = instead;
                }
            } else {
                delegate->prepareForPopoverPresentation(*popover);
            }
        }
    }

    // The window's own record, kept also while another program's window has the keyboard.
    m_keyboardOrigin = m_window->focusWidget();
    QWidget* content = shownController()->view();
    // The view the screen gave the keyboard while it built itself (an alert's text field) loses
    // it as the screen is placed in its card, as a view moved to another parent does.
    QPointer<QWidget> keyboardChoice = content->focusWidget();
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("presentationCard"));
    // Over its context the presented view is all there is: where it is clear, the screens
    // under it show through. So too for a see-through screen over the whole window: a filled
    // card would hide the passthrough views it leaves in sight (the map screen's bar above the
    // search's results), and they would not be drawn again until they changed.
    m_card->setAutoFillBackground(
        m_placement != Placement::OverContext && !(m_placement == Placement::FullScreen && isSeeThrough()));
    auto* layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    content->show();
    m_window->addPresentationHost(this);
    layoutContent();
    m_window->giveKeyboardToScreenComingInFront(content, keyboardChoice);
    takeKeyboardFromWhatItCovers();

    ViewController* context = presenterDisappears() ? presentationContext(m_presenting) : nullptr;
    if (context)
        context->beginAppearanceTransition(false, m_animated);
    shownController()->beginAppearanceTransition(true, m_animated);
    if (m_animated && runCustomTransition(true, [this] { finishPresentation(); }))
        return;
    if (m_animated)
        runFade(true, [this] { finishPresentation(); });
    else
        finishPresentation();
}

void PresentationHost::finishPresentation()
{
    if (m_presentedDone)
        return;
    m_presentedDone = true;
    ViewController* context = presenterDisappears() ? presentationContext(m_presenting) : nullptr;
    if (context)
        context->endAppearanceTransition();
    if (ViewController* shown = shownController())
        shown->endAppearanceTransition();
    if (auto completion = std::exchange(m_completion, {}))
        completion();
}

void PresentationHost::dismiss(bool animated, std::function<void()> completion)
{
    if (completion)
        m_dismissCompletions.push_back(std::move(completion));
    if (m_dismissing)
        return;
    m_dismissing = true;
    // A screen on its way out takes no more clicks: a second click on the button that closed it
    // would run that button's work again.
    if (m_card)
        m_card->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!m_card) {
        // Dismissed before the transition began: show and take away in one step.
        m_animated = false;
        begin();
    }
    if (!m_presentedDone) {
        if (m_animation)
            m_animation->stop();
        finishPresentation();
    }
    ViewController* context = presenterDisappears() ? presentationContext(m_presenting) : nullptr;
    if (ViewController* shown = shownController())
        shown->beginAppearanceTransition(false, animated);
    if (context)
        context->beginAppearanceTransition(true, animated);
    if (animated && runCustomTransition(false, [this] { finishDismissal(); }))
        return;
    if (animated)
        runFade(false, [this] { finishDismissal(); });
    else
        finishDismissal();
}

void PresentationHost::finishDismissal()
{
    m_dismissed = true;
    ViewController* context = presenterDisappears() ? presentationContext(m_presenting) : nullptr;
    if (ViewController* shown = shownController())
        shown->endAppearanceTransition();
    if (context)
        context->endAppearanceTransition();
    giveKeyboardBack();
    hide();
    if (m_presenting && m_presenting->m_presented == m_presented)
        m_presenting->m_presented = nullptr;
    if (m_presented) {
        m_presented->m_host = nullptr;
        m_presented->deleteLater();
    }
    auto completions = std::move(m_dismissCompletions);
    deleteLater();
    for (auto& completion : completions)
        completion();
}

void PresentationHost::giveKeyboardBack()
{
    // Hiding the view that holds the keyboard would hand it to the next view of the focus chain
    // (in a window in the background, once it comes forward), and that view may be a field that
    // acts on taking it: the map screen's search field opens the search. The keyboard goes back
    // instead to where it was as the screen came, as a desktop dialog leaves it, so that the
    // user types on there after a choice; the choice's handler runs after this and may give it
    // elsewhere. A view hidden, disabled or covered by now takes nothing, nor one the popover
    // left in use beside it, which the user could go back to all along and which may act on
    // taking the keyboard: the window keeps it then, with nobody.
    QWidget* holder = m_window ? m_window->focusWidget() : nullptr;
    if (!holder || !isAncestorOf(holder))
        return;
    QWidget* origin = m_keyboardOrigin;
    const bool back = origin && origin != m_window && origin->window() == m_window && !isAncestorOf(origin)
        && origin->isVisible() && origin->isEnabled() && m_window->isInUse(origin) && !keyboardOriginIsPassedThrough();
    if (back)
        origin->setFocus(Qt::OtherFocusReason);
    else
        m_window->setFocus(Qt::OtherFocusReason);
}

void PresentationHost::takeKeyboardFromWhatItCovers()
{
    // A screen that leaves the screens under it in use (a pane beside the map), or the view the
    // keyboard came from (the search field over its results), leaves the keyboard there: what
    // is typed goes on to what the user sees in use.
    if (!m_window || !m_card || passesClicksThrough() || keyboardOriginIsPassedThrough())
        return;
    QWidget* holder = m_window->focusWidget();
    if ((holder && isAncestorOf(holder)) || !m_window->isInUse(this))
        return;
    // The card holds it itself, with none of its buttons chosen, so that no key the user types
    // before looking at it chooses one; Tab goes on from here to its buttons.
    m_card->setFocus(Qt::OtherFocusReason);
}

bool PresentationHost::keyboardOriginIsPassedThrough() const
{
    if (!m_keyboardOrigin || !m_presented || !m_presented->m_popover)
        return false;
    const QList<QWidget*> views = m_presented->m_popover->passthroughViews();
    return std::any_of(views.begin(), views.end(),
        [this](const QWidget* view) { return view == m_keyboardOrigin || view->isAncestorOf(m_keyboardOrigin); });
}

void PresentationHost::runFade(bool in, std::function<void()> done)
{
    if (m_animation)
        m_animation->stop();
    auto* animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMilliseconds);
    animation->setStartValue(in ? 0.0 : 1.0);
    animation->setEndValue(in ? 1.0 : 0.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // The card slides from below its resting place, wherever the window's size puts that
    // meanwhile: a window resized while an alert fades in still has it centred once it is in.
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        const int travel = m_placement == Placement::Popover || m_placement == Placement::Card ? 16 : height() / 3;
        m_fadeOffset = int((1.0 - m_opacity) * travel);
        m_card->setGeometry(m_cardFrame.translated(0, m_fadeOffset));
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, done = std::move(done)] {
        m_animation = nullptr;
        m_fadeOffset = 0;
        done();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QList<QWidget*> PopoverPresentationController::passthroughViews() const
{
    QList<QWidget*> views;
    for (const QPointer<QWidget>& view : m_passthroughViews)
        if (view)
            views << view;
    return views;
}

void PopoverPresentationController::setPassthroughViews(const QList<QWidget*>& views)
{
    m_passthroughViews.clear();
    for (QWidget* view : views)
        m_passthroughViews << QPointer<QWidget>(view);
    if (PresentationHost* host = PresentationHost::hostFor(m_presented))
        host->layoutContent();
}

bool PresentationHost::isSeeThrough() const
{
    ViewController* shown = shownController();
    return shown && shown->isViewLoaded() && shown->view()->testAttribute(Qt::WA_TranslucentBackground);
}

void PresentationHost::updatePassthroughMask(const QRect& card)
{
    // A screen in front owns what it covers: a passthrough view comes through only beside the
    // card (a click into the map screen's search field beside a popover). A see-through screen
    // (the search's results over a narrow window, which leave the map screen's bar in use) lets
    // its passthrough views through wherever they are.
    const bool seeThrough = isSeeThrough();
    QRegion region(rect());
    bool passthrough = false;
    if (m_presented && m_presented->m_popover) {
        for (QWidget* view : m_presented->m_popover->passthroughViews()) {
            if (!view->isVisible() || view->window() != window())
                continue;
            QRegion opening(QRect(view->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)), view->size()));
            if (!seeThrough && m_card)
                opening -= card;
            if (opening.isEmpty())
                continue;
            region -= opening;
            passthrough = true;
        }
    }
    if (passthrough)
        setMask(region);
    else
        clearMask();
}

void PresentationHost::layoutContent()
{
    if (!m_card) {
        updatePassthroughMask({});
        return;
    }
    const QRect bounds = rect();
    QRect card;
    const QSize preferred = m_presented ? m_presented->preferredContentSize() : QSize();
    auto clamp = [&bounds](QSize size) {
        return size.boundedTo(bounds.size() - QSize(2 * kMargin, 2 * kMargin)).expandedTo(QSize(1, 1));
    };
    switch (m_placement) {
    case Placement::FullScreen:
    case Placement::OverContext:
        card = bounds;
        break;
    case Placement::Sheet: {
        QSize size(preferred.width() > 0 ? preferred.width() : kSheetSize.width(),
            preferred.height() > 0 ? preferred.height() : kSheetSize.height());
        size = clamp(size);
        card = QRect(QPoint(0, 0), size);
        card.moveCenter(bounds.center());
        break;
    }
    case Placement::Card: {
        QSize size = m_card->sizeHint().expandedTo(QSize(280, 120));
        size = clamp(size);
        card = QRect(QPoint(0, 0), size);
        card.moveCenter(bounds.center());
        // A sheet of actions on a narrow window rises from the window's foot, as on the phone,
        // leaving in sight what it is about.
        const auto* alert = qobject_cast<const AlertController*>(m_presented.data());
        if (alert && alert->preferredStyle() == AlertController::Style::ActionSheet)
            card.moveBottom(bounds.bottom() - kMargin);
        break;
    }
    case Placement::Popover: {
        QSize size(preferred.width() > 0 ? preferred.width() : kPopoverDefaultSize.width(),
            preferred.height() > 0 ? preferred.height() : kPopoverDefaultSize.height());
        size = clamp(size);
        const QRect anchor = m_presented->popoverPresentationController()->anchorInWindow(this);
        int x = anchor.center().x() - size.width() / 2;
        int y = anchor.bottom() + 1 + kArrowGap;
        if (y + size.height() > bounds.bottom() - kMargin) {
            const int above = anchor.top() - kArrowGap - size.height();
            y = above >= kMargin ? above : bounds.bottom() - kMargin - size.height();
        }
        x = std::clamp(x, kMargin, std::max(kMargin, bounds.right() - kMargin - size.width()));
        y = std::max(y, kMargin);
        card = QRect(QPoint(x, y), size);
        break;
    }
    }
    m_cardFrame = card;
    m_card->setGeometry(card.translated(0, m_fadeOffset));
    updatePassthroughMask(card);
}

void PresentationHost::mousePressEvent(QMouseEvent* event)
{
    if (m_card && !m_card->geometry().contains(event->position().toPoint()) && m_placement == Placement::Popover
        && !m_dismissing) {
        dismissPopoverByUser();
        return;
    }
    event->accept();
}

void PresentationHost::dismissPopoverByUser()
{
    QPointer<ViewController> presented = m_presented;
    dismiss(true, [presented] {
        if (presented)
            if (auto* popover = presented->popoverPresentationController())
                if (auto* delegate = popover->delegate())
                    delegate->popoverPresentationControllerDidDismissPopover(*popover);
    });
}

void PresentationHost::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && performReturn()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PresentationHost::performReturn()
{
    if (m_dismissing || !m_card || !m_window)
        return false;
    // A push button that Tab chose leaves Return to its dialog, which this card plays.
    auto* button = qobject_cast<QAbstractButton*>(m_window->focusWidget());
    if (button && m_card->isAncestorOf(button) && button->isEnabled()) {
        button->click();
        return true;
    }
    auto* alert = qobject_cast<AlertController*>(shownController());
    return alert && alert->triggerDefaultAction();
}

bool PresentationHost::performEscape()
{
    if (m_dismissing || !m_presented)
        return false;
    QPointer<PresentationHost> guard(this);
    if (ViewController* shown = shownController(); shown && shown->accessibilityPerformEscape())
        return true;
    if (!guard || m_dismissing)
        return true;
    // A popover shown over the whole of a narrow window is still the popover its delegate
    // knows: the user closed it.
    if (m_presented->modalPresentationStyle() == ModalPresentationStyle::Popover)
        dismissPopoverByUser();
    else
        m_presented->dismissViewController(true);
    return true;
}

QList<QWidget*> PresentationHost::keyboardFocusChain() const
{
    QList<QWidget*> chain;
    if (!m_card)
        return chain;
    // The view the keyboard came from may stay in use beside a popover that passes it through
    // (the map screen's search field over the search's results): Shift+Tab goes back to it. The
    // other views passed through are not reached, as one of them may act on taking the keyboard.
    if (m_keyboardOrigin && m_keyboardOrigin->isVisible() && m_keyboardOrigin->isEnabled()
        && keyboardOriginIsPassedThrough())
        chain.append(m_keyboardOrigin);
    chain += tabStopsWithin(m_card);
    return chain;
}

bool PresentationHost::passesClicksThrough() const
{
    const ViewController* shown = shownController();
    return m_card && m_placement == Placement::OverContext && shown && shown->passesClicksThrough();
}

QRegion PresentationHost::regionOfOwnViews() const
{
    if (!m_card)
        return {};
    const QRect whole(m_card->mapTo(window(), QPoint(0, 0)), m_card->size());
    ViewController* shown = shownController();
    if (!passesClicksThrough() || !shown->isViewLoaded())
        return whole;
    // As a click finds its view: one that lets the pointer through takes none.
    QRegion region;
    const QWidget* content = shown->view();
    for (const QObject* child : content->children()) {
        const auto* view = qobject_cast<const QWidget*>(child);
        if (view && view->isVisibleTo(content) && !view->testAttribute(Qt::WA_TransparentForMouseEvents))
            region += QRect(view->mapTo(window(), QPoint(0, 0)), view->size());
    }
    return region & whole;
}

QList<QWidget*> tabStopsWithin(const QWidget* container)
{
    QList<QWidget*> stops;
    if (!container)
        return stops;
    for (QWidget* view = container->nextInFocusChain(); view && view != container; view = view->nextInFocusChain()) {
        if (!container->isAncestorOf(view))
            continue;
        if ((view->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !view->focusProxy() && view->isVisibleTo(container)
            && view->isEnabled())
            stops.append(view);
    }
    return stops;
}

QWidget* firstTextFieldWithin(const QWidget* container)
{
    for (QWidget* view : tabStopsWithin(container)) {
        const auto* field = qobject_cast<const QLineEdit*>(view);
        // The editor inside a date picker's or a stepper's box only spells out their value.
        if (field && !field->isReadOnly() && !qobject_cast<const QAbstractSpinBox*>(field->parentWidget()))
            return view;
    }
    return nullptr;
}

void PresentationHost::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // A screen over its context draws its own backdrop, if any.
    if (m_placement == Placement::FullScreen || m_placement == Placement::OverContext)
        return;
    QPainter painter(this);
    const int alpha = m_placement == Placement::Popover ? 40 : 100;
    painter.fillRect(rect(), QColor(0, 0, 0, int(alpha * m_opacity)));
}

} // namespace sv
