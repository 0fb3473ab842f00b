#include <Platform/UI/DynamicBehavior.h>

#include <Platform/UI/DynamicAnimator.h>

#include <algorithm>
#include <cmath>

namespace sv {

namespace {
QPointF unit(QPointF v, double& magnitude)
{
    magnitude = std::hypot(v.x(), v.y());
    return magnitude > 0 ? v / magnitude : QPointF();
}
} // namespace

QPointF WidgetDynamicItem::center() const
{
    return m_widget ? QRectF(m_widget->geometry()).center() : QPointF();
}

void WidgetDynamicItem::setCenter(QPointF center)
{
    if (!m_widget)
        return;
    const QSize size = m_widget->size();
    const QPoint topLeft(
        int(std::lround(center.x() - size.width() / 2.0)), int(std::lround(center.y() - size.height() / 2.0)));
    if (topLeft != m_widget->pos())
        m_widget->move(topLeft);
}

QSizeF WidgetDynamicItem::size() const
{
    return m_widget ? QSizeF(m_widget->size()) : QSizeF();
}

DynamicBehavior::DynamicBehavior(QObject* parent)
    : QObject(parent)
{
}

DynamicBehavior::~DynamicBehavior()
{
    if (m_animator)
        m_animator->removeBehavior(this);
}

void DynamicBehavior::changed()
{
    if (m_animator)
        m_animator->behaviorDidChange();
}

void DynamicBehavior::addItem(DynamicItem* item)
{
    if (!item || std::find(m_items.begin(), m_items.end(), item) != m_items.end())
        return;
    m_items.push_back(item);
    changed();
}

void DynamicBehavior::removeItem(DynamicItem* item)
{
    m_items.erase(std::remove(m_items.begin(), m_items.end(), item), m_items.end());
    changed();
}

QList<DynamicBehavior*> DynamicBehavior::childBehaviors() const
{
    QList<DynamicBehavior*> list;
    for (const auto& child : m_children)
        if (child)
            list.append(child);
    return list;
}

void DynamicBehavior::addChildBehavior(DynamicBehavior* behavior)
{
    if (!behavior || behavior == this || m_children.contains(behavior))
        return;
    m_children.append(behavior);
    if (m_animator)
        behavior->m_animator = m_animator;
    changed();
}

void DynamicBehavior::removeChildBehavior(DynamicBehavior* behavior)
{
    m_children.removeAll(behavior);
    changed();
}

GravityBehavior::GravityBehavior(const std::vector<DynamicItem*>& items, QObject* parent)
    : DynamicBehavior(parent)
{
    for (DynamicItem* item : items)
        addItem(item);
}

void GravityBehavior::setGravityDirection(QPointF direction)
{
    m_direction = unit(direction, m_magnitude);
    changed();
}

void GravityBehavior::setMagnitude(double magnitude)
{
    m_magnitude = magnitude;
    changed();
}

double GravityBehavior::angle() const
{
    return std::atan2(m_direction.y(), m_direction.x());
}

void GravityBehavior::setAngle(double radians, double magnitude)
{
    m_direction = QPointF(std::cos(radians), std::sin(radians));
    m_magnitude = magnitude;
    changed();
}

CollisionBehavior::CollisionBehavior(const std::vector<DynamicItem*>& items, QObject* parent)
    : DynamicBehavior(parent)
{
    for (DynamicItem* item : items)
        addItem(item);
}

void CollisionBehavior::setCollisionMode(Mode mode)
{
    m_mode = mode;
    changed();
}

void CollisionBehavior::addBoundaryWithIdentifierFromPointToPoint(const QString& identifier, QPointF from, QPointF to)
{
    removeBoundaryWithIdentifier(identifier);
    m_boundaries.push_back({ identifier, from, to });
    changed();
}

void CollisionBehavior::removeBoundaryWithIdentifier(const QString& identifier)
{
    m_boundaries.erase(std::remove_if(m_boundaries.begin(), m_boundaries.end(),
                           [&](const Boundary& b) { return b.identifier == identifier; }),
        m_boundaries.end());
    changed();
}

void CollisionBehavior::removeAllBoundaries()
{
    m_boundaries.clear();
    changed();
}

QStringList CollisionBehavior::boundaryIdentifiers() const
{
    QStringList list;
    for (const Boundary& b : m_boundaries)
        list.append(b.identifier);
    return list;
}

void CollisionBehavior::setTranslatesReferenceBoundsIntoBoundary(bool translates)
{
    m_referenceBounds = translates;
    m_insets = {};
    changed();
}

void CollisionBehavior::setTranslatesReferenceBoundsIntoBoundaryWithInsets(
    double top, double left, double bottom, double right)
{
    m_referenceBounds = true;
    m_insets = QMarginsF(left, top, right, bottom);
    changed();
}

PushBehavior::PushBehavior(const std::vector<DynamicItem*>& items, Mode mode, QObject* parent)
    : DynamicBehavior(parent)
    , m_mode(mode)
{
    for (DynamicItem* item : items)
        addItem(item);
}

void PushBehavior::setActive(bool active)
{
    m_active = active;
    changed();
}

void PushBehavior::setPushDirection(QPointF direction)
{
    m_direction = unit(direction, m_magnitude);
    changed();
}

void PushBehavior::setMagnitude(double magnitude)
{
    m_magnitude = magnitude;
    changed();
}

double PushBehavior::angle() const
{
    return std::atan2(m_direction.y(), m_direction.x());
}

void PushBehavior::setAngle(double radians, double magnitude)
{
    m_direction = QPointF(std::cos(radians), std::sin(radians));
    m_magnitude = magnitude;
    changed();
}

void PushBehavior::setTargetOffsetFromCenter(QPointF offset, DynamicItem* item)
{
    for (auto& [existing, value] : m_offsets) {
        if (existing == item) {
            value = offset;
            return;
        }
    }
    m_offsets.emplace_back(item, offset);
}

QPointF PushBehavior::targetOffsetFromCenter(DynamicItem* item) const
{
    for (const auto& [existing, value] : m_offsets)
        if (existing == item)
            return value;
    return {};
}

AttachmentBehavior::AttachmentBehavior(
    DynamicItem* item, QPointF offsetFromCenter, QPointF anchorPoint, QObject* parent)
    : DynamicBehavior(parent)
    , m_item1(item)
    , m_offset1(offsetFromCenter)
    , m_anchor(anchorPoint)
{
    addItem(item);
    if (item)
        m_length = std::hypot(item->center().x() + offsetFromCenter.x() - anchorPoint.x(),
            item->center().y() + offsetFromCenter.y() - anchorPoint.y());
}

AttachmentBehavior::AttachmentBehavior(DynamicItem* item, QPointF anchorPoint, QObject* parent)
    : AttachmentBehavior(item, QPointF(), anchorPoint, parent)
{
}

AttachmentBehavior::AttachmentBehavior(
    DynamicItem* item1, QPointF offset1, DynamicItem* item2, QPointF offset2, QObject* parent)
    : DynamicBehavior(parent)
    , m_item1(item1)
    , m_item2(item2)
    , m_offset1(offset1)
    , m_offset2(offset2)
{
    addItem(item1);
    addItem(item2);
    if (item1 && item2) {
        const QPointF a = item1->center() + offset1;
        const QPointF b = item2->center() + offset2;
        m_length = std::hypot(a.x() - b.x(), a.y() - b.y());
    }
}

void AttachmentBehavior::setAnchorPoint(QPointF anchor)
{
    m_anchor = anchor;
    changed();
}

void AttachmentBehavior::setLength(double length)
{
    m_length = std::max(0.0, length);
    changed();
}

void AttachmentBehavior::setFrequency(double frequency)
{
    m_frequency = std::max(0.0, frequency);
    changed();
}

void AttachmentBehavior::setDamping(double damping)
{
    m_damping = std::max(0.0, damping);
    changed();
}

DynamicItemBehavior::DynamicItemBehavior(const std::vector<DynamicItem*>& items, QObject* parent)
    : DynamicBehavior(parent)
{
    for (DynamicItem* item : items)
        addItem(item);
}

void DynamicItemBehavior::setElasticity(double elasticity)
{
    m_elasticity = std::clamp(elasticity, 0.0, 1.0);
    changed();
}

void DynamicItemBehavior::setFriction(double friction)
{
    m_friction = std::max(0.0, friction);
    changed();
}

void DynamicItemBehavior::setDensity(double density)
{
    m_density = std::max(1e-6, density);
    changed();
}

void DynamicItemBehavior::setResistance(double resistance)
{
    m_resistance = std::max(0.0, resistance);
    changed();
}

void DynamicItemBehavior::setAngularResistance(double resistance)
{
    m_angularResistance = std::max(0.0, resistance);
    changed();
}

void DynamicItemBehavior::setAllowsRotation(bool allows)
{
    m_allowsRotation = allows;
    changed();
}

void DynamicItemBehavior::setAnchored(bool anchored)
{
    m_anchored = anchored;
    changed();
}

void DynamicItemBehavior::addLinearVelocityForItem(QPointF velocity, DynamicItem* item)
{
    if (dynamicAnimator())
        dynamicAnimator()->addLinearVelocityForItem(velocity, item);
}

QPointF DynamicItemBehavior::linearVelocityForItem(DynamicItem* item) const
{
    return dynamicAnimator() ? dynamicAnimator()->linearVelocityForItem(item) : QPointF();
}

void DynamicItemBehavior::addAngularVelocityForItem(double velocity, DynamicItem* item)
{
    if (dynamicAnimator())
        dynamicAnimator()->addAngularVelocityForItem(velocity, item);
}

double DynamicItemBehavior::angularVelocityForItem(DynamicItem* item) const
{
    return dynamicAnimator() ? dynamicAnimator()->angularVelocityForItem(item) : 0.0;
}

} // namespace sv
