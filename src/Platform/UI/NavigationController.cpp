#include <Platform/UI/NavigationController.h>

#include <Platform/UI/Appearance.h>
#include <Platform/UI/BarButton.h>
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/TruncatingLabel.h>
#include <Platform/UI/Window.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sv {

namespace {
// Set on a custom view the bar hid as it gave the view back to its item.
constexpr const char* kHiddenByBar = "svHiddenByBar";

// Lies over the stack while screens slide and keeps the pointer's presses and wheels for itself.
class NavigationInputShield : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
};
} // namespace

NavigationBar::NavigationBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationBar"));
    setFixedHeight(kHeight);
    m_left = new QWidget(this);
    m_leftLayout = new QHBoxLayout(m_left);
    m_leftLayout->setContentsMargins(8, 0, 0, 0);
    m_leftLayout->setSpacing(8);
    m_right = new QWidget(this);
    m_rightLayout = new QHBoxLayout(m_right);
    m_rightLayout->setContentsMargins(0, 0, 8, 0);
    m_rightLayout->setSpacing(8);
    // A title longer than the room between the items ends in an ellipsis, never cut mid-letter.
    m_titleLabel = new TruncatingLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("navigationTitle"));
    // A title is a name (a filter's, an airport's), never markup.
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    QFont font = m_titleLabel->font();
    font.setBold(true);
    m_titleLabel->setFont(font);
}

NavigationBar::~NavigationBar()
{
    // Items outlive the bars that show them.
    detachBorrowedWidgets();
    giveBackTitleView();
}

void NavigationBar::giveBackTitleView()
{
    QWidget* view = std::exchange(m_titleView, nullptr);
    const bool hadHome = std::exchange(m_titleViewHadHome, false);
    QWidget* home = std::exchange(m_titleViewHome, nullptr);
    if (!view)
        return;
    view->hide();
    // A title view is only lent: orphaning it would cut it off from the screen that owns it,
    // which could then never delete it. Had that screen gone meanwhile, the view would have
    // gone with it.
    if (hadHome && !home)
        delete view;
    else
        view->setParent(home);
}

void NavigationBar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    update();
}

void NavigationBar::setBarTintColor(std::optional<QColor> colour)
{
    m_barTintColor = std::move(colour);
    update();
}

void NavigationBar::setBackgroundImage(std::optional<QImage> image)
{
    m_backgroundImage = std::move(image);
    update();
}

void NavigationBar::setShadowImage(std::optional<QImage> image)
{
    m_shadowImage = std::move(image);
    update();
}

void NavigationBar::setTitleVerticalPositionAdjustment(double adjustment)
{
    if (adjustment == m_titleAdjustment)
        return;
    m_titleAdjustment = adjustment;
    layoutTitle();
}

void NavigationBar::showItem(NavigationItem* item, const QString& backTitle, std::function<void()> back)
{
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    m_backTitle = backTitle;
    m_back = std::move(back);
    if (item)
        connect(item, &NavigationItem::changed, this, &NavigationBar::rebuild);
    rebuild();
}

QString NavigationBar::displayedTitle() const
{
    return m_titleLabel->isVisible() ? m_titleLabel->text() : QString();
}

void NavigationBar::detachBorrowedWidgets()
{
    // Custom views belong to their items: give them back instead of deleting them.
    for (const auto& widget : m_borrowed) {
        if (!widget)
            continue;
        // Marked so that the next bar tells its own hiding from the owner's.
        widget->setProperty(kHiddenByBar, !widget->isHidden());
        widget->hide();
        widget->setParent(nullptr);
    }
    m_borrowed.clear();
    for (QHBoxLayout* layout : { m_leftLayout, m_rightLayout })
        while (QLayoutItem* entry = layout->takeAt(0))
            delete entry;
    delete m_backButton.data();
}

void NavigationBar::rebuild()
{
    detachBorrowedWidgets();
    const Appearance::Bar look = Appearance::shared().resolvedNavigationBar(m_containerClassName);
    const QColor tint = look.tintColor.value_or(Appearance::shared().tintColor);
    auto borrow = [this, tint](QHBoxLayout* layout, BarButtonItem* item) {
        QWidget* widget = item->widget();
        if (!item->customView()) {
            // Titled items are drawn in the bar's tint, as links are.
            QPalette palette = widget->palette();
            palette.setColor(QPalette::ButtonText, tint);
            widget->setPalette(palette);
        }
        // A custom view its owner hid (a control it has no use for here) stays hidden and takes
        // no room; one that was only hidden by a bar giving it back is shown again.
        const bool hiddenByOwner = item->customView() && widget->isHidden()
            && widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && !widget->property(kHiddenByBar).toBool();
        widget->setParent(layout == m_leftLayout ? m_left : m_right);
        layout->addWidget(widget);
        if (hiddenByOwner)
            widget->hide();
        else
            widget->show();
        m_borrowed.append(widget);
    };
    const QList<BarButtonItem*> left = m_item ? m_item->leftBarButtonItems() : QList<BarButtonItem*> {};
    if (left.isEmpty() && !m_backTitle.isEmpty() && !(m_item && m_item->hidesBackButton())) {
        auto* button = new BarButton(m_left);
        button->setObjectName(QStringLiteral("backButton"));
        button->setText(QStringLiteral("‹ ") + m_backTitle);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, tint);
        button->setPalette(palette);
        connect(button, &BarButton::clicked, this, [this] {
            if (m_back)
                m_back();
        });
        m_leftLayout->addWidget(button);
        // Shown now, as the borrowed items are, so that the bar's sides are measured with it: a
        // layout shows a new child of a visible bar only later, after the title was laid out
        // around an empty left side and the button squeezed to nothing.
        button->show();
        m_backButton = button;
    }
    for (BarButtonItem* item : left)
        borrow(m_leftLayout, item);
    if (m_item)
        for (BarButtonItem* item : m_item->rightBarButtonItems())
            borrow(m_rightLayout, item);

    QWidget* titleView = m_item ? m_item->titleView() : nullptr;
    if (m_titleView != titleView) {
        giveBackTitleView();
        m_titleView = titleView;
        m_titleViewHome = titleView ? titleView->parentWidget() : nullptr;
        m_titleViewHadHome = m_titleViewHome != nullptr;
    }
    if (m_titleView) {
        m_titleView->setParent(this);
        m_titleView->show();
        m_titleLabel->hide();
    } else {
        m_titleLabel->setText(m_item ? m_item->title() : QString());
        m_titleLabel->show();
    }
    layoutTitle();
}

void NavigationBar::layoutTitle()
{
    const int leftWidth = m_left->sizeHint().width();
    const int rightWidth = m_right->sizeHint().width();
    m_left->setGeometry(0, 0, leftWidth, height());
    m_right->setGeometry(width() - rightWidth, 0, rightWidth, height());
    if (m_titleView) {
        const int h = std::min(height() - 8, std::max(m_titleView->sizeHint().height(), 28));
        // A title view that grows (a search field) takes all the room between the items, so
        // that it keeps its width when the items beside it change (Cancel in place of the
        // buttons while a search is edited); any other is placed as a title is.
        if (m_titleView->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) {
            const int left = leftWidth + kTitleGap;
            m_titleView->setGeometry(left, (height() - h) / 2, std::max(0, width() - rightWidth - kTitleGap - left), h);
        } else {
            const QRect across = titleFrame(m_titleView->sizeHint().width(), leftWidth, rightWidth);
            m_titleView->setGeometry(across.x(), (height() - h) / 2, across.width(), h);
        }
    }
    m_titleLabel->setGeometry(titleFrame(m_titleLabel->sizeHint().width(), leftWidth, rightWidth)
                                  .translated(0, int(std::lround(m_titleAdjustment))));
}

QRect NavigationBar::titleFrame(int wanted, int leftWidth, int rightWidth) const
{
    // Centred on the bar, in the room the wider side leaves on both sides, while it fits there.
    const int centredSide = std::max(leftWidth, rightWidth) + kTitleGap;
    const QRect centred(centredSide, 0, std::max(0, width() - 2 * centredSide), height());
    if (wanted <= centred.width())
        return centred;
    // A longer title moves off the centre, towards the narrower side, only as far as it must,
    // with a little air about its letters; longer than all the room between the items, it has
    // that room (and a label there ends in an ellipsis) rather than running under the items or
    // losing both its ends.
    const int roomLeft = leftWidth + kTitleGap;
    const int roomWidth = std::max(0, width() - leftWidth - rightWidth - 2 * kTitleGap);
    const int w = std::min(wanted + kTitleGap, roomWidth);
    const int x = std::clamp((width() - w) / 2, roomLeft, roomLeft + roomWidth - w);
    return { x, 0, w, height() };
}

bool NavigationBar::event(QEvent* event)
{
    // A title view or an item that changed its text asks for room anew.
    if (event->type() == QEvent::LayoutRequest)
        layoutTitle();
    return QWidget::event(event);
}

void NavigationBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTitle();
}

void NavigationBar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    Appearance::Bar look = Appearance::shared().resolvedNavigationBar(m_containerClassName);
    if (m_barTintColor)
        look.barTintColor = m_barTintColor;
    if (m_backgroundImage)
        look.backgroundImage = m_backgroundImage;
    if (m_shadowImage)
        look.shadowImage = m_shadowImage;
    if (look.backgroundImage && !look.backgroundImage->isNull()) {
        painter.drawImage(rect(), *look.backgroundImage);
    } else {
        QColor colour = look.barTintColor.value_or(QColor(248, 248, 248));
        if (m_translucent)
            colour.setAlpha(235);
        painter.fillRect(rect(), colour);
    }
    if (!look.shadowImage || !look.shadowImage->isNull())
        painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(0, 0, 0, 50));
}

NavigationController::NavigationController(ViewController* root, BarFactory barFactory, QObject* parent)
    : ViewController(parent)
    , m_barFactory(std::move(barFactory))
{
    if (root) {
        addChildViewController(root);
        m_stack.append(root);
        root->didMoveToParentViewController(this);
    }
}

NavigationController::~NavigationController()
{
    if (m_transition)
        m_transition->stop();
}

QList<ViewController*> NavigationController::viewControllers() const
{
    QList<ViewController*> result;
    for (const auto& controller : m_stack)
        if (controller)
            result.append(controller);
    return result;
}

ViewController* NavigationController::topViewController() const
{
    const auto stack = viewControllers();
    return stack.isEmpty() ? nullptr : stack.last();
}

ViewController* NavigationController::visibleViewController() const
{
    ViewController* top = topViewController();
    if (presentedViewController())
        return presentedViewController();
    return top;
}

QSize NavigationController::preferredContentSize() const
{
    const QSize own = ViewController::preferredContentSize();
    ViewController* top = topViewController();
    if (own.width() > 0 || own.height() > 0 || !top)
        return own;
    QSize size = top->preferredContentSize();
    if (size.height() > 0 && !m_barHidden)
        size.setHeight(size.height() + NavigationBar::kHeight);
    return size;
}

NavigationBar* NavigationController::navigationBar()
{
    loadViewIfNeeded();
    return m_bar;
}

void NavigationController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("navigationView"));
    m_bar = m_barFactory ? m_barFactory(root) : new NavigationBar(root);
    m_bar->setParent(root);
    m_bar->setContainerClassName(QString::fromLatin1(metaObject()->className()));
    setView(root);
    for (ViewController* controller : viewControllers()) {
        QWidget* content = controller->view();
        content->setParent(root);
        content->setVisible(controller == topViewController());
    }
    m_bar->raise();
    updateBar();
}

QRect NavigationController::contentRect() const
{
    QWidget* root = viewIfLoaded();
    if (!root)
        return {};
    QRect area = root->rect();
    if (!m_barHidden && m_bar && !m_bar->isTranslucent())
        area.setTop(NavigationBar::kHeight);
    return area;
}

void NavigationController::layoutStack()
{
    QWidget* root = viewIfLoaded();
    if (!root)
        return;
    if (m_bar) {
        m_bar->setGeometry(0, m_barHidden ? -NavigationBar::kHeight : 0, root->width(), NavigationBar::kHeight);
        m_bar->setVisible(!m_barHidden);
        m_bar->raise();
    }
    if (m_transition)
        return;
    if (ViewController* top = topViewController())
        top->view()->setGeometry(contentRect());
}

void NavigationController::viewDidLayoutSubviews()
{
    layoutStack();
}

QList<ViewController*> NavigationController::childrenForAppearanceForwarding() const
{
    ViewController* top = topViewController();
    return top ? QList<ViewController*> { top } : QList<ViewController*> {};
}

void NavigationController::updateBar()
{
    if (!m_bar)
        return;
    const auto stack = viewControllers();
    ViewController* top = topViewController();
    QString backTitle;
    if (stack.size() > 1) {
        backTitle = stack.at(stack.size() - 2)->title();
        if (backTitle.isEmpty())
            backTitle = tr("Back");
    }
    QPointer<NavigationController> self(this);
    m_bar->showItem(top ? top->navigationItem() : nullptr, backTitle, [self] {
        if (self)
            self->popViewControllerAnimated(true);
    });
}

void NavigationController::pushViewController(ViewController* controller, bool animated)
{
    if (!controller || viewControllers().contains(controller))
        return;
    if (m_transition) {
        QPointer<ViewController> guard(controller);
        m_pending.append([this, guard, animated] {
            if (guard)
                pushViewController(guard, animated);
        });
        return;
    }
    ViewController* from = topViewController();
    addChildViewController(controller);
    m_stack.append(controller);
    controller->didMoveToParentViewController(this);
    transition(from, controller, true, animated, {});
}

ViewController* NavigationController::popViewControllerAnimated(bool animated)
{
    const auto stack = viewControllers();
    if (stack.size() < 2)
        return nullptr;
    return popToViewController(stack.at(stack.size() - 2), animated).value(0);
}

QList<ViewController*> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    const auto stack = viewControllers();
    if (stack.isEmpty())
        return {};
    return popToViewController(stack.first(), animated);
}

QList<ViewController*> NavigationController::popToViewController(ViewController* controller, bool animated)
{
    const auto stack = viewControllers();
    const qsizetype index = stack.indexOf(controller);
    if (index < 0 || index == stack.size() - 1)
        return {};
    if (m_transition) {
        QPointer<ViewController> guard(controller);
        m_pending.append([this, guard, animated] {
            if (guard)
                popToViewController(guard, animated);
        });
        return stack.mid(index + 1);
    }
    const QList<ViewController*> removed = stack.mid(index + 1);
    ViewController* from = stack.last();
    m_stack.resize(index + 1);
    transition(from, controller, false, animated, removed);
    return removed;
}

void NavigationController::setViewControllers(const QList<ViewController*>& controllers, bool animated)
{
    const auto old = viewControllers();
    ViewController* from = topViewController();
    QList<ViewController*> removed;
    for (ViewController* controller : old)
        if (!controllers.contains(controller))
            removed.append(controller);
    m_stack.clear();
    for (ViewController* controller : controllers) {
        if (!old.contains(controller)) {
            addChildViewController(controller);
            controller->didMoveToParentViewController(this);
        }
        m_stack.append(controller);
    }
    ViewController* to = topViewController();
    if (from == to) {
        for (ViewController* controller : removed) {
            controller->removeFromParentViewController();
            controller->deleteLater();
        }
        updateBar();
        return;
    }
    transition(from, to, !old.contains(to), animated, removed);
}

void NavigationController::transition(
    ViewController* from, ViewController* to, bool push, bool animated, QList<ViewController*> removed)
{
    QWidget* root = viewIfLoaded();
    const bool onScreen = appearanceState() == AppearanceState::Appeared && root;
    if (m_delegate && to)
        m_delegate->navigationControllerWillShowViewController(*this, *to, animated && onScreen);
    if (!root) {
        // Not on screen yet: the stack changes now, the views when the view is made.
        finishTransition(from, to, false, removed);
        return;
    }
    QWidget* incoming = to->view();
    // The view the screen gave the keyboard as it built itself loses it as it moves into the
    // stack's view.
    QPointer<QWidget> keyboardChoice = incoming->focusWidget();
    incoming->setParent(root);
    const QRect area = contentRect();
    incoming->setGeometry(area);
    incoming->show();
    m_bar->raise();
    // A screen pushed takes the keyboard as it starts to slide in, before its appearance
    // callbacks (where it may give the keyboard elsewhere): what is typed during the slide lands
    // in its field.
    if (push)
        if (Window* window = this->window())
            window->giveKeyboardToScreenComingInFront(incoming, keyboardChoice);
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, animated);
        to->beginAppearanceTransition(true, animated);
    } else if (appearanceState() == AppearanceState::Appearing) {
        // The stack is still coming on screen (a presentation fading in): the screen it was
        // bringing leaves at once and the new top takes its place, so that the stack's own
        // end of appearing reaches the screen that is really shown, and the one underneath
        // appears afresh when it comes back.
        if (from && from != to) {
            from->beginAppearanceTransition(false, false);
            from->endAppearanceTransition();
        }
        to->beginAppearanceTransition(true, false);
    }
    updateBar();
    if (!animated || !onScreen || !from) {
        finishTransition(from, to, animated && onScreen, removed);
        return;
    }
    QWidget* outgoing = from->view();
    const int w = area.width();
    auto* group = new QParallelAnimationGroup(this);
    auto* in = new QPropertyAnimation(incoming, "pos", group);
    auto* out = new QPropertyAnimation(outgoing, "pos", group);
    in->setDuration(kSlideMilliseconds);
    out->setDuration(kSlideMilliseconds);
    in->setEasingCurve(QEasingCurve::OutCubic);
    out->setEasingCurve(QEasingCurve::OutCubic);
    if (push) {
        incoming->raise();
        in->setStartValue(QPoint(area.x() + w, area.y()));
        in->setEndValue(area.topLeft());
        out->setStartValue(area.topLeft());
        out->setEndValue(QPoint(area.x() - w / 3, area.y()));
    } else {
        outgoing->raise();
        in->setStartValue(QPoint(area.x() - w / 3, area.y()));
        in->setEndValue(area.topLeft());
        out->setStartValue(area.topLeft());
        out->setEndValue(QPoint(area.x() + w, area.y()));
    }
    m_bar->raise();
    incoming->move(in->startValue().toPoint());
    QPointer<ViewController> fromGuard(from);
    QPointer<ViewController> toGuard(to);
    connect(group, &QAbstractAnimation::finished, this, [this, fromGuard, toGuard, removed] {
        m_transition = nullptr;
        shieldInput(false);
        finishTransition(fromGuard, toGuard, true, removed);
    });
    m_transition = group;
    shieldInput(true);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void NavigationController::shieldInput(bool shielded)
{
    QWidget* root = viewIfLoaded();
    if (!shielded || !root) {
        if (m_inputShield)
            m_inputShield->hide();
        return;
    }
    if (!m_inputShield) {
        m_inputShield = new NavigationInputShield(root);
        m_inputShield->setObjectName(QStringLiteral("navigationInputShield"));
    }
    m_inputShield->setGeometry(root->rect());
    m_inputShield->raise();
    m_inputShield->show();
}

void NavigationController::finishTransition(
    ViewController* from, ViewController* to, bool animated, const QList<ViewController*>& removed)
{
    const bool onScreen = appearanceState() == AppearanceState::Appeared;
    if (from && from != to && from->isViewLoaded())
        from->view()->hide();
    if (onScreen) {
        if (from)
            from->endAppearanceTransition();
        if (to)
            to->endAppearanceTransition();
    }
    for (ViewController* controller : removed) {
        if (!controller)
            continue;
        controller->removeFromParentViewController();
        controller->deleteLater();
    }
    layoutStack();
    updateBar();
    if (m_delegate && to && viewIfLoaded())
        m_delegate->navigationControllerDidShowViewController(*this, *to, animated);
    const auto pending = std::exchange(m_pending, {});
    for (const auto& operation : pending)
        operation();
}

void NavigationController::setNavigationBarHidden(bool hidden, bool animated)
{
    if (m_barHidden == hidden)
        return;
    m_barHidden = hidden;
    QWidget* root = viewIfLoaded();
    if (!root || !m_bar)
        return;
    if (!animated) {
        layoutStack();
        return;
    }
    m_bar->show();
    auto* slide = new QPropertyAnimation(m_bar, "pos", this);
    slide->setDuration(250);
    slide->setStartValue(m_bar->pos());
    slide->setEndValue(QPoint(0, hidden ? -NavigationBar::kHeight : 0));
    connect(slide, &QAbstractAnimation::finished, this, [this] { layoutStack(); });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
    if (ViewController* top = topViewController())
        top->view()->setGeometry(contentRect());
}

} // namespace sv
