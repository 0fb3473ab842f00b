#include <Platform/UI/ViewAnimation.h>

#include <Platform/UI/AnimationDriver.h>

#include <QApplication>
#include <QColor>
#include <QGraphicsOpacityEffect>
#include <QMoveEvent>
#include <QPointer>
#include <QRectF>
#include <QResizeEvent>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace sv {

namespace {

// A cubic Bézier timing curve through (0,0), (x1,y1), (x2,y2), (1,1), as the platform's named curves.
double cubicBezier(double x1, double y1, double x2, double y2, double t)
{
    auto sample = [](double a1, double a2, double s) {
        const double u = 1 - s;
        return 3 * u * u * s * a1 + 3 * u * s * s * a2 + s * s * s;
    };
    // Solve x(s) = t by bisection: the curve's x is monotonic for these control points.
    double lo = 0, hi = 1, s = t;
    for (int i = 0; i < 40; ++i) {
        const double x = sample(x1, x2, s);
        if (std::abs(x - t) < 1e-7)
            break;
        if (x < t)
            lo = s;
        else
            hi = s;
        s = (lo + hi) / 2;
    }
    return sample(y1, y2, s);
}

double curveProgress(AnimationCurve curve, double t)
{
    switch (curve) {
    case AnimationCurve::Linear:
        return t;
    case AnimationCurve::EaseIn:
        return cubicBezier(0.42, 0, 1, 1, t);
    case AnimationCurve::EaseOut:
        return cubicBezier(0, 0, 0.58, 1, t);
    case AnimationCurve::EaseInOut:
        break;
    }
    return cubicBezier(0.42, 0, 0.58, 1, t);
}

double lerp(double a, double b, double f)
{
    return a + (b - a) * f;
}

struct Track {
    QPointer<QObject> target;
    QByteArray key;
    QVariant from;
    QVariant to;
    std::function<void(const QVariant&)> apply;
};

class AnimationGroup;
std::vector<std::shared_ptr<AnimationGroup>>& liveGroups()
{
    // The driver is made first so that it outlives the groups: groups still running when the
    // process exits take themselves off the driver as they go.
    AnimationDriver::shared();
    static std::vector<std::shared_ptr<AnimationGroup>> groups;
    return groups;
}

class AnimationGroup : public AnimationClient, public std::enable_shared_from_this<AnimationGroup> {
public:
    double start = 0;
    double delay = 0;
    double duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::optional<SpringTiming> spring;
    std::vector<Track> tracks;
    ViewAnimation::Completion completion;

    double progressAt(double elapsed) const
    {
        if (duration <= 0)
            return 1.0;
        const double t = std::clamp(elapsed / duration, 0.0, 1.0);
        return spring ? spring->progress(elapsed) : curveProgress(curve, t);
    }

    bool advanceToTime(double time) override
    {
        const double elapsed = time - start - delay;
        if (elapsed < 0)
            return true;
        const bool done = elapsed >= duration;
        const double p = done ? 1.0 : progressAt(elapsed);
        auto keep = shared_from_this();
        bool anyAlive = false;
        // Apply from a copy: an apply may start or stop animations of its own.
        const std::vector<Track> current = tracks;
        for (const Track& track : current) {
            if (!track.target)
                continue;
            anyAlive = true;
            track.apply(done ? track.to : ViewAnimation::interpolate(track.from, track.to, p));
        }
        if (done || !anyAlive) {
            finish(done && anyAlive);
            return false;
        }
        return true;
    }

    void finish(bool finished)
    {
        auto keep = shared_from_this();
        auto& groups = liveGroups();
        groups.erase(std::remove(groups.begin(), groups.end(), keep), groups.end());
        AnimationDriver::shared().remove(this);
        tracks.clear();
        if (auto done = std::exchange(completion, {}))
            done(finished);
    }
};

// What an open animation block collects.
struct Transaction {
    bool enabled = true;
    double duration = 0;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::optional<SpringTiming> spring;
    std::vector<Track> tracks;
    struct Geometry {
        QPointer<QWidget> widget;
        std::optional<QPoint> fromPos;
        std::optional<QSize> fromSize;
    };
    std::vector<Geometry> geometries;
};

std::vector<Transaction*>& transactions()
{
    static std::vector<Transaction*> stack;
    return stack;
}

Transaction* currentTransaction()
{
    auto& stack = transactions();
    if (stack.empty() || !stack.back()->enabled)
        return nullptr;
    return stack.back();
}

// Notes the geometry a widget had before the block moved or resized it.
class GeometryRecorder : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Move && type != QEvent::Resize)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        Transaction* transaction = currentTransaction();
        if (!widget || widget->isWindow() || !transaction)
            return false;
        auto it = std::find_if(transaction->geometries.begin(), transaction->geometries.end(),
            [widget](const Transaction::Geometry& g) { return g.widget == widget; });
        if (it == transaction->geometries.end()) {
            transaction->geometries.push_back({ widget, {}, {} });
            it = transaction->geometries.end() - 1;
        }
        if (type == QEvent::Move && !it->fromPos)
            it->fromPos = static_cast<QMoveEvent*>(event)->oldPos();
        if (type == QEvent::Resize && !it->fromSize)
            it->fromSize = static_cast<QResizeEvent*>(event)->oldSize();
        return false;
    }
};

void removeTracks(const QObject* target, const QByteArray& key)
{
    // Copy: finishing a group changes the list.
    const auto groups = liveGroups();
    for (const auto& group : groups) {
        auto& tracks = group->tracks;
        const auto before = tracks.size();
        tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                         [&](const Track& t) { return t.target == target && (key.isEmpty() || t.key == key); }),
            tracks.end());
        if (before != tracks.size() && tracks.empty()) {
            // Interrupted: its completion hears so on the next turn of the event loop.
            auto completion = std::exchange(group->completion, {});
            group->finish(false);
            if (completion)
                QTimer::singleShot(0, qApp, [completion] { completion(false); });
        }
    }
}

void commit(Transaction& transaction, ViewAnimation::Completion completion)
{
    // Geometry changes became tracks now that the final geometry is known; the widgets go back
    // to where they were and move from there.
    for (const auto& record : transaction.geometries) {
        QWidget* widget = record.widget;
        if (!widget)
            continue;
        const QRect to = widget->geometry();
        const QRect from(record.fromPos.value_or(to.topLeft()), record.fromSize.value_or(to.size()));
        if (from == to)
            continue;
        QPointer<QWidget> guard(widget);
        transaction.tracks.push_back(
            { widget, QByteArrayLiteral("geometry"), QRectF(from), QRectF(to), [guard](const QVariant& value) {
                 if (guard)
                     guard->setGeometry(value.toRectF().toRect());
             } });
        widget->setGeometry(from);
    }
    if (transaction.tracks.empty()) {
        if (completion)
            QTimer::singleShot(0, qApp, [completion] { completion(true); });
        return;
    }
    auto group = std::make_shared<AnimationGroup>();
    group->start = AnimationDriver::shared().now();
    group->delay = std::max(0.0, transaction.delay);
    group->duration = std::max(0.0, transaction.duration);
    group->curve = transaction.curve;
    group->spring = transaction.spring;
    group->completion = std::move(completion);
    for (Track& track : transaction.tracks) {
        removeTracks(track.target, track.key);
        group->tracks.push_back(std::move(track));
    }
    liveGroups().push_back(group);
    AnimationDriver::shared().wake(group.get());
}

void run(Transaction transaction, const ViewAnimation::Block& animations, ViewAnimation::Completion completion)
{
    static GeometryRecorder recorder;
    auto& stack = transactions();
    if (stack.empty() && qApp)
        qApp->installEventFilter(&recorder);
    stack.push_back(&transaction);
    if (animations)
        animations();
    stack.pop_back();
    if (stack.empty() && qApp)
        qApp->removeEventFilter(&recorder);
    commit(transaction, std::move(completion));
}

constexpr const char* kAlphaProperty = "svAlpha";
constexpr const char* kAlphaBlocksClicksProperty = "svAlphaBlocksClicks";

void applyAlpha(QWidget* view, double value)
{
    value = std::clamp(value, 0.0, 1.0);
    view->setProperty(kAlphaProperty, value);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (value >= 0.999) {
        // An opaque view needs no effect, which would cost an offscreen pass on every paint.
        if (effect)
            view->setGraphicsEffect(nullptr);
    } else if (effect) {
        effect->setOpacity(value);
    } else if (!view->graphicsEffect()) {
        effect = new QGraphicsOpacityEffect(view);
        effect->setOpacity(value);
        view->setGraphicsEffect(effect);
    }
    // A view too faint to see takes no clicks, as on the phone; a view its owner made let clicks
    // through keeps doing so once it is seen again.
    const bool blocks = value < 0.01;
    const bool wasBlocked = view->property(kAlphaBlocksClicksProperty).toBool();
    if (blocks && !wasBlocked && !view->testAttribute(Qt::WA_TransparentForMouseEvents)) {
        view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        view->setProperty(kAlphaBlocksClicksProperty, true);
    } else if (!blocks && wasBlocked) {
        view->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        view->setProperty(kAlphaBlocksClicksProperty, false);
    }
}

} // namespace

SpringTiming::SpringTiming(double duration, double dampingRatio, double initialVelocity)
    : m_duration(std::max(duration, 1e-3))
    , m_zeta(std::max(dampingRatio, 1e-3))
    , m_velocity(initialVelocity)
{
    // The envelope e^(-ζωt) falls to a thousandth by the end of the duration; an overdamped
    // spring is given the critical spring's stiffness so that it too arrives in time.
    m_omega = std::log(1000.0) / (std::min(m_zeta, 1.0) * m_duration);
}

double SpringTiming::progress(double elapsed) const
{
    const double t = std::max(0.0, elapsed);
    const double w = m_omega;
    const double z = m_zeta;
    // Displacement from the target: y(0) = 1, y'(0) = -v.
    double y = 0;
    if (z < 1.0) {
        const double wd = w * std::sqrt(1 - z * z);
        const double b = (z * w - m_velocity) / wd;
        y = std::exp(-z * w * t) * (std::cos(wd * t) + b * std::sin(wd * t));
    } else if (z == 1.0) {
        y = (1 + (w - m_velocity) * t) * std::exp(-w * t);
    } else {
        const double root = std::sqrt(z * z - 1);
        const double r1 = -w * (z - root);
        const double r2 = -w * (z + root);
        const double c2 = (-m_velocity - r1) / (r2 - r1);
        const double c1 = 1 - c2;
        y = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 - y;
}

double SpringTiming::overshootForDampingRatio(double dampingRatio)
{
    if (dampingRatio >= 1.0)
        return 0;
    return std::exp(-dampingRatio * M_PI / std::sqrt(1 - dampingRatio * dampingRatio));
}

void ViewAnimation::animate(double duration, Block animations, Completion completion)
{
    animate(duration, 0, AnimationCurve::EaseInOut, std::move(animations), std::move(completion));
}

void ViewAnimation::animate(
    double duration, double delay, AnimationCurve curve, Block animations, Completion completion)
{
    Transaction transaction;
    transaction.duration = duration;
    transaction.delay = delay;
    transaction.curve = curve;
    run(std::move(transaction), animations, std::move(completion));
}

void ViewAnimation::animateWithSpring(
    double duration, double delay, double dampingRatio, double initialVelocity, Block animations, Completion completion)
{
    Transaction transaction;
    transaction.duration = duration;
    transaction.delay = delay;
    transaction.spring = SpringTiming(duration, dampingRatio, initialVelocity);
    run(std::move(transaction), animations, std::move(completion));
}

void ViewAnimation::performWithoutAnimation(const Block& block)
{
    Transaction off;
    off.enabled = false;
    auto& stack = transactions();
    stack.push_back(&off);
    if (block)
        block();
    stack.pop_back();
}

bool ViewAnimation::isInsideAnimationBlock()
{
    return currentTransaction() != nullptr;
}

bool ViewAnimation::areAnimationsEnabled()
{
    const auto& stack = transactions();
    return stack.empty() || stack.back()->enabled;
}

bool ViewAnimation::isAnimating(const QObject* target)
{
    for (const auto& group : liveGroups())
        for (const Track& track : group->tracks)
            if (track.target == target)
                return true;
    return false;
}

void ViewAnimation::removeAllAnimations(QObject* target)
{
    removeTracks(target, {});
}

bool ViewAnimation::animateProperty(QObject* target, const QByteArray& key, const QVariant& from, const QVariant& to,
    std::function<void(const QVariant&)> apply)
{
    Transaction* transaction = currentTransaction();
    if (!transaction || !target || !apply)
        return false;
    auto existing = std::find_if(transaction->tracks.begin(), transaction->tracks.end(),
        [&](const Track& t) { return t.target == target && t.key == key; });
    if (existing != transaction->tracks.end()) {
        // Set twice in one block: the last value wins, from the value before the block.
        existing->to = to;
        existing->apply = std::move(apply);
        return true;
    }
    transaction->tracks.push_back({ target, key, from, to, std::move(apply) });
    return true;
}

QVariant ViewAnimation::interpolate(const QVariant& from, const QVariant& to, double f)
{
    const int type = to.typeId();
    switch (type) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
        return lerp(from.toDouble(), to.toDouble(), f);
    case QMetaType::QPointF:
    case QMetaType::QPoint: {
        const QPointF a = from.toPointF(), b = to.toPointF();
        return QPointF(lerp(a.x(), b.x(), f), lerp(a.y(), b.y(), f));
    }
    case QMetaType::QSizeF:
    case QMetaType::QSize: {
        const QSizeF a = from.toSizeF(), b = to.toSizeF();
        return QSizeF(lerp(a.width(), b.width(), f), lerp(a.height(), b.height(), f));
    }
    case QMetaType::QRectF:
    case QMetaType::QRect: {
        const QRectF a = from.toRectF(), b = to.toRectF();
        return QRectF(lerp(a.x(), b.x(), f), lerp(a.y(), b.y(), f), lerp(a.width(), b.width(), f),
            lerp(a.height(), b.height(), f));
    }
    case QMetaType::QColor: {
        const auto a = from.value<QColor>().toRgb(), b = to.value<QColor>().toRgb();
        auto channel = [f](double x, double y) { return std::clamp(lerp(x, y, f), 0.0, 1.0); };
        return QColor::fromRgbF(float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
            float(channel(a.blueF(), b.blueF())), float(channel(a.alphaF(), b.alphaF())));
    }
    case QMetaType::QTransform: {
        const auto a = from.value<QTransform>(), b = to.value<QTransform>();
        return QTransform(lerp(a.m11(), b.m11(), f), lerp(a.m12(), b.m12(), f), lerp(a.m13(), b.m13(), f),
            lerp(a.m21(), b.m21(), f), lerp(a.m22(), b.m22(), f), lerp(a.m23(), b.m23(), f), lerp(a.m31(), b.m31(), f),
            lerp(a.m32(), b.m32(), f), lerp(a.m33(), b.m33(), f));
    }
    default:
        break;
    }
    return f < 1.0 ? from : to;
}

double alpha(const QWidget* view)
{
    if (!view)
        return 1.0;
    const QVariant value = view->property(kAlphaProperty);
    return value.isValid() ? value.toDouble() : 1.0;
}

void setAlpha(QWidget* view, double value)
{
    if (!view)
        return;
    value = std::clamp(value, 0.0, 1.0);
    QPointer<QWidget> guard(view);
    if (ViewAnimation::animateProperty(
            view, QByteArrayLiteral("alpha"), alpha(view), value, [guard](const QVariant& v) {
                if (guard)
                    applyAlpha(guard, v.toDouble());
            }))
        return;
    removeTracks(view, QByteArrayLiteral("alpha"));
    applyAlpha(view, value);
}

} // namespace sv
