#include <Platform/UI/ViewController.h>

#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/Presentation.h>
#include <Platform/UI/Window.h>

#include <QEvent>
#include <QLoggingCategory>
#include <QMetaObject>

Q_LOGGING_CATEGORY(lcUi, "skyvane.ui")

namespace sv {

ViewController::ViewController(QObject* parent)
    : QObject(parent)
{
}

ViewController::~ViewController()
{
    if (m_presented && m_presented->m_host)
        delete m_presented->m_host.data();
    if (m_host) {
        PresentationHost* host = m_host;
        m_host = nullptr;
        host->deleteLater();
    }
    if (m_presenting && m_presenting->m_presented == this)
        m_presenting->m_presented = nullptr;
    if (m_parent)
        m_parent->removeChild(this);
    // Children go while this view, and so theirs, still stands: a map tears its GL layer down
    // in its own view's context.
    const QList<ViewController*> children = childViewControllers();
    for (ViewController* child : children)
        delete child;
    delete m_view.data();
}

QWidget* ViewController::view()
{
    if (!m_view && !m_loadingView) {
        m_loadingView = true;
        loadView();
        if (!m_view)
            setView(new QWidget);
        m_loadingView = false;
        viewDidLoad();
    }
    return m_view;
}

void ViewController::loadView()
{
    setView(new QWidget);
}

void ViewController::setView(QWidget* view)
{
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = view;
    if (view) {
        if (view->objectName().isEmpty())
            view->setObjectName(QString::fromLatin1(metaObject()->className()) + QStringLiteral(".view"));
        view->installEventFilter(this);
    }
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Resize) {
        viewWillLayoutSubviews();
        viewDidLayoutSubviews();
    }
    return QObject::eventFilter(watched, event);
}

NavigationItem* ViewController::navigationItem()
{
    if (!m_navigationItem)
        m_navigationItem = new NavigationItem(this);
    return m_navigationItem;
}

QString ViewController::title() const
{
    return m_navigationItem ? m_navigationItem->title() : QString();
}

void ViewController::setTitle(const QString& title)
{
    navigationItem()->setTitle(title);
}

QList<ViewController*> ViewController::childViewControllers() const
{
    QList<ViewController*> result;
    for (const auto& child : m_children)
        if (child)
            result.append(child);
    return result;
}

void ViewController::addChildViewController(ViewController* child)
{
    if (!child || child->m_parent == this)
        return;
    if (child->m_parent)
        child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    child->setParent(this);
    child->m_parent = this;
    m_children.append(child);
    // A child whose view joins a screen already on show appears with it, once its view is in.
    if (m_appearance == AppearanceState::Appeared) {
        QPointer<ViewController> guard(child);
        QMetaObject::invokeMethod(
            this,
            [this, guard] {
                if (!guard || guard->m_parent != this || m_appearance != AppearanceState::Appeared)
                    return;
                if (guard->m_appearance != AppearanceState::Disappeared || !guard->isViewLoaded())
                    return;
                if (!childrenForAppearanceForwarding().contains(guard.data()))
                    return;
                if (m_view && !m_view->isAncestorOf(guard->m_view))
                    return;
                guard->beginAppearanceTransition(true, false);
                guard->endAppearanceTransition();
            },
            Qt::QueuedConnection);
    }
}

void ViewController::removeFromParentViewController()
{
    if (!m_parent)
        return;
    if (m_appearance == AppearanceState::Appeared || m_appearance == AppearanceState::Appearing) {
        beginAppearanceTransition(false, false);
        endAppearanceTransition();
    }
    ViewController* parent = m_parent;
    parent->removeChild(this);
    m_parent = nullptr;
    setParent(nullptr);
    didMoveToParentViewController(nullptr);
}

void ViewController::removeChild(ViewController* child)
{
    m_children.removeIf([child](const QPointer<ViewController>& c) { return !c || c == child; });
}

void ViewController::willMoveToParentViewController(ViewController* parent)
{
    Q_UNUSED(parent);
}
void ViewController::didMoveToParentViewController(ViewController* parent)
{
    Q_UNUSED(parent);
}

NavigationController* ViewController::navigationController() const
{
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* nav = qobject_cast<NavigationController*>(p))
            return nav;
    return nullptr;
}

PopoverPresentationController* ViewController::popoverPresentationController()
{
    if (m_presentationStyle != ModalPresentationStyle::Popover)
        return nullptr;
    if (!m_popover)
        m_popover = new PopoverPresentationController(this);
    return m_popover;
}

void ViewController::presentViewController(ViewController* controller, bool animated, std::function<void()> completion)
{
    if (!controller)
        return;
    if (m_presented) {
        qCWarning(lcUi) << "Attempt to present" << controller->metaObject()->className() << "on"
                        << metaObject()->className() << "which is already presenting";
        controller->deleteLater();
        return;
    }
    Window* host = window();
    if (!host)
        host = Window::keyWindow();
    if (!host) {
        qCWarning(lcUi) << "Attempt to present" << controller->metaObject()->className() << "with no window";
        controller->deleteLater();
        return;
    }
    controller->setParent(this);
    controller->m_presenting = this;
    m_presented = controller;
    new PresentationHost(host, this, controller, animated, std::move(completion));
}

void ViewController::dismissViewController(bool animated, std::function<void()> completion)
{
    if (m_presented) {
        // Whatever the presented screen presents goes with it.
        if (m_presented->m_presented)
            m_presented->dismissViewController(false);
        if (m_presented && m_presented->m_host)
            m_presented->m_host->dismiss(animated, std::move(completion));
        return;
    }
    if (m_presenting)
        m_presenting->dismissViewController(animated, std::move(completion));
    else if (m_parent)
        m_parent->dismissViewController(animated, std::move(completion));
}

bool ViewController::isBeingDismissed() const
{
    return m_host && m_host->isDismissing();
}

Window* ViewController::window() const
{
    if (m_view)
        if (auto* w = qobject_cast<Window*>(m_view->window()))
            return w;
    if (m_parent)
        return m_parent->window();
    if (m_presenting)
        return m_presenting->window();
    return nullptr;
}

TraitCollection ViewController::traitCollection() const
{
    if (Window* w = window())
        return w->traitCollection();
    if (Window* key = Window::keyWindow())
        return key->traitCollection();
    return Window::traitsForSize({}, Window::forcedIdiom());
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    m_transitionAnimated = animated;
    if (appearing) {
        if (m_appearance == AppearanceState::Appearing || m_appearance == AppearanceState::Appeared)
            return;
        m_appearance = AppearanceState::Appearing;
        loadViewIfNeeded();
        viewWillAppear(animated);
    } else {
        if (m_appearance == AppearanceState::Disappearing || m_appearance == AppearanceState::Disappeared)
            return;
        m_appearance = AppearanceState::Disappearing;
        viewWillDisappear(animated);
    }
    for (ViewController* child : childrenForAppearanceForwarding())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    if (m_appearance == AppearanceState::Appearing) {
        m_appearance = AppearanceState::Appeared;
        viewDidAppear(m_transitionAnimated);
        for (ViewController* child : childrenForAppearanceForwarding())
            child->endAppearanceTransition();
        emit viewAppeared();
    } else if (m_appearance == AppearanceState::Disappearing) {
        m_appearance = AppearanceState::Disappeared;
        viewDidDisappear(m_transitionAnimated);
        for (ViewController* child : childrenForAppearanceForwarding())
            child->endAppearanceTransition();
        emit viewDisappeared();
    }
}

QList<ViewController*> ViewController::childrenForAppearanceForwarding() const
{
    QList<ViewController*> result;
    for (const auto& child : m_children)
        if (child && child->isViewLoaded())
            result.append(child);
    return result;
}

void ViewController::setEditing(bool editing, bool animated)
{
    Q_UNUSED(animated);
    m_editing = editing;
    if (m_editButtonItem)
        m_editButtonItem->setTitle(editing ? localizedString("Done") : localizedString("Edit"));
}

BarButtonItem* ViewController::editButtonItem()
{
    if (!m_editButtonItem) {
        m_editButtonItem = new BarButtonItem(
            m_editing ? localizedString("Done") : localizedString("Edit"), BarButtonItem::Style::Plain,
            [this] { setEditing(!m_editing, true); }, this);
    }
    return m_editButtonItem;
}

void ViewController::notifyTraitCollectionChanged()
{
    traitCollectionDidChange();
    for (ViewController* child : childViewControllers())
        child->notifyTraitCollectionChanged();
    if (m_presented)
        m_presented->notifyTraitCollectionChanged();
}

} // namespace sv
