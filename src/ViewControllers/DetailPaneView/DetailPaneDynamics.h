#pragma once

#include <ViewControllers/DetailPaneView/DetailPaneState.h>
#include <ViewControllers/DetailPaneView/DetailPaneStateMachine.h>

#include <Platform/UI/DynamicAnimator.h>
#include <Platform/UI/DynamicBehavior.h>

#include <QObject>
#include <QPointer>

#include <memory>

class DetailPaneView;
class DetailPresentationViewController;

// The phone pane's motion between states, on the dynamics engine: gravity pulls the pane
// towards its target, two horizontal lines catch it exactly there, an item behaviour gives it
// mass and damping, and a one-off push carries the speed of the pointer that let it go. When
// the pane comes to rest its constraints take over again.
class DetailPaneDynamics : public QObject, private sv::DynamicAnimatorDelegate, private sv::CollisionBehaviorDelegate {
    Q_OBJECT
public:
    static constexpr double kFriction = 0.6;
    static constexpr double kElasticity = 0.0015;
    static constexpr double kResistance = 2.5;
    static constexpr double kDensity = 3.0;

    // `referenceView` is the pane controller's root view, in which the pane moves.
    DetailPaneDynamics(DetailPresentationViewController& controller, QWidget* referenceView, DetailPaneView* pane);
    ~DetailPaneDynamics() override;

    // Sets the lines and forces for a move from where the pane is now and lets the pane go.
    void applyBehaviours(PaneState to, double velocity);
    // Stops the pane where it is. With `ignorePause` the rest this causes is not a settling.
    void removeAllBehaviours(bool ignorePause);
    [[nodiscard]] bool isRunning() const;
    // While a drag holds the pane, a rest settles nothing.
    void setDragging(bool dragging) { m_dragging = dragging; }
    [[nodiscard]] bool isDragging() const { return m_dragging; }
    // The animator listens only while the pane is on screen.
    void setListening(bool listening);

    [[nodiscard]] sv::DynamicAnimator& animator() { return *m_animator; }
    [[nodiscard]] sv::CollisionBehavior& collisionBehaviour() { return *m_collision; }
    [[nodiscard]] sv::GravityBehavior& gravityBehaviour() { return *m_gravity; }
    [[nodiscard]] sv::PushBehavior& pushBehaviour() { return *m_push; }
    [[nodiscard]] sv::DynamicItemBehavior& paneBehaviour() { return *m_paneBehaviour; }
    [[nodiscard]] bool ignoresNextPause() const { return m_ignoreNextPause; }

private:
    void updateCollisionBoundaries(const DetailPaneStateMachine::Dynamics& dynamics);
    void dynamicAnimatorDidPause(sv::DynamicAnimator& animator) override;
    void collisionBehaviorBeganContactForItemWithBoundaryIdentifier(
        sv::CollisionBehavior& behavior, sv::DynamicItem* item, const QString& identifier, QPointF point) override;

    DetailPresentationViewController& m_controller;
    QPointer<QWidget> m_referenceView;
    std::unique_ptr<sv::DynamicItem> m_item;
    std::unique_ptr<sv::DynamicAnimator> m_animator;
    sv::GravityBehavior* m_gravity = nullptr;
    sv::CollisionBehavior* m_collision = nullptr;
    sv::PushBehavior* m_push = nullptr;
    sv::DynamicItemBehavior* m_paneBehaviour = nullptr;
    bool m_ignoreNextPause = false;
    bool m_dragging = false;
};
