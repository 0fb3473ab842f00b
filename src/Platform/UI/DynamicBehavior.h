#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace sv {

class DynamicAnimator;

// Something the dynamics engine moves: a centre and a size in the animator's reference
// coordinates, and an angle in radians (which only items that may rotate use).
class DynamicItem {
public:
    virtual ~DynamicItem() = default;
    [[nodiscard]] virtual QPointF center() const = 0;
    virtual void setCenter(QPointF center) = 0;
    [[nodiscard]] virtual QSizeF size() const = 0;
    [[nodiscard]] virtual double angle() const { return 0; }
    virtual void setAngle(double radians) { Q_UNUSED(radians); }
};

// A widget as a dynamic item, in its parent's coordinates (the reference view is the parent).
// The engine keeps the exact position; the widget is placed at the nearest whole point.
class WidgetDynamicItem : public DynamicItem {
public:
    explicit WidgetDynamicItem(QWidget* widget)
        : m_widget(widget)
    {
    }
    [[nodiscard]] QWidget* widget() const { return m_widget; }
    [[nodiscard]] QPointF center() const override;
    void setCenter(QPointF center) override;
    [[nodiscard]] QSizeF size() const override;

private:
    QPointer<QWidget> m_widget;
};

// A behaviour of the dynamics engine: it acts on its items while it is added to an animator.
// Behaviours are owned by their creator (a QObject parent) and borrowed by the animator; their
// items must outlive them. A behaviour may hold child behaviours, and an action that runs after
// every step.
class DynamicBehavior : public QObject {
    Q_OBJECT
public:
    explicit DynamicBehavior(QObject* parent = nullptr);
    ~DynamicBehavior() override;

    [[nodiscard]] const std::vector<DynamicItem*>& items() const { return m_items; }
    void addItem(DynamicItem* item);
    void removeItem(DynamicItem* item);

    [[nodiscard]] QList<DynamicBehavior*> childBehaviors() const;
    void addChildBehavior(DynamicBehavior* behavior);
    void removeChildBehavior(DynamicBehavior* behavior);

    [[nodiscard]] std::function<void()> action() const { return m_action; }
    void setAction(std::function<void()> action) { m_action = std::move(action); }
    [[nodiscard]] DynamicAnimator* dynamicAnimator() const { return m_animator; }

protected:
    // Tells the animator that something changed, so that it moves again if it was resting.
    void changed();

private:
    friend class DynamicAnimator;
    std::vector<DynamicItem*> m_items;
    QList<QPointer<DynamicBehavior>> m_children;
    std::function<void()> m_action;
    DynamicAnimator* m_animator = nullptr;
};

// Pulls its items in one direction. A magnitude of 1 is 1,000 points per second squared.
class GravityBehavior : public DynamicBehavior {
    Q_OBJECT
public:
    explicit GravityBehavior(const std::vector<DynamicItem*>& items = {}, QObject* parent = nullptr);
    // The vector's length is the magnitude.
    [[nodiscard]] QPointF gravityDirection() const { return m_direction * m_magnitude; }
    void setGravityDirection(QPointF direction);
    [[nodiscard]] double magnitude() const { return m_magnitude; }
    // Keeps the direction.
    void setMagnitude(double magnitude);
    [[nodiscard]] double angle() const;
    void setAngle(double radians, double magnitude);
    // Points per second squared.
    [[nodiscard]] QPointF acceleration() const { return m_direction * (m_magnitude * 1000.0); }

private:
    QPointF m_direction { 0, 1 };
    double m_magnitude = 1.0;
};

class CollisionBehavior;

// Told when an item starts and stops touching a boundary (by identifier; an empty identifier
// is the reference bounds) or another item.
class CollisionBehaviorDelegate {
public:
    virtual ~CollisionBehaviorDelegate() = default;
    virtual void collisionBehaviorBeganContactForItemWithBoundaryIdentifier(
        CollisionBehavior& behavior, DynamicItem* item, const QString& identifier, QPointF point)
    {
        Q_UNUSED(behavior);
        Q_UNUSED(item);
        Q_UNUSED(identifier);
        Q_UNUSED(point);
    }
    virtual void collisionBehaviorEndedContactForItemWithBoundaryIdentifier(
        CollisionBehavior& behavior, DynamicItem* item, const QString& identifier)
    {
        Q_UNUSED(behavior);
        Q_UNUSED(item);
        Q_UNUSED(identifier);
    }
    virtual void collisionBehaviorBeganContactForItemWithItem(
        CollisionBehavior& behavior, DynamicItem* item1, DynamicItem* item2, QPointF point)
    {
        Q_UNUSED(behavior);
        Q_UNUSED(item1);
        Q_UNUSED(item2);
        Q_UNUSED(point);
    }
    virtual void collisionBehaviorEndedContactForItemWithItem(
        CollisionBehavior& behavior, DynamicItem* item1, DynamicItem* item2)
    {
        Q_UNUSED(behavior);
        Q_UNUSED(item1);
        Q_UNUSED(item2);
    }
};

// Keeps its items from passing through its boundaries (line segments, and the animator's
// reference bounds when asked) and, by mode, through each other.
class CollisionBehavior : public DynamicBehavior {
    Q_OBJECT
public:
    enum class Mode { Items = 1, Boundaries = 2, Everything = 3 };
    struct Boundary {
        QString identifier;
        QPointF from;
        QPointF to;
    };

    explicit CollisionBehavior(const std::vector<DynamicItem*>& items = {}, QObject* parent = nullptr);

    [[nodiscard]] Mode collisionMode() const { return m_mode; }
    void setCollisionMode(Mode mode);
    // A boundary of the same identifier is replaced.
    void addBoundaryWithIdentifierFromPointToPoint(const QString& identifier, QPointF from, QPointF to);
    void removeBoundaryWithIdentifier(const QString& identifier);
    void removeAllBoundaries();
    [[nodiscard]] const std::vector<Boundary>& boundaries() const { return m_boundaries; }
    [[nodiscard]] QStringList boundaryIdentifiers() const;

    // The reference bounds, inset, as four boundaries with the empty identifier.
    [[nodiscard]] bool translatesReferenceBoundsIntoBoundary() const { return m_referenceBounds; }
    void setTranslatesReferenceBoundsIntoBoundary(bool translates);
    void setTranslatesReferenceBoundsIntoBoundaryWithInsets(double top, double left, double bottom, double right);
    [[nodiscard]] QMarginsF referenceBoundsInsets() const { return m_insets; }

    [[nodiscard]] CollisionBehaviorDelegate* collisionDelegate() const { return m_delegate; }
    void setCollisionDelegate(CollisionBehaviorDelegate* delegate) { m_delegate = delegate; }

private:
    Mode m_mode = Mode::Everything;
    std::vector<Boundary> m_boundaries;
    bool m_referenceBounds = false;
    QMarginsF m_insets;
    CollisionBehaviorDelegate* m_delegate = nullptr;
};

// A force on its items: continuous, or one instantaneous kick that then makes the push
// inactive. A magnitude of 1 accelerates a 100 × 100 point item of density 1 by 100 points per
// second squared (continuous) or gives it 100 points per second at once (instantaneous).
class PushBehavior : public DynamicBehavior {
    Q_OBJECT
public:
    enum class Mode { Continuous, Instantaneous };

    PushBehavior(const std::vector<DynamicItem*>& items, Mode mode, QObject* parent = nullptr);

    [[nodiscard]] Mode mode() const { return m_mode; }
    [[nodiscard]] bool isActive() const { return m_active; }
    void setActive(bool active);
    // The vector's length is the magnitude.
    [[nodiscard]] QPointF pushDirection() const { return m_direction * m_magnitude; }
    void setPushDirection(QPointF direction);
    [[nodiscard]] double magnitude() const { return m_magnitude; }
    // Keeps the direction.
    void setMagnitude(double magnitude);
    [[nodiscard]] double angle() const;
    void setAngle(double radians, double magnitude);
    // Pushes off the item's centre (and so turns items that may rotate).
    void setTargetOffsetFromCenter(QPointF offset, DynamicItem* item);
    [[nodiscard]] QPointF targetOffsetFromCenter(DynamicItem* item) const;
    // The force (continuous) or impulse (instantaneous), in mass units of 100 × 100 points.
    [[nodiscard]] QPointF force() const { return m_direction * (m_magnitude * 100.0); }

private:
    friend class DynamicAnimator;
    Mode m_mode;
    bool m_active = true;
    QPointF m_direction { 1, 0 };
    double m_magnitude = 0;
    std::vector<std::pair<DynamicItem*, QPointF>> m_offsets;
    bool m_pendingKick = false;
};

// Joins an item to an anchor point or to another item at a distance: rigidly, or as a spring
// when its frequency is above 0.
class AttachmentBehavior : public DynamicBehavior {
    Q_OBJECT
public:
    // The length is the distance at the time of making.
    AttachmentBehavior(DynamicItem* item, QPointF offsetFromCenter, QPointF anchorPoint, QObject* parent = nullptr);
    AttachmentBehavior(DynamicItem* item, QPointF anchorPoint, QObject* parent = nullptr);
    AttachmentBehavior(
        DynamicItem* item1, QPointF offset1, DynamicItem* item2, QPointF offset2, QObject* parent = nullptr);

    [[nodiscard]] bool attachesToAnchor() const { return m_item2 == nullptr; }
    [[nodiscard]] DynamicItem* firstItem() const { return m_item1; }
    [[nodiscard]] DynamicItem* secondItem() const { return m_item2; }
    [[nodiscard]] QPointF firstOffset() const { return m_offset1; }
    [[nodiscard]] QPointF secondOffset() const { return m_offset2; }
    [[nodiscard]] QPointF anchorPoint() const { return m_anchor; }
    void setAnchorPoint(QPointF anchor);
    [[nodiscard]] double length() const { return m_length; }
    void setLength(double length);
    // Hertz; 0 makes the attachment rigid.
    [[nodiscard]] double frequency() const { return m_frequency; }
    void setFrequency(double frequency);
    [[nodiscard]] double damping() const { return m_damping; }
    void setDamping(double damping);

private:
    DynamicItem* m_item1;
    DynamicItem* m_item2 = nullptr;
    QPointF m_offset1;
    QPointF m_offset2;
    QPointF m_anchor;
    double m_length = 0;
    double m_frequency = 0;
    double m_damping = 0;
};

// The material of its items: how they bounce, slide, weigh, slow down and turn. An item in no
// such behaviour has the defaults.
class DynamicItemBehavior : public DynamicBehavior {
    Q_OBJECT
public:
    explicit DynamicItemBehavior(const std::vector<DynamicItem*>& items = {}, QObject* parent = nullptr);

    [[nodiscard]] double elasticity() const { return m_elasticity; }
    void setElasticity(double elasticity);
    [[nodiscard]] double friction() const { return m_friction; }
    void setFriction(double friction);
    [[nodiscard]] double density() const { return m_density; }
    void setDensity(double density);
    // Slowing of the item's motion per second (0 none).
    [[nodiscard]] double resistance() const { return m_resistance; }
    void setResistance(double resistance);
    [[nodiscard]] double angularResistance() const { return m_angularResistance; }
    void setAngularResistance(double resistance);
    [[nodiscard]] bool allowsRotation() const { return m_allowsRotation; }
    void setAllowsRotation(bool allows);
    // An anchored item takes part in collisions but never moves.
    [[nodiscard]] bool isAnchored() const { return m_anchored; }
    void setAnchored(bool anchored);

    // Velocities of an item in the animator this behaviour is added to.
    void addLinearVelocityForItem(QPointF velocity, DynamicItem* item);
    [[nodiscard]] QPointF linearVelocityForItem(DynamicItem* item) const;
    void addAngularVelocityForItem(double velocity, DynamicItem* item);
    [[nodiscard]] double angularVelocityForItem(DynamicItem* item) const;

private:
    double m_elasticity = 0;
    double m_friction = 0;
    double m_density = 1;
    double m_resistance = 0;
    double m_angularResistance = 0;
    bool m_allowsRotation = true;
    bool m_anchored = false;
};

} // namespace sv
