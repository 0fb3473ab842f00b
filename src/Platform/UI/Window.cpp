#include <Platform/UI/Window.h>

#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/ViewController.h>

#include <QEvent>
#include <QKeyEvent>
#include <QRegion>
#include <QResizeEvent>

#include <algorithm>

namespace sv {

namespace {
std::optional<UserInterfaceIdiom> g_forcedIdiom;
QPointer<Window> g_keyWindow;

bool stackIsMoving(const ViewController* controller)
{
    if (!controller)
        return false;
    if (auto* navigation = qobject_cast<const NavigationController*>(controller);
        navigation && navigation->isTransitioning())
        return true;
    const QList<ViewController*> children = controller->childViewControllers();
    return std::any_of(children.begin(), children.end(), stackIsMoving);
}

// The first of `stops` after `view` in the window's focus order, or before it for `next` false.
QWidget* stopFollowing(QWidget* view, const QList<QWidget*>& stops, bool next)
{
    for (QWidget* other = next ? view->nextInFocusChain() : view->previousInFocusChain(); other && other != view;
         other = next ? other->nextInFocusChain() : other->previousInFocusChain())
        if (stops.contains(other))
            return other;
    return next ? stops.first() : stops.last();
}
} // namespace

Window::Window(QWidget* parent)
    : QWidget(parent)
    , m_tintColor(0, 122, 255)
{
    setObjectName(QStringLiteral("window"));
    m_traits = traitsForSize(size(), g_forcedIdiom);
}

Window::~Window()
{
    // The root's view is a child widget of this window; the controller goes first so that it
    // never sees a view that is half destroyed.
    delete m_root.data();
}

void Window::setForcedIdiom(std::optional<UserInterfaceIdiom> idiom)
{
    g_forcedIdiom = idiom;
}
std::optional<UserInterfaceIdiom> Window::forcedIdiom()
{
    return g_forcedIdiom;
}
Window* Window::keyWindow()
{
    return g_keyWindow;
}

TraitCollection Window::traitsForSize(QSize size, std::optional<UserInterfaceIdiom> forced)
{
    TraitCollection traits;
    const bool narrow = size.width() > 0 && size.width() < kPhoneMaxWidth;
    traits.idiom = forced.value_or(narrow ? UserInterfaceIdiom::Phone : UserInterfaceIdiom::Pad);
    if (traits.idiom == UserInterfaceIdiom::Pad && !narrow) {
        traits.horizontalSizeClass = SizeClass::Regular;
        traits.verticalSizeClass = SizeClass::Regular;
    } else {
        // A phone is compact across; in landscape it is compact in height too.
        const bool landscape = size.width() > size.height();
        traits.horizontalSizeClass = SizeClass::Compact;
        traits.verticalSizeClass = landscape ? SizeClass::Compact : SizeClass::Regular;
    }
    return traits;
}

TraitCollection Window::traitCollection() const
{
    return m_traits;
}

void Window::setRootViewController(ViewController* controller)
{
    if (m_root == controller)
        return;
    if (m_root) {
        if (m_root->appearanceState() == ViewController::AppearanceState::Appeared) {
            m_root->beginAppearanceTransition(false, false);
            m_root->endAppearanceTransition();
        }
        m_root->deleteLater();
    }
    m_root = controller;
    if (!controller)
        return;
    controller->setParent(this);
    QWidget* rootView = controller->view();
    rootView->setParent(this);
    rootView->lower();
    layoutContent();
    rootView->show();
    if (isVisible()) {
        controller->beginAppearanceTransition(true, false);
        controller->endAppearanceTransition();
    }
}

void Window::makeKeyAndVisible()
{
    g_keyWindow = this;
    const bool wasVisible = isVisible();
    show();
    if (!wasVisible && m_root && m_root->appearanceState() == ViewController::AppearanceState::Disappeared) {
        m_root->beginAppearanceTransition(true, false);
        m_root->endAppearanceTransition();
    }
}

void Window::setTintColor(const QColor& colour)
{
    m_tintColor = colour;
    update();
}

void Window::addPresentationHost(PresentationHost* host)
{
    host->setParent(this);
    host->setGeometry(rect());
    host->raise();
    host->show();
}

bool Window::isInTransition() const
{
    // Every presentation has its host among the window's children, whoever presented it.
    for (const PresentationHost* host : findChildren<PresentationHost*>(Qt::FindDirectChildrenOnly))
        if (host->isInTransition() || stackIsMoving(host->presented()))
            return true;
    return stackIsMoving(m_root);
}

void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The screens lay out for the new size with the new size's traits, as a phone turning
    // round tells its screens of the new traits before their layout: a pane laid out first
    // would rest where the old traits put it.
    const TraitCollection traits = traitsForSize(size(), g_forcedIdiom);
    if (traits != m_traits) {
        m_traits = traits;
        emit traitCollectionChanged();
        if (m_root)
            m_root->notifyTraitCollectionChanged();
    }
    layoutContent();
}

bool Window::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        g_keyWindow = this;
        // Coming forward with nothing holding the keyboard (its holder was closed), the window
        // keeps it itself: the desktop would otherwise hand it to the first field of the chain,
        // and a search field that takes the keyboard opens the search the user never asked for.
        if (!focusWidget())
            setFocus(Qt::ActiveWindowFocusReason);
    }
    return QWidget::event(event);
}

PresentationHost* Window::frontPresentation() const
{
    const QList<QWidget*> layers = layersInUse();
    return layers.isEmpty() ? nullptr : qobject_cast<PresentationHost*>(layers.last());
}

QList<QWidget*> Window::layersInUse() const
{
    QList<QWidget*> layers;
    // The hosts stack in the order they were raised: the last is in front.
    const QObjectList children = this->children();
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        auto* host = qobject_cast<PresentationHost*>(*child);
        if (!host || !host->isVisible() || host->isDismissing())
            continue;
        layers.prepend(host);
        if (!host->passesClicksThrough())
            return layers;
    }
    if (m_root && m_root->isViewLoaded())
        layers.prepend(m_root->view());
    return layers;
}

QList<QWidget*> Window::keyboardFocusChain() const
{
    QList<QWidget*> chain;
    // What the layers in front of one cover: a view under them is reached where a click
    // reaches it, beside them.
    QRegion covered;
    const QList<QWidget*> layers = layersInUse();
    for (auto layer = layers.crbegin(); layer != layers.crend(); ++layer) {
        auto* host = qobject_cast<PresentationHost*>(*layer);
        QList<QWidget*> views = host ? host->keyboardFocusChain() : tabStopsWithin(*layer);
        views.removeIf([&covered, this](const QWidget* view) {
            return (QRegion(QRect(view->mapTo(this, QPoint(0, 0)), view->size())) - covered).isEmpty();
        });
        // The layers under come first in the window's order, as they were made first.
        chain = views + chain;
        if (host)
            covered += host->regionOfOwnViews();
    }
    return chain;
}

void Window::giveKeyboardToScreenComingInFront(QWidget* screen, QWidget* choice)
{
    if (!screen || !isInUse(screen))
        return;
    QWidget* target = choice && screen->isAncestorOf(choice) ? choice : firstTextFieldWithin(screen);
    if (target)
        target->setFocus(Qt::OtherFocusReason);
}

bool Window::isInUse(const QWidget* view) const
{
    if (!view)
        return false;
    const QList<QWidget*> layers = layersInUse();
    return std::any_of(layers.begin(), layers.end(),
        [view](const QWidget* layer) { return layer == view || layer->isAncestorOf(view); });
}

bool Window::performEscape()
{
    PresentationHost* front = frontPresentation();
    return front && front->performEscape();
}

bool Window::focusNextPrevChild(bool next)
{
    // The views of the window, those of the presented screens too, hand Tab up to here.
    PresentationHost* front = frontPresentation();
    if (!front)
        return QWidget::focusNextPrevChild(next);
    QWidget* holder = focusWidget();
    if (holder && !holder->isVisible() && front->isAncestorOf(holder)) {
        // A view of the screen in front hidden while it holds the keyboard keeps it while the
        // screen lays out: a list that builds its rows anew shows the view again at once, and
        // the keyboard stays where the user was. Sent back to the screen's first view, it never
        // got past a list whose rows are built anew as often as the user presses Tab. A view
        // that stays hidden, or comes back disabled, hands the keyboard on from where it stood:
        // left with it, the keyboard would be nowhere once the window is active again.
        QMetaObject::invokeMethod(
            this,
            [this, next, gone = QPointer<QWidget>(holder)] {
                if (gone && gone == focusWidget() && !(gone->isVisible() && gone->isEnabled()))
                    moveKeyboardAlongChain(next);
            },
            Qt::QueuedConnection);
        return true;
    }
    moveKeyboardAlongChain(next);
    return true;
}

void Window::moveKeyboardAlongChain(bool next)
{
    PresentationHost* front = frontPresentation();
    if (!front) {
        QWidget::focusNextPrevChild(next);
        return;
    }
    // A view behind the screen in front may act on taking the keyboard (the map screen's search
    // field opens the search, which takes the popover's place): the keyboard stays in front.
    const QList<QWidget*> chain = keyboardFocusChain();
    if (chain.isEmpty())
        return;
    QWidget* holder = focusWidget();
    const qsizetype at = chain.indexOf(holder);
    QWidget* target = nullptr;
    if (at >= 0) {
        target = chain.at((at + (next ? 1 : chain.size() - 1)) % chain.size());
    } else if (holder && front->isAncestorOf(holder)) {
        // A view of the screen in front that no longer takes the keyboard (hidden or disabled)
        // hands it on from where it stood, as Qt's own Tab does.
        target = stopFollowing(holder, chain, next);
    } else {
        // From nowhere, into the screen in front first.
        const QList<QWidget*> own = front->keyboardFocusChain();
        const QList<QWidget*>& start = own.isEmpty() ? chain : own;
        target = next ? start.first() : start.last();
    }
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void Window::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && performEscape()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Window::layoutContent()
{
    if (m_root && m_root->isViewLoaded())
        m_root->view()->setGeometry(rect());
    for (auto* host : findChildren<PresentationHost*>(Qt::FindDirectChildrenOnly)) {
        host->setGeometry(rect());
        host->layoutContent();
    }
}

} // namespace sv
