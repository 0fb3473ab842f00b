#include <Platform/UI/DynamicAnimator.h>

#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>

namespace sv {

namespace {
constexpr double kMaxFrameInterval = 1.0 / 20.0;
// Contacts closer than this count as touching, so that a resting item keeps its contact.
constexpr double kContactMargin = 0.5;
// Penetration left uncorrected, so that resting contacts do not flicker in and out.
constexpr double kPenetrationSlop = 0.05;
// Slower impacts do not bounce: a resting item must not hop on every step of gravity.
constexpr double kBounceThreshold = 30.0;
constexpr double kRestLinearSpeed = 1.0;
constexpr double kRestAngularSpeed = 0.02;
constexpr int kRestStepsToPause = 12;
constexpr int kSolverIterations = 10;
constexpr int kPositionIterations = 3;

double cross(QPointF a, QPointF b)
{
    return a.x() * b.y() - a.y() * b.x();
}
// ω × r for a scalar angular velocity.
QPointF crossScalar(double w, QPointF r)
{
    return QPointF(-w * r.y(), w * r.x());
}
double dot(QPointF a, QPointF b)
{
    return a.x() * b.x() + a.y() * b.y();
}
double length(QPointF v)
{
    return std::hypot(v.x(), v.y());
}
QPointF rotate(QPointF v, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return QPointF(c * v.x() - s * v.y(), s * v.x() + c * v.y());
}
} // namespace

struct DynamicAnimator::Body {
    DynamicItem* item = nullptr;
    QPointF position;
    QPointF velocity;
    double angle = 0;
    double angularVelocity = 0;
    QSizeF size;
    double elasticity = 0;
    double friction = 0;
    double density = 1;
    double resistance = 0;
    double angularResistance = 0;
    bool allowsRotation = true;
    bool anchored = false;
    double invMass = 0;
    double invInertia = 0;
    // How far the last step really moved the item, after collisions: what rest is judged by.
    double movedSpeed = 0;
    double turnedSpeed = 0;
    QPointF force;
    double torque = 0;
    std::array<QPointF, 4> corners() const
    {
        const QPointF hx = rotate(QPointF(size.width() / 2, 0), angle);
        const QPointF hy = rotate(QPointF(0, size.height() / 2), angle);
        return { position - hx - hy, position + hx - hy, position + hx + hy, position - hx + hy };
    }
    QRectF boundingBox() const
    {
        const auto c = corners();
        double x0 = c[0].x(), x1 = x0, y0 = c[0].y(), y1 = y0;
        for (const QPointF& p : c) {
            x0 = std::min(x0, p.x());
            x1 = std::max(x1, p.x());
            y0 = std::min(y0, p.y());
            y1 = std::max(y1, p.y());
        }
        return QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }
    void updateMass()
    {
        const double area = size.width() * size.height();
        const double mass = std::max(1e-6, density * area / 10000.0);
        invMass = anchored ? 0 : 1.0 / mass;
        const double inertia = mass * (size.width() * size.width() + size.height() * size.height()) / 12.0;
        invInertia = (anchored || !allowsRotation || inertia <= 0) ? 0 : 1.0 / inertia;
    }
    QPointF velocityAt(QPointF point) const { return velocity + crossScalar(angularVelocity, point - position); }
};

// A point where item A (or the world, when a is null) touches item B; the normal points from
// A towards B.
struct DynamicAnimator::Contact {
    Body* a = nullptr;
    Body* b = nullptr;
    CollisionBehavior* behavior = nullptr;
    QString boundary;
    QPointF point;
    QPointF normal;
    double separation = 0;
    double friction = 0;
    double bounceVelocity = 0;
    double normalMass = 0;
    double tangentMass = 0;
    double normalImpulse = 0;
    double tangentImpulse = 0;
};

// A distance between two points (an anchor when a is null), rigid or soft.
struct DynamicAnimator::Joint {
    Body* a = nullptr;
    Body* b = nullptr;
    QPointF anchor;
    QPointF offsetA;
    QPointF offsetB;
    double length = 0;
    double gamma = 0;
    double bias = 0;
    double mass = 0;
    QPointF axis;
    QPointF rA;
    QPointF rB;
    double impulse = 0;
};

bool DynamicAnimator::ContactKey::operator<(const ContactKey& other) const
{
    return std::tie(behavior, item1, item2, boundary)
        < std::tie(other.behavior, other.item1, other.item2, other.boundary);
}

DynamicAnimator::DynamicAnimator(QWidget* referenceView)
    : m_referenceView(referenceView)
{
}

DynamicAnimator::DynamicAnimator(const QRectF& referenceBounds)
    : m_referenceBounds(referenceBounds)
{
}

DynamicAnimator::~DynamicAnimator()
{
    for (const auto& behavior : m_behaviors)
        setAnimatorOfTree(behavior, nullptr);
}

void DynamicAnimator::setAnimatorOfTree(DynamicBehavior* behavior, DynamicAnimator* animator)
{
    if (!behavior)
        return;
    behavior->m_animator = animator;
    for (const auto& child : behavior->m_children)
        setAnimatorOfTree(child, animator);
}

QRectF DynamicAnimator::referenceBounds() const
{
    if (m_referenceView)
        return QRectF(m_referenceView->rect());
    return m_referenceBounds;
}

void DynamicAnimator::addBehavior(DynamicBehavior* behavior)
{
    if (!behavior || behavior->m_animator == this)
        return;
    if (behavior->m_animator)
        behavior->m_animator->removeBehavior(behavior);
    setAnimatorOfTree(behavior, this);
    m_behaviors.emplace_back(behavior);
    syncBodies();
    behaviorDidChange();
}

void DynamicAnimator::removeBehavior(DynamicBehavior* behavior)
{
    auto it = std::find(m_behaviors.begin(), m_behaviors.end(), behavior);
    if (it == m_behaviors.end())
        return;
    m_behaviors.erase(it);
    setAnimatorOfTree(behavior, nullptr);
    syncBodies();
    behaviorDidChange();
}

void DynamicAnimator::removeAllBehaviors()
{
    for (const auto& behavior : m_behaviors)
        setAnimatorOfTree(behavior, nullptr);
    m_behaviors.clear();
    m_bodies.clear();
    m_touching.clear();
    m_sides.clear();
    // Nothing is left to move: the animator rests, and says so.
    if (m_running)
        pause();
}

QList<DynamicBehavior*> DynamicAnimator::behaviors() const
{
    QList<DynamicBehavior*> list;
    for (const auto& behavior : m_behaviors)
        if (behavior)
            list.append(behavior);
    return list;
}

void DynamicAnimator::collectBehaviors(DynamicBehavior* behavior, std::vector<DynamicBehavior*>& into) const
{
    if (!behavior)
        return;
    into.push_back(behavior);
    for (const auto& child : behavior->m_children)
        collectBehaviors(child, into);
}

void DynamicAnimator::syncBodies()
{
    std::vector<DynamicBehavior*> all;
    for (const auto& behavior : m_behaviors)
        collectBehaviors(behavior, all);
    std::vector<DynamicItem*> wanted;
    for (DynamicBehavior* behavior : all) {
        for (DynamicItem* item : behavior->items())
            if (item && std::find(wanted.begin(), wanted.end(), item) == wanted.end())
                wanted.push_back(item);
    }
    std::vector<Body> bodies;
    bodies.reserve(wanted.size());
    for (DynamicItem* item : wanted) {
        if (const Body* existing = bodyFor(item)) {
            bodies.push_back(*existing);
            continue;
        }
        // A new item starts from where it is, at rest.
        Body body;
        body.item = item;
        body.position = item->center();
        body.angle = item->angle();
        body.size = item->size();
        bodies.push_back(body);
    }
    m_bodies = std::move(bodies);
    applyMaterials(all);
}

DynamicAnimator::Body* DynamicAnimator::bodyFor(DynamicItem* item)
{
    for (Body& body : m_bodies)
        if (body.item == item)
            return &body;
    return nullptr;
}

const DynamicAnimator::Body* DynamicAnimator::bodyFor(DynamicItem* item) const
{
    for (const Body& body : m_bodies)
        if (body.item == item)
            return &body;
    return nullptr;
}

int DynamicAnimator::itemCount() const
{
    return int(m_bodies.size());
}

bool DynamicAnimator::hasItem(DynamicItem* item) const
{
    return bodyFor(item) != nullptr;
}

void DynamicAnimator::updateItemUsingCurrentState(DynamicItem* item)
{
    if (Body* body = bodyFor(item)) {
        body->position = item->center();
        body->angle = item->angle();
        body->size = item->size();
        body->updateMass();
        behaviorDidChange();
    }
}

QPointF DynamicAnimator::linearVelocityForItem(DynamicItem* item) const
{
    const Body* body = bodyFor(item);
    return body ? body->velocity : QPointF();
}

void DynamicAnimator::addLinearVelocityForItem(QPointF velocity, DynamicItem* item)
{
    if (Body* body = bodyFor(item); body && !body->anchored) {
        body->velocity += velocity;
        behaviorDidChange();
    }
}

double DynamicAnimator::angularVelocityForItem(DynamicItem* item) const
{
    const Body* body = bodyFor(item);
    return body ? body->angularVelocity : 0.0;
}

void DynamicAnimator::addAngularVelocityForItem(double velocity, DynamicItem* item)
{
    if (Body* body = bodyFor(item); body && body->invInertia > 0) {
        body->angularVelocity += velocity;
        behaviorDidChange();
    }
}

void DynamicAnimator::behaviorDidChange()
{
    // Items may have joined or left a behaviour.
    std::vector<DynamicBehavior*> all;
    for (const auto& behavior : m_behaviors)
        collectBehaviors(behavior, all);
    bool itemsChanged = false;
    for (DynamicBehavior* behavior : all)
        for (DynamicItem* item : behavior->items())
            if (item && !bodyFor(item))
                itemsChanged = true;
    if (itemsChanged)
        syncBodies();
    else
        applyMaterials(all);
    m_restSteps = 0;
    if (!m_running && !m_bodies.empty())
        resume();
}

void DynamicAnimator::resume()
{
    m_running = true;
    m_elapsed = 0;
    m_accumulator = 0;
    m_lastTime = AnimationDriver::shared().now();
    // A pause not yet told is dropped: to the delegate the animator never stopped.
    ++m_pauseGeneration;
    AnimationDriver::shared().wake(this);
    if (!m_delegateHeardRunning) {
        m_delegateHeardRunning = true;
        if (m_delegate)
            m_delegate->dynamicAnimatorWillResume(*this);
    }
}

void DynamicAnimator::pause()
{
    m_running = false;
    AnimationDriver::shared().remove(this);
    const int generation = ++m_pauseGeneration;
    std::weak_ptr<int> alive = m_alive;
    // Told later, so that a delegate may tear the animator down, and so that dropping every
    // behaviour and adding new ones at once is no pause at all.
    QTimer::singleShot(0, [this, alive, generation] {
        if (alive.expired() || generation != m_pauseGeneration || m_running || !m_delegateHeardRunning)
            return;
        m_delegateHeardRunning = false;
        if (m_delegate)
            m_delegate->dynamicAnimatorDidPause(*this);
    });
}

bool DynamicAnimator::advanceToTime(double time)
{
    if (!m_running)
        return false;
    const double dt = std::clamp(time - m_lastTime, 0.0, kMaxFrameInterval);
    m_lastTime = time;
    m_accumulator += dt;
    while (m_running && m_accumulator >= kStepInterval) {
        m_accumulator -= kStepInterval;
        if (!simulate(kStepInterval))
            return false;
    }
    return m_running;
}

void DynamicAnimator::step(double seconds)
{
    if (!m_running && !m_bodies.empty())
        resume();
    double left = seconds;
    while (m_running && left > 1e-9) {
        if (!simulate(std::min(kStepInterval, left)))
            return;
        left -= kStepInterval;
    }
}

void DynamicAnimator::applyMaterials(const std::vector<DynamicBehavior*>& behaviors)
{
    for (Body& body : m_bodies) {
        body.elasticity = 0;
        body.friction = 0;
        body.density = 1;
        body.resistance = 0;
        body.angularResistance = 0;
        body.allowsRotation = true;
        body.anchored = false;
    }
    // Later item behaviours win over earlier ones for the same item.
    for (DynamicBehavior* behavior : behaviors) {
        auto* material = qobject_cast<DynamicItemBehavior*>(behavior);
        if (!material)
            continue;
        for (DynamicItem* item : material->items()) {
            Body* body = bodyFor(item);
            if (!body)
                continue;
            body->elasticity = material->elasticity();
            body->friction = material->friction();
            body->density = material->density();
            body->resistance = material->resistance();
            body->angularResistance = material->angularResistance();
            body->allowsRotation = material->allowsRotation();
            body->anchored = material->isAnchored();
        }
    }
    for (Body& body : m_bodies) {
        body.updateMass();
        if (body.anchored) {
            body.velocity = {};
            body.angularVelocity = 0;
        }
        if (!body.allowsRotation)
            body.angularVelocity = 0;
    }
}

void DynamicAnimator::applyForces(const std::vector<DynamicBehavior*>& behaviors, double dt)
{
    for (Body& body : m_bodies) {
        body.force = {};
        body.torque = 0;
    }
    for (DynamicBehavior* behavior : behaviors) {
        if (auto* gravity = qobject_cast<GravityBehavior*>(behavior)) {
            const QPointF acceleration = gravity->acceleration();
            for (DynamicItem* item : gravity->items())
                if (Body* body = bodyFor(item); body && body->invMass > 0)
                    body->velocity += acceleration * dt;
        } else if (auto* push = qobject_cast<PushBehavior*>(behavior)) {
            if (!push->isActive())
                continue;
            const QPointF force = push->force();
            for (DynamicItem* item : push->items()) {
                Body* body = bodyFor(item);
                if (!body || body->invMass <= 0)
                    continue;
                const QPointF offset = rotate(push->targetOffsetFromCenter(item), body->angle);
                if (push->mode() == PushBehavior::Mode::Instantaneous) {
                    body->velocity += force * body->invMass;
                    body->angularVelocity += body->invInertia * cross(offset, force);
                } else {
                    body->velocity += force * (body->invMass * dt);
                    body->angularVelocity += body->invInertia * cross(offset, force) * dt;
                }
            }
            // An instantaneous push kicks once, then goes quiet until it is activated again.
            if (push->mode() == PushBehavior::Mode::Instantaneous)
                push->m_active = false;
        }
    }
    for (Body& body : m_bodies) {
        if (body.resistance > 0)
            body.velocity /= 1.0 + body.resistance * dt;
        if (body.angularResistance > 0)
            body.angularVelocity /= 1.0 + body.angularResistance * dt;
        if (body.invInertia <= 0)
            body.angularVelocity = 0;
    }
}

namespace {
// The contacts of a box's corners with a line segment, and of the segment's ends with the box.
template <typename Report>
void boxAgainstSegment(const std::array<QPointF, 4>& corners, QPointF centre, double angle, QSizeF size, QPointF a,
    QPointF b, double side, double margin, Report report)
{
    const QPointF along = b - a;
    const double len = length(along);
    if (len <= 0)
        return;
    const QPointF u = along / len;
    // The normal points to the item's side of the line.
    const QPointF n = QPointF(-u.y(), u.x()) * side;
    for (const QPointF& corner : corners) {
        const double t = dot(corner - a, u);
        if (t < -kContactMargin || t > len + kContactMargin)
            continue;
        const double d = dot(corner - a, n);
        if (d < margin)
            report(corner, n, d);
    }
    // A short segment may poke into a face without any corner crossing it.
    for (const QPointF& end : { a, b }) {
        const QPointF local = rotate(end - centre, -angle);
        const double hx = size.width() / 2, hy = size.height() / 2;
        const double px = hx - std::abs(local.x()), py = hy - std::abs(local.y());
        if (px <= 0 || py <= 0)
            continue;
        QPointF faceNormal = px < py ? QPointF(local.x() > 0 ? 1 : -1, 0) : QPointF(0, local.y() > 0 ? 1 : -1);
        // The item is pushed away from the end: the world's normal points opposite the face.
        const QPointF normal = -rotate(faceNormal, angle);
        if (dot(normal, n) < 0)
            continue;
        report(end, normal, -std::min(px, py));
    }
}

// Separating-axis test of two boxes: the axis of least overlap, pointing from a to b.
bool leastOverlap(const std::array<QPointF, 4>& ca, const std::array<QPointF, 4>& cb, QPointF centreA, QPointF centreB,
    double angleA, double angleB, double margin, QPointF& axis, double& overlap, bool& axisOfA)
{
    overlap = std::numeric_limits<double>::max();
    const std::array<std::pair<QPointF, bool>, 4> axes { { { rotate({ 1, 0 }, angleA), true },
        { rotate({ 0, 1 }, angleA), true }, { rotate({ 1, 0 }, angleB), false },
        { rotate({ 0, 1 }, angleB), false } } };
    for (const auto& [n, ofA] : axes) {
        double minA = dot(ca[0], n), maxA = minA, minB = dot(cb[0], n), maxB = minB;
        for (int i = 1; i < 4; ++i) {
            minA = std::min(minA, dot(ca[size_t(i)], n));
            maxA = std::max(maxA, dot(ca[size_t(i)], n));
            minB = std::min(minB, dot(cb[size_t(i)], n));
            maxB = std::max(maxB, dot(cb[size_t(i)], n));
        }
        const double o = std::min(maxA, maxB) - std::max(minA, minB);
        if (o < -margin)
            return false;
        if (o < overlap) {
            overlap = o;
            axis = dot(centreB - centreA, n) >= 0 ? n : -n;
            axisOfA = ofA;
        }
    }
    return true;
}
} // namespace

void DynamicAnimator::findContacts(const std::vector<DynamicBehavior*>& behaviors, std::vector<Contact>& contacts)
{
    for (DynamicBehavior* behavior : behaviors) {
        auto* collision = qobject_cast<CollisionBehavior*>(behavior);
        if (!collision)
            continue;
        const auto mode = collision->collisionMode();
        std::vector<Body*> bodies;
        for (DynamicItem* item : collision->items())
            if (Body* body = bodyFor(item))
                bodies.push_back(body);

        if (mode != CollisionBehavior::Mode::Items) {
            std::vector<CollisionBehavior::Boundary> lines = collision->boundaries();
            if (collision->translatesReferenceBoundsIntoBoundary()) {
                const QRectF r = referenceBounds().marginsRemoved(collision->referenceBoundsInsets());
                lines.push_back({ QString(), r.topLeft(), r.topRight() });
                lines.push_back({ QString(), r.topRight(), r.bottomRight() });
                lines.push_back({ QString(), r.bottomRight(), r.bottomLeft() });
                lines.push_back({ QString(), r.bottomLeft(), r.topLeft() });
            }
            for (Body* body : bodies) {
                const auto corners = body->corners();
                // Lines the item could reach within the step are contacts already, so that a fast
                // item stops at a line instead of sinking into it.
                const double margin = kContactMargin + length(body->velocity) * kStepInterval * 1.5;
                const QRectF box = body->boundingBox().adjusted(-margin, -margin, margin, margin);
                for (const auto& line : lines) {
                    const bool isReferenceBounds
                        = line.identifier.isEmpty() && collision->translatesReferenceBoundsIntoBoundary();
                    const QRectF lineBox = QRectF(line.from, line.to).normalized();
                    if (!box.intersects(lineBox.adjusted(-0.01, -0.01, 0.01, 0.01))) {
                        // Away from the line the item may go round it: its side is taken anew
                        // when it comes near again.
                        m_sides.erase({ body->item, line.identifier });
                        continue;
                    }
                    const QPointF u = line.to - line.from;
                    const double sideNow = cross(u, body->position - line.from) >= 0 ? 1.0 : -1.0;
                    // The reference bounds keep items inside; other lines keep items on the side
                    // they were on.
                    double side = sideNow;
                    if (isReferenceBounds) {
                        side = cross(u, referenceBounds().center() - line.from) >= 0 ? 1.0 : -1.0;
                    } else {
                        auto [it, inserted] = m_sides.try_emplace({ body->item, line.identifier }, sideNow);
                        side = it->second;
                    }
                    boxAgainstSegment(corners, body->position, body->angle, body->size, line.from, line.to, side,
                        margin, [&](QPointF point, QPointF normal, double separation) {
                            Contact c;
                            c.b = body;
                            c.behavior = collision;
                            c.boundary = line.identifier;
                            c.point = point;
                            c.normal = normal;
                            c.separation = separation;
                            c.friction = body->friction;
                            contacts.push_back(c);
                        });
                }
            }
        }

        if (mode != CollisionBehavior::Mode::Boundaries) {
            for (size_t i = 0; i < bodies.size(); ++i) {
                for (size_t j = i + 1; j < bodies.size(); ++j) {
                    Body* a = bodies[i];
                    Body* b = bodies[j];
                    if (a->invMass == 0 && b->invMass == 0)
                        continue;
                    const double margin = kContactMargin + length(a->velocity - b->velocity) * kStepInterval * 1.5;
                    const QRectF boxA = a->boundingBox();
                    if (!boxA.adjusted(-margin, -margin, margin, margin).intersects(b->boundingBox()))
                        continue;
                    const auto ca = a->corners();
                    const auto cb = b->corners();
                    QPointF axis;
                    double overlap = 0;
                    bool axisOfA = true;
                    if (!leastOverlap(
                            ca, cb, a->position, b->position, a->angle, b->angle, margin, axis, overlap, axisOfA))
                        continue;
                    // The reference box owns the face; the other box's corners behind it touch.
                    Body* reference = axisOfA ? a : b;
                    const auto& incident = axisOfA ? cb : ca;
                    const QPointF faceNormal = axisOfA ? axis : -axis;
                    const QPointF tangent(-faceNormal.y(), faceNormal.x());
                    const double halfN
                        = std::abs(dot(rotate({ reference->size.width() / 2, 0 }, reference->angle), faceNormal))
                        + std::abs(dot(rotate({ 0, reference->size.height() / 2 }, reference->angle), faceNormal));
                    const double halfT
                        = std::abs(dot(rotate({ reference->size.width() / 2, 0 }, reference->angle), tangent))
                        + std::abs(dot(rotate({ 0, reference->size.height() / 2 }, reference->angle), tangent));
                    const QPointF face = reference->position + faceNormal * halfN;
                    int found = 0;
                    double deepest = std::numeric_limits<double>::max();
                    QPointF deepestPoint;
                    for (const QPointF& corner : incident) {
                        const double s = dot(corner - face, faceNormal);
                        if (s < deepest) {
                            deepest = s;
                            deepestPoint = corner;
                        }
                        if (s >= margin
                            || std::abs(dot(corner - reference->position, tangent)) > halfT + kContactMargin)
                            continue;
                        Contact c;
                        c.a = a;
                        c.b = b;
                        c.behavior = collision;
                        c.point = corner;
                        c.normal = axis;
                        c.separation = s;
                        c.friction = std::sqrt(a->friction * b->friction);
                        contacts.push_back(c);
                        ++found;
                    }
                    if (found == 0 && overlap > -margin) {
                        Contact c;
                        c.a = a;
                        c.b = b;
                        c.behavior = collision;
                        c.point = deepestPoint;
                        c.normal = axis;
                        c.separation = -overlap;
                        c.friction = std::sqrt(a->friction * b->friction);
                        contacts.push_back(c);
                    }
                }
            }
        }
    }
}

void DynamicAnimator::findJoints(const std::vector<DynamicBehavior*>& behaviors, std::vector<Joint>& joints, double dt)
{
    for (DynamicBehavior* behavior : behaviors) {
        auto* attachment = qobject_cast<AttachmentBehavior*>(behavior);
        if (!attachment)
            continue;
        Body* b = bodyFor(attachment->firstItem());
        if (!b)
            continue;
        Joint j;
        j.b = b;
        j.offsetB = attachment->firstOffset();
        if (!attachment->attachesToAnchor()) {
            j.a = bodyFor(attachment->secondItem());
            j.offsetA = attachment->secondOffset();
            if (!j.a)
                continue;
        } else {
            j.anchor = attachment->anchorPoint();
        }
        j.length = attachment->length();
        const double invA = j.a ? j.a->invMass : 0;
        const double invB = b->invMass;
        const double invSum = invA + invB;
        if (invSum <= 0)
            continue;
        const double frequency = attachment->frequency();
        if (frequency > 0) {
            // A soft constraint: a spring of that frequency and damping ratio, solved implicitly
            // so that a stiff spring stays stable at the step size.
            const double mass = 1.0 / invSum;
            const double omega = 2 * M_PI * frequency;
            const double k = mass * omega * omega;
            const double c = 2 * mass * attachment->damping() * omega;
            const double denominator = dt * (c + dt * k);
            j.gamma = denominator > 0 ? 1.0 / denominator : 0;
            j.bias = dt * k / (c + dt * k) / dt;
        } else {
            j.gamma = 0;
            j.bias = 0.2 / dt;
        }
        joints.push_back(j);
    }
}

void DynamicAnimator::solveVelocities(std::vector<Contact>& contacts, std::vector<Joint>& joints)
{
    auto applyImpulse = [](Body* body, QPointF r, QPointF impulse, double sign) {
        if (!body)
            return;
        body->velocity += impulse * (sign * body->invMass);
        body->angularVelocity += sign * body->invInertia * cross(r, impulse);
    };

    for (Contact& c : contacts) {
        const QPointF rA = c.a ? c.point - c.a->position : QPointF();
        const QPointF rB = c.point - c.b->position;
        const QPointF t(-c.normal.y(), c.normal.x());
        auto effective = [&](QPointF dir) {
            double k = c.b->invMass + c.b->invInertia * std::pow(cross(rB, dir), 2);
            if (c.a)
                k += c.a->invMass + c.a->invInertia * std::pow(cross(rA, dir), 2);
            return k > 0 ? 1.0 / k : 0.0;
        };
        c.normalMass = effective(c.normal);
        c.tangentMass = effective(t);
        const QPointF relative = c.b->velocityAt(c.point) - (c.a ? c.a->velocityAt(c.point) : QPointF());
        const double vn = dot(relative, c.normal);
        const double elasticity = c.a ? std::max(c.a->elasticity, c.b->elasticity) : c.b->elasticity;
        // An impact bounces: a contact touching now, or one the item would pass within the step.
        const bool impact = c.separation <= kContactMargin || c.separation + vn * kStepInterval < 0;
        c.bounceVelocity = (vn < -kBounceThreshold && impact && elasticity > 0) ? -elasticity * vn : 0.0;
    }
    for (Joint& j : joints) {
        const QPointF pB = j.b->position + rotate(j.offsetB, j.b->angle);
        const QPointF pA = j.a ? j.a->position + rotate(j.offsetA, j.a->angle) : j.anchor;
        const QPointF d = pB - pA;
        const double dist = length(d);
        j.axis = dist > 1e-9 ? d / dist : QPointF(0, 1);
        j.rB = pB - j.b->position;
        j.rA = j.a ? pA - j.a->position : QPointF();
        double k = j.b->invMass + j.b->invInertia * std::pow(cross(j.rB, j.axis), 2);
        if (j.a)
            k += j.a->invMass + j.a->invInertia * std::pow(cross(j.rA, j.axis), 2);
        k += j.gamma;
        j.mass = k > 0 ? 1.0 / k : 0;
        j.bias *= dist - j.length;
    }

    for (int iteration = 0; iteration < kSolverIterations; ++iteration) {
        for (Joint& j : joints) {
            const QPointF vB = j.b->velocity + crossScalar(j.b->angularVelocity, j.rB);
            const QPointF vA = j.a ? j.a->velocity + crossScalar(j.a->angularVelocity, j.rA) : QPointF();
            const double cdot = dot(vB - vA, j.axis);
            const double lambda = -j.mass * (cdot + j.bias + j.gamma * j.impulse);
            j.impulse += lambda;
            const QPointF impulse = j.axis * lambda;
            applyImpulse(j.b, j.rB, impulse, 1.0);
            applyImpulse(j.a, j.rA, impulse, -1.0);
        }
        for (Contact& c : contacts) {
            const QPointF rA = c.a ? c.point - c.a->position : QPointF();
            const QPointF rB = c.point - c.b->position;
            QPointF relative = c.b->velocityAt(c.point) - (c.a ? c.a->velocityAt(c.point) : QPointF());
            // A contact still apart may close only the gap it has left in this step; one that
            // bounces leaves at its bounce speed.
            const double vn = dot(relative, c.normal);
            const double slowest = c.bounceVelocity > 0 ? c.bounceVelocity
                : c.separation > 0                      ? -c.separation / kStepInterval
                                                        : 0.0;
            double lambda = c.normalMass * (slowest - vn);
            const double previous = c.normalImpulse;
            c.normalImpulse = std::max(0.0, previous + lambda);
            lambda = c.normalImpulse - previous;
            const QPointF normalImpulse = c.normal * lambda;
            applyImpulse(c.b, rB, normalImpulse, 1.0);
            applyImpulse(c.a, rA, normalImpulse, -1.0);

            if (c.friction > 0) {
                relative = c.b->velocityAt(c.point) - (c.a ? c.a->velocityAt(c.point) : QPointF());
                const QPointF t(-c.normal.y(), c.normal.x());
                double lt = -c.tangentMass * dot(relative, t);
                const double limit = c.friction * c.normalImpulse;
                const double before = c.tangentImpulse;
                c.tangentImpulse = std::clamp(before + lt, -limit, limit);
                lt = c.tangentImpulse - before;
                applyImpulse(c.b, rB, t * lt, 1.0);
                applyImpulse(c.a, rA, t * lt, -1.0);
            }
        }
    }
}

void DynamicAnimator::correctPositions(const std::vector<DynamicBehavior*>& behaviors)
{
    // Penetration is removed by moving items apart, which adds no speed (a velocity bias would
    // make resting items hop).
    for (int iteration = 0; iteration < kPositionIterations; ++iteration) {
        std::vector<Contact> found;
        findContacts(behaviors, found);
        // One correction per pair of touching things, by its deepest point: several corners
        // report the same overlap.
        std::vector<Contact> contacts;
        for (const Contact& c : found) {
            auto same = std::find_if(contacts.begin(), contacts.end(), [&](const Contact& o) {
                return o.a == c.a && o.b == c.b && o.boundary == c.boundary && o.behavior == c.behavior
                    && dot(o.normal, c.normal) > 0.99;
            });
            if (same == contacts.end())
                contacts.push_back(c);
            else if (c.separation < same->separation)
                *same = c;
        }
        bool moved = false;
        for (const Contact& c : contacts) {
            const double depth = -c.separation - kPenetrationSlop;
            if (depth <= 0)
                continue;
            const double invA = c.a ? c.a->invMass : 0;
            const double invSum = invA + c.b->invMass;
            if (invSum <= 0)
                continue;
            const double share = depth / invSum * 0.8;
            c.b->position += c.normal * (share * c.b->invMass);
            if (c.a)
                c.a->position -= c.normal * (share * invA);
            moved = true;
        }
        if (!moved)
            break;
    }
}

bool DynamicAnimator::reportContacts(const std::vector<Contact>& contacts)
{
    std::weak_ptr<int> alive = m_alive;
    std::set<ContactKey> touching;
    std::map<ContactKey, QPointF> points;
    for (const Contact& c : contacts) {
        if (c.separation > kContactMargin)
            continue;
        ContactKey key { c.behavior, c.b->item, c.a ? c.a->item : nullptr, c.boundary };
        if (key.item2 && key.item2 < key.item1)
            std::swap(key.item1, key.item2);
        touching.insert(key);
        points.try_emplace(key, c.point);
    }
    const std::set<ContactKey> previous = std::exchange(m_touching, touching);
    for (const ContactKey& key : touching) {
        if (previous.count(key))
            continue;
        CollisionBehaviorDelegate* delegate = key.behavior->collisionDelegate();
        if (!delegate)
            continue;
        if (key.item2)
            delegate->collisionBehaviorBeganContactForItemWithItem(*key.behavior, key.item1, key.item2, points[key]);
        else
            delegate->collisionBehaviorBeganContactForItemWithBoundaryIdentifier(
                *key.behavior, key.item1, key.boundary, points[key]);
        // A delegate may have changed or dropped the behaviours, or the animator itself.
        if (alive.expired())
            return false;
        if (!m_running)
            return true;
    }
    for (const ContactKey& key : previous) {
        if (touching.count(key))
            continue;
        CollisionBehaviorDelegate* delegate = key.behavior->collisionDelegate();
        if (!delegate)
            continue;
        if (key.item2)
            delegate->collisionBehaviorEndedContactForItemWithItem(*key.behavior, key.item1, key.item2);
        else
            delegate->collisionBehaviorEndedContactForItemWithBoundaryIdentifier(
                *key.behavior, key.item1, key.boundary);
        if (alive.expired())
            return false;
        if (!m_running)
            return true;
    }
    return true;
}

void DynamicAnimator::writeBack()
{
    for (Body& body : m_bodies) {
        body.item->setCenter(body.position);
        if (body.allowsRotation)
            body.item->setAngle(body.angle);
    }
}

bool DynamicAnimator::everythingAtRest() const
{
    for (const Body& body : m_bodies)
        if (body.movedSpeed > kRestLinearSpeed || body.turnedSpeed > kRestAngularSpeed)
            return false;
    return true;
}

bool DynamicAnimator::simulate(double dt)
{
    std::vector<DynamicBehavior*> behaviors;
    for (const auto& behavior : m_behaviors)
        collectBehaviors(behavior, behaviors);
    if (behaviors.empty() || m_bodies.empty()) {
        pause();
        return true;
    }
    const bool kicked = std::any_of(behaviors.begin(), behaviors.end(), [](DynamicBehavior* b) {
        auto* push = qobject_cast<PushBehavior*>(b);
        return push && push->isActive();
    });
    applyForces(behaviors, dt);
    std::vector<Contact> contacts;
    findContacts(behaviors, contacts);
    std::vector<Joint> joints;
    findJoints(behaviors, joints, dt);
    solveVelocities(contacts, joints);
    std::vector<std::pair<QPointF, double>> before;
    before.reserve(m_bodies.size());
    for (Body& body : m_bodies) {
        before.emplace_back(body.position, body.angle);
        body.position += body.velocity * dt;
        body.angle += body.angularVelocity * dt;
    }
    correctPositions(behaviors);
    for (size_t i = 0; i < m_bodies.size(); ++i) {
        m_bodies[i].movedSpeed = length(m_bodies[i].position - before[i].first) / dt;
        m_bodies[i].turnedSpeed = std::abs(m_bodies[i].angle - before[i].second) / dt;
    }
    m_elapsed += dt;
    writeBack();
    if (!reportContacts(contacts))
        return false;
    if (!m_running)
        return true;
    std::weak_ptr<int> alive = m_alive;
    // An action may drop behaviours: hold them by guarded pointers.
    const std::vector<QPointer<DynamicBehavior>> acting(behaviors.begin(), behaviors.end());
    for (const auto& behavior : acting) {
        if (!behavior)
            continue;
        const auto action = behavior->action();
        if (!action)
            continue;
        action();
        if (alive.expired())
            return false;
    }
    if (!m_running)
        return true;
    m_restSteps = (!kicked && everythingAtRest()) ? m_restSteps + 1 : 0;
    if (m_restSteps >= kRestStepsToPause)
        pause();
    return true;
}

} // namespace sv
