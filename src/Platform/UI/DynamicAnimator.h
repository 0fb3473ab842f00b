#pragma once

#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/DynamicBehavior.h>

#include <QPointer>
#include <QRectF>

#include <map>
#include <memory>
#include <set>
#include <vector>

class QWidget;

namespace sv {

class DynamicAnimator;

// Told when the animator comes to rest (nothing moves any more) and when it starts again.
class DynamicAnimatorDelegate {
public:
    virtual ~DynamicAnimatorDelegate() = default;
    virtual void dynamicAnimatorWillResume(DynamicAnimator& animator) { Q_UNUSED(animator); }
    virtual void dynamicAnimatorDidPause(DynamicAnimator& animator) { Q_UNUSED(animator); }
};

// A small rigid-body engine for views: items are boxes with a mass from their size and
// density, moved by the behaviours added to the animator (gravity, pushes, attachments),
// kept apart from boundaries and each other by collision behaviours, and given their material
// by item behaviours. It steps at a fixed 1/120 s on the display link while something moves,
// and pauses (asking for no more frames) once every item has been still for a tenth of a
// second; a change of behaviours wakes it. Tests and benchmarks may step it by hand.
class DynamicAnimator : private AnimationClient {
public:
    static constexpr double kStepInterval = 1.0 / 120.0;

    // The reference view's bounds give the reference bounds; items move in its coordinates.
    explicit DynamicAnimator(QWidget* referenceView);
    // Without a view: the given bounds.
    explicit DynamicAnimator(const QRectF& referenceBounds);
    ~DynamicAnimator() override;
    DynamicAnimator(const DynamicAnimator&) = delete;
    DynamicAnimator& operator=(const DynamicAnimator&) = delete;

    [[nodiscard]] QWidget* referenceView() const { return m_referenceView; }
    [[nodiscard]] QRectF referenceBounds() const;

    void addBehavior(DynamicBehavior* behavior);
    void removeBehavior(DynamicBehavior* behavior);
    // Drops every behaviour and, with them, every item and its velocity.
    void removeAllBehaviors();
    [[nodiscard]] QList<DynamicBehavior*> behaviors() const;

    [[nodiscard]] bool isRunning() const { return m_running; }
    // Come to rest, but the delegate is told so only on the next turn of the event loop: until
    // then what it does on a pause (snapping to a resting place) has not happened yet.
    [[nodiscard]] bool isPauseUntold() const { return !m_running && m_delegateHeardRunning; }
    // Seconds of simulated time since the animator last started from rest.
    [[nodiscard]] double elapsedTime() const { return m_elapsed; }
    [[nodiscard]] DynamicAnimatorDelegate* delegate() const { return m_delegate; }
    void setDelegate(DynamicAnimatorDelegate* delegate) { m_delegate = delegate; }

    // Takes the item's centre, size and angle as they are now (after code moved it), keeping
    // its velocity.
    void updateItemUsingCurrentState(DynamicItem* item);
    [[nodiscard]] QPointF linearVelocityForItem(DynamicItem* item) const;
    void addLinearVelocityForItem(QPointF velocity, DynamicItem* item);
    [[nodiscard]] double angularVelocityForItem(DynamicItem* item) const;
    void addAngularVelocityForItem(double velocity, DynamicItem* item);
    [[nodiscard]] bool hasItem(DynamicItem* item) const;
    [[nodiscard]] int itemCount() const;

    // Runs the simulation for `seconds` at once, in fixed steps (for tests and benchmarks);
    // it pauses as it would on screen when everything has come to rest.
    void step(double seconds);

    // Called by behaviours when they change.
    void behaviorDidChange();

private:
    struct Body;
    struct Contact;
    struct Joint;

    bool advanceToTime(double time) override;
    void resume();
    // Stops asking for frames; the delegate hears of it on the next turn of the event loop,
    // unless the animator has started again by then.
    void pause();
    // Returns false when a delegate or action destroyed the animator.
    bool simulate(double dt);
    void setAnimatorOfTree(DynamicBehavior* behavior, DynamicAnimator* animator);
    void collectBehaviors(DynamicBehavior* behavior, std::vector<DynamicBehavior*>& into) const;
    void syncBodies();
    Body* bodyFor(DynamicItem* item);
    const Body* bodyFor(DynamicItem* item) const;
    void applyMaterials(const std::vector<DynamicBehavior*>& behaviors);
    void applyForces(const std::vector<DynamicBehavior*>& behaviors, double dt);
    void findContacts(const std::vector<DynamicBehavior*>& behaviors, std::vector<Contact>& contacts);
    void findJoints(const std::vector<DynamicBehavior*>& behaviors, std::vector<Joint>& joints, double dt);
    void solveVelocities(std::vector<Contact>& contacts, std::vector<Joint>& joints);
    void correctPositions(const std::vector<DynamicBehavior*>& behaviors);
    bool reportContacts(const std::vector<Contact>& contacts);
    void writeBack();
    [[nodiscard]] bool everythingAtRest() const;

    QPointer<QWidget> m_referenceView;
    QRectF m_referenceBounds;
    std::vector<QPointer<DynamicBehavior>> m_behaviors;
    std::vector<Body> m_bodies;
    DynamicAnimatorDelegate* m_delegate = nullptr;
    bool m_running = false;
    // Whether the delegate was last told of a resume (rather than of a pause).
    bool m_delegateHeardRunning = false;
    int m_pauseGeneration = 0;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    double m_lastTime = 0;
    double m_accumulator = 0;
    double m_elapsed = 0;
    int m_restSteps = 0;
    // Contacts touching after the last step, to tell beginnings and ends apart.
    struct ContactKey {
        CollisionBehavior* behavior;
        DynamicItem* item1;
        DynamicItem* item2;
        QString boundary;
        bool operator<(const ContactKey& other) const;
    };
    std::set<ContactKey> m_touching;
    // The side of each boundary an item was on, so that a fast item that crossed a line in one
    // step is pushed back rather than through.
    std::map<std::pair<DynamicItem*, QString>, double> m_sides;
};

} // namespace sv
