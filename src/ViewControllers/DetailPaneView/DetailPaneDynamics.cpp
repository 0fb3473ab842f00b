#include <ViewControllers/DetailPaneView/DetailPaneDynamics.h>

#include <ViewControllers/DetailPaneView/DetailPaneStateMachine.h>
#include <ViewControllers/DetailPaneView/DetailPaneView.h>
#include <ViewControllers/DetailPaneView/DetailPresentationViewController.h>

namespace {

// The pane as the engine sees it: every position the engine writes goes through the pane's
// frame, so the decorations follow each step.
class PaneItem : public sv::DynamicItem {
public:
    explicit PaneItem(DetailPaneView* pane)
        : m_pane(pane)
    {
    }
    QPointF center() const override { return m_pane ? m_pane->frame().center() : QPointF(); }
    void setCenter(QPointF centre) override
    {
        if (m_pane)
            m_pane->setCenter(centre);
    }
    QSizeF size() const override { return m_pane ? m_pane->frame().size() : QSizeF(); }

private:
    QPointer<DetailPaneView> m_pane;
};

const QString kTopBoundary = QStringLiteral("top");
const QString kBottomBoundary = QStringLiteral("bottom");

} // namespace

DetailPaneDynamics::DetailPaneDynamics(
    DetailPresentationViewController& controller, QWidget* referenceView, DetailPaneView* pane)
    : m_controller(controller)
    , m_referenceView(referenceView)
    , m_item(std::make_unique<PaneItem>(pane))
    , m_animator(std::make_unique<sv::DynamicAnimator>(referenceView))
{
    m_animator->setDelegate(this);
    m_gravity = new sv::GravityBehavior({ m_item.get() }, this);
    m_collision = new sv::CollisionBehavior({ m_item.get() }, this);
    m_collision->setCollisionDelegate(this);
    m_push = new sv::PushBehavior({ m_item.get() }, sv::PushBehavior::Mode::Instantaneous, this);
    m_push->setActive(false);
    m_paneBehaviour = new sv::DynamicItemBehavior({ m_item.get() }, this);
    m_paneBehaviour->setFriction(kFriction);
    m_paneBehaviour->setElasticity(kElasticity);
    m_paneBehaviour->setResistance(kResistance);
    m_paneBehaviour->setDensity(kDensity);
    m_paneBehaviour->setAllowsRotation(false);
}

DetailPaneDynamics::~DetailPaneDynamics()
{
    m_animator->setDelegate(nullptr);
    m_collision->setCollisionDelegate(nullptr);
    m_animator->removeAllBehaviors();
}

void DetailPaneDynamics::setListening(bool listening)
{
    m_animator->setDelegate(listening ? this : nullptr);
}

void DetailPaneDynamics::applyBehaviours(PaneState to, double velocity)
{
    m_ignoreNextPause = false;
    m_animator->removeAllBehaviors();
    if (!m_referenceView)
        return;
    const double paneTop = m_item->center().y() - m_item->size().height() / 2;
    const DetailPaneStateMachine::Dynamics dynamics
        = DetailPaneStateMachine::dynamicsForMove(to, paneTop, velocity, QSizeF(m_referenceView->size()));
    updateCollisionBoundaries(dynamics);
    m_animator->addBehavior(m_collision);
    m_gravity->setGravityDirection(QPointF(0, dynamics.gravityDirectionY));
    m_gravity->setMagnitude(dynamics.gravityMagnitude);
    m_animator->addBehavior(m_gravity);
    m_animator->addBehavior(m_paneBehaviour);
    if (dynamics.pushMagnitude) {
        // The push follows gravity whatever the sign of the release speed.
        m_push->setPushDirection(QPointF(0, dynamics.gravityDirectionY));
        m_push->setMagnitude(*dynamics.pushMagnitude);
        m_push->setActive(true);
        m_animator->addBehavior(m_push);
    }
}

void DetailPaneDynamics::updateCollisionBoundaries(const DetailPaneStateMachine::Dynamics& dynamics)
{
    const double width = m_referenceView->width();
    m_collision->removeAllBoundaries();
    m_collision->addBoundaryWithIdentifierFromPointToPoint(
        kTopBoundary, QPointF(-1, dynamics.topLineY), QPointF(width + 1, dynamics.topLineY));
    m_collision->addBoundaryWithIdentifierFromPointToPoint(
        kBottomBoundary, QPointF(-1, dynamics.bottomLineY), QPointF(width + 1, dynamics.bottomLineY));
}

void DetailPaneDynamics::removeAllBehaviours(bool ignorePause)
{
    if (ignorePause)
        m_ignoreNextPause = true;
    m_animator->removeAllBehaviors();
}

bool DetailPaneDynamics::isRunning() const
{
    // The pane is still on its way until the pause has been heard and its frame made exact.
    return m_animator->isRunning() || m_animator->isPauseUntold();
}

void DetailPaneDynamics::dynamicAnimatorDidPause(sv::DynamicAnimator& animator)
{
    Q_UNUSED(animator);
    if (std::exchange(m_ignoreNextPause, false))
        return;
    if (m_dragging)
        return;
    m_controller.dynamicAnimatorDidPause();
}

void DetailPaneDynamics::collisionBehaviorBeganContactForItemWithBoundaryIdentifier(
    sv::CollisionBehavior& behavior, sv::DynamicItem* item, const QString& identifier, QPointF point)
{
    Q_UNUSED(behavior);
    Q_UNUSED(item);
    Q_UNUSED(point);
    // Out of sight: the pane goes at once, without waiting for the engine to come to rest.
    if (identifier == kBottomBoundary && m_controller.currentState() == PaneState::Closed)
        m_controller.dismissPane();
}
