#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/DynamicAnimator.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/ViewAnimation.h>

#include <QHBoxLayout>
#include <QTest>
#include <QWidget>

#include <cmath>

using namespace sv;

namespace {
// A box the engine moves, without a widget.
class Box : public DynamicItem {
public:
    Box(QPointF centre, QSizeF size)
        : m_centre(centre)
        , m_size(size)
    {
    }
    QPointF center() const override { return m_centre; }
    void setCenter(QPointF centre) override { m_centre = centre; }
    QSizeF size() const override { return m_size; }
    double angle() const override { return m_angle; }
    void setAngle(double angle) override { m_angle = angle; }
    QRectF frame() const { return QRectF(m_centre - QPointF(m_size.width() / 2, m_size.height() / 2), m_size); }

private:
    QPointF m_centre;
    QSizeF m_size;
    double m_angle = 0;
};

class PauseCounter : public DynamicAnimatorDelegate {
public:
    int pauses = 0;
    int resumes = 0;
    void dynamicAnimatorDidPause(DynamicAnimator&) override { ++pauses; }
    void dynamicAnimatorWillResume(DynamicAnimator&) override { ++resumes; }
};

class ContactLog : public CollisionBehaviorDelegate {
public:
    QStringList began;
    void collisionBehaviorBeganContactForItemWithBoundaryIdentifier(
        CollisionBehavior&, DynamicItem*, const QString& identifier, QPointF) override
    {
        began << identifier;
    }
};

// Moves the manual clock until `done` or `limit` seconds have passed; returns the time taken.
template <typename Done> double runUntil(double limit, Done done)
{
    double t = 0;
    while (t < limit && !done()) {
        AnimationDriver::shared().advance(DisplayLink::kFrameInterval);
        t += DisplayLink::kFrameInterval;
    }
    QCoreApplication::processEvents();
    return t;
}
} // namespace

class TestMotion : public QObject {
    Q_OBJECT

private slots:
    void init() { AnimationDriver::shared().setManualClock(true); }
    void cleanup()
    {
        QCoreApplication::processEvents();
        AnimationDriver::shared().setManualClock(false);
    }

    void springReachesItsTargetWithTheOvershootOfItsDamping_data()
    {
        QTest::addColumn<double>("damping");
        QTest::newRow("lightly damped") << 0.3;
        QTest::newRow("the tablet pane's") << 0.6;
        QTest::newRow("the photo card's") << 0.7;
        QTest::newRow("critically damped") << 1.0;
        QTest::newRow("overdamped") << 1.5;
    }

    void springReachesItsTargetWithTheOvershootOfItsDamping()
    {
        QFETCH(double, damping);
        QObject target;
        double value = 0;
        double peak = 0;
        bool finished = false;
        int completions = 0;
        ViewAnimation::animateWithSpring(
            1.0, 0, damping, 0,
            [&] {
                QVERIFY(ViewAnimation::animateProperty(&target, "offset", 0.0, 1000.0, [&](const QVariant& v) {
                    value = v.toDouble();
                    peak = std::max(peak, value);
                }));
            },
            [&](bool done) {
                finished = done;
                ++completions;
            });
        QCOMPARE(value, 0.0);
        runUntil(1.2, [&] { return completions > 0; });
        QCOMPARE(completions, 1);
        QVERIFY(finished);
        QCOMPARE(value, 1000.0);
        // 60 frames a second sample the peak closely enough to see the damping's overshoot.
        const double expected = 1000.0 * SpringTiming::overshootForDampingRatio(damping);
        QVERIFY2(std::abs((peak - 1000.0) - expected) < 6.0,
            qPrintable(QStringLiteral("overshoot %1, expected %2").arg(peak - 1000.0).arg(expected)));
        QCOMPARE(AnimationDriver::shared().activeClientCount(), 0);
    }

    void springTimingStartsAtRestOrWithItsVelocity()
    {
        const SpringTiming still(0.35, 0.6, 0);
        QCOMPARE(still.progress(0), 0.0);
        QVERIFY(std::abs(still.progress(0.35) - 1.0) < 0.002);
        // The initial velocity is in whole distances per second.
        const SpringTiming thrown(0.35, 1.0, 10);
        const double dt = 1e-5;
        QVERIFY(std::abs(thrown.progress(dt) / dt - 10.0) < 0.05);
        QCOMPARE(SpringTiming::overshootForDampingRatio(1.0), 0.0);
    }

    void viewAnimationMovesFromTheOldValuesAfterItsDelay()
    {
        QWidget window;
        window.resize(400, 400);
        QWidget box(&window);
        box.setGeometry(0, 0, 50, 50);
        window.show();
        QList<bool> completions;
        ViewAnimation::animate(
            0.2, 0.1, AnimationCurve::EaseInOut,
            [&] {
                box.move(100, 200);
                setAlpha(&box, 0.0);
            },
            [&](bool finished) { completions << finished; });
        // The block's values are animated from the old ones, which hold through the delay.
        QCOMPARE(box.pos(), QPoint(0, 0));
        QCOMPARE(alpha(&box), 1.0);
        AnimationDriver::shared().advance(0.1);
        QCOMPARE(box.pos(), QPoint(0, 0));
        AnimationDriver::shared().advance(0.1);
        // Half way through an ease-in-out curve is half way there.
        QVERIFY(std::abs(box.x() - 50) <= 1 && std::abs(box.y() - 100) <= 1);
        QVERIFY(std::abs(alpha(&box) - 0.5) < 0.01);
        AnimationDriver::shared().advance(0.11);
        QCOMPARE(box.pos(), QPoint(100, 200));
        QCOMPARE(alpha(&box), 0.0);
        QCOMPARE(completions, QList<bool> { true });
        // Invisible, it lets clicks through to what lies beneath.
        QVERIFY(box.testAttribute(Qt::WA_TransparentForMouseEvents));
        setAlpha(&box, 1.0);
        QVERIFY(!box.testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!box.graphicsEffect());
    }

    void layoutRunInsideASpringAnimatesEveryWidgetItMoves()
    {
        QWidget root;
        root.resize(400, 300);
        auto* layout = new QHBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget panel;
        layout->addWidget(&panel);
        root.show();
        layout->activate();
        QCOMPARE(panel.geometry(), QRect(0, 0, 400, 300));
        bool done = false;
        // As the tablet pane moves: new constraints, then a layout pass inside a spring.
        ViewAnimation::animateWithSpring(
            0.35, 0, 0.6, 0.1,
            [&] {
                layout->setContentsMargins(0, 40, 25, 40);
                layout->activate();
            },
            [&](bool finished) { done = finished; });
        QCOMPARE(panel.geometry(), QRect(0, 0, 400, 300));
        int narrowest = 400;
        while (!done && AnimationDriver::shared().isRunning()) {
            AnimationDriver::shared().advance(DisplayLink::kFrameInterval);
            narrowest = std::min(narrowest, panel.width());
        }
        QVERIFY(done);
        QCOMPARE(panel.geometry(), QRect(0, 40, 375, 220));
        // The spring overshoots past 375 on its way.
        QVERIFY(narrowest < 374);
    }

    void imageTurnsAndScalesInsideAnAnimation()
    {
        ImageView chevron;
        ViewAnimation::animate(0.2, 0, AnimationCurve::Linear, [&] {
            chevron.setRotation(M_PI);
            chevron.setScale(QPointF(0.5, 0.5));
        });
        QCOMPARE(chevron.rotation(), 0.0);
        AnimationDriver::shared().advance(0.1);
        QVERIFY(std::abs(chevron.rotation() - M_PI / 2) < 1e-6);
        QVERIFY(std::abs(chevron.scale().x() - 0.75) < 1e-6);
        AnimationDriver::shared().advance(0.11);
        QCOMPARE(chevron.rotation(), M_PI);
        chevron.setRotation(0);
        QCOMPARE(chevron.rotation(), 0.0);
    }

    void newAnimationTakesOverAndTheOldOneHearsItWasInterrupted()
    {
        QWidget view;
        QList<bool> first, second;
        ViewAnimation::animate(
            1.0, [&] { setAlpha(&view, 0.0); }, [&](bool f) { first << f; });
        AnimationDriver::shared().advance(0.5);
        const double midway = alpha(&view);
        QVERIFY(midway > 0.1 && midway < 0.9);
        ViewAnimation::animate(
            1.0, [&] { setAlpha(&view, 1.0); }, [&](bool f) { second << f; });
        AnimationDriver::shared().advance(0.02);
        // The new animation starts where the old one was.
        QVERIFY(std::abs(alpha(&view) - midway) < 0.02);
        QCoreApplication::processEvents();
        QCOMPARE(first, QList<bool> { false });
        AnimationDriver::shared().advance(1.0);
        QCOMPARE(second, QList<bool> { true });
        QCOMPARE(alpha(&view), 1.0);

        // Outside a block the change is immediate; with nothing to animate the completion still runs.
        QList<bool> empty;
        ViewAnimation::animate(
            0.3, [] {}, [&](bool f) { empty << f; });
        QCoreApplication::processEvents();
        QCOMPARE(empty, QList<bool> { true });
        ViewAnimation::performWithoutAnimation([&] {
            QVERIFY(!ViewAnimation::isInsideAnimationBlock());
            setAlpha(&view, 0.4);
        });
        QCOMPARE(alpha(&view), 0.4);
    }

    void bodyDroppedUnderGravitySettlesOnTheLine()
    {
        DynamicAnimator animator(QRectF(0, 0, 400, 800));
        PauseCounter pauses;
        animator.setDelegate(&pauses);
        Box box(QPointF(200, 100), QSizeF(60, 40));
        GravityBehavior gravity({ &box });
        CollisionBehavior collision({ &box });
        ContactLog contacts;
        collision.setCollisionDelegate(&contacts);
        collision.addBoundaryWithIdentifierFromPointToPoint("floor", QPointF(-1, 600), QPointF(401, 600));
        DynamicItemBehavior material({ &box });
        material.setElasticity(0.4);
        animator.addBehavior(&gravity);
        animator.addBehavior(&collision);
        animator.addBehavior(&material);
        QVERIFY(animator.isRunning());

        const double took = runUntil(5.0, [&] { return !animator.isRunning(); });
        QVERIFY2(took < 4.0, "the box never came to rest");
        QCOMPARE(pauses.pauses, 1);
        QVERIFY(std::abs(box.frame().bottom() - 600.0) < 0.5);
        QCOMPARE(box.center().x(), 200.0);
        QVERIFY(contacts.began.contains("floor"));
        // At rest the animator asks for no frames.
        QCOMPARE(AnimationDriver::shared().activeClientCount(), 0);

        // A change of behaviours wakes it.
        gravity.setGravityDirection(QPointF(0, -1));
        QVERIFY(animator.isRunning());
        QCOMPARE(pauses.resumes, 2);
    }

    void elasticBodyBouncesBackNearlyAsHigh()
    {
        DynamicAnimator animator(QRectF(0, 0, 400, 800));
        Box ball(QPointF(200, 100), QSizeF(20, 20));
        GravityBehavior gravity({ &ball });
        CollisionBehavior collision({ &ball });
        collision.setTranslatesReferenceBoundsIntoBoundary(true);
        DynamicItemBehavior material({ &ball });
        material.setElasticity(1.0);
        for (DynamicBehavior* b : std::initializer_list<DynamicBehavior*> { &gravity, &collision, &material })
            animator.addBehavior(b);
        double lowest = 0, highestAfterBounce = 1e9;
        bool bounced = false;
        for (int i = 0; i < 240; ++i) {
            animator.step(1.0 / 120);
            lowest = std::max(lowest, ball.frame().bottom());
            if (animator.linearVelocityForItem(&ball).y() < 0)
                bounced = true;
            if (bounced)
                highestAfterBounce = std::min(highestAfterBounce, ball.center().y());
        }
        QVERIFY(bounced);
        QVERIFY(lowest <= 800.5);
        // Within a tenth of the 690-point drop.
        QVERIFY2(highestAfterBounce < 170, qPrintable(QString::number(highestAfterBounce)));
    }

    void instantaneousPushKicksOnceAndResistanceSlowsIt()
    {
        DynamicAnimator animator(QRectF(0, 0, 1000, 1000));
        Box box(QPointF(100, 100), QSizeF(100, 100));
        PushBehavior push({ &box }, PushBehavior::Mode::Instantaneous);
        push.setPushDirection(QPointF(3, 0));
        animator.addBehavior(&push);
        animator.step(1.0 / 120);
        // Magnitude 3 on a 100 × 100 item of density 1: 300 points a second, once.
        QCOMPARE(animator.linearVelocityForItem(&box), QPointF(300, 0));
        QVERIFY(!push.isActive());
        animator.step(0.5);
        QCOMPARE(animator.linearVelocityForItem(&box), QPointF(300, 0));
        QVERIFY(std::abs(box.center().x() - (100 + 300 * (0.5 + 1.0 / 120))) < 0.01);

        DynamicItemBehavior material({ &box });
        material.setResistance(2.0);
        animator.addBehavior(&material);
        animator.step(1.0);
        QVERIFY(animator.linearVelocityForItem(&box).x() < 300 * std::exp(-1.9));

        // Continuous pushing accelerates steadily.
        Box other(QPointF(500, 500), QSizeF(100, 100));
        PushBehavior steady({ &other }, PushBehavior::Mode::Continuous);
        steady.setMagnitude(1.0);
        animator.addBehavior(&steady);
        animator.step(0.5);
        QVERIFY(std::abs(animator.linearVelocityForItem(&other).x() - 50.0) < 1.0);
    }

    void attachmentKeepsItsLengthOrSwingsAsASpring()
    {
        DynamicAnimator animator(QRectF(0, 0, 1000, 1000));
        Box bob(QPointF(600, 300), QSizeF(20, 20));
        AttachmentBehavior rod(&bob, QPointF(500, 300));
        QCOMPARE(rod.length(), 100.0);
        GravityBehavior gravity({ &bob });
        animator.addBehavior(&rod);
        animator.addBehavior(&gravity);
        double lowest = 0, leftmost = 1000;
        for (int i = 0; i < 120; ++i) {
            animator.step(1.0 / 120);
            const QPointF d = bob.center() - QPointF(500, 300);
            QVERIFY2(std::abs(std::hypot(d.x(), d.y()) - 100.0) < 2.0, qPrintable(QString::number(i)));
            lowest = std::max(lowest, bob.center().y());
            leftmost = std::min(leftmost, bob.center().x());
        }
        // It swings through the bottom and up the other side.
        QVERIFY(lowest > 395);
        QVERIFY(leftmost < 420);

        // A damped spring hangs below its rest length and comes to rest there.
        DynamicAnimator springy(QRectF(0, 0, 1000, 1000));
        Box weight(QPointF(500, 400), QSizeF(100, 100));
        AttachmentBehavior spring(&weight, QPointF(500, 300));
        spring.setFrequency(2.0);
        spring.setDamping(0.7);
        GravityBehavior fall({ &weight });
        springy.addBehavior(&spring);
        springy.addBehavior(&fall);
        springy.step(5.0);
        QVERIFY(!springy.isRunning());
        // Stretch = g / ω² = 1000 / (4π)².
        QVERIFY(std::abs(weight.center().y() - (400 + 1000 / std::pow(4 * M_PI, 2))) < 1.0);
    }

    void twentyBodiesInABoxComeToRestWithoutOverlapping()
    {
        DynamicAnimator animator(QRectF(0, 0, 400, 400));
        std::vector<std::unique_ptr<Box>> boxes;
        std::vector<DynamicItem*> items;
        for (int i = 0; i < 20; ++i) {
            boxes.push_back(std::make_unique<Box>(QPointF(40 + (i % 5) * 80, 40 + (i / 5) * 60), QSizeF(40, 30)));
            items.push_back(boxes.back().get());
        }
        GravityBehavior gravity(items);
        CollisionBehavior collision(items);
        collision.setTranslatesReferenceBoundsIntoBoundary(true);
        DynamicItemBehavior material(items);
        material.setFriction(0.5);
        material.setAllowsRotation(false);
        animator.addBehavior(&gravity);
        animator.addBehavior(&collision);
        animator.addBehavior(&material);
        animator.step(8.0);
        QVERIFY(!animator.isRunning());
        for (size_t i = 0; i < boxes.size(); ++i) {
            QVERIFY(QRectF(0, 0, 400, 400).adjusted(-0.5, -0.5, 0.5, 0.5).contains(boxes[i]->frame()));
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const QRectF overlap = boxes[i]->frame().intersected(boxes[j]->frame());
                QVERIFY2(overlap.width() < 1.0 || overlap.height() < 1.0,
                    qPrintable(QStringLiteral("%1 and %2 overlap").arg(i).arg(j)));
            }
        }
    }

    void paneFlungUpSettlesOpenAndClosingTouchesTheBottomLine()
    {
        // The phone pane: a card as tall as the screen, pulled by gravity 6 towards the state it
        // moves to and caught by a collision line.
        const double H = 667, P = 170;
        QWidget root;
        root.resize(375, int(H));
        QWidget pane(&root);
        pane.setGeometry(0, int(H - P), 375, int(H));
        root.show();
        WidgetDynamicItem item(&pane);
        DynamicAnimator animator(&root);
        PauseCounter pauses;
        animator.setDelegate(&pauses);
        GravityBehavior gravity({ &item });
        CollisionBehavior collision({ &item });
        ContactLog contacts;
        collision.setCollisionDelegate(&contacts);
        PushBehavior push({ &item }, PushBehavior::Mode::Instantaneous);
        push.setActive(false);
        DynamicItemBehavior material({ &item });
        material.setFriction(0.6);
        material.setElasticity(0.0015);
        material.setResistance(2.5);
        material.setDensity(3.0);
        material.setAllowsRotation(false);

        auto apply = [&](double top, double bottom, QPointF direction, double velocity) {
            animator.removeAllBehaviors();
            collision.removeAllBoundaries();
            collision.addBoundaryWithIdentifierFromPointToPoint("top", QPointF(-1, top), QPointF(376, top));
            collision.addBoundaryWithIdentifierFromPointToPoint("bottom", QPointF(-1, bottom), QPointF(376, bottom));
            animator.addBehavior(&collision);
            gravity.setGravityDirection(direction);
            gravity.setMagnitude(6.0);
            animator.addBehavior(&gravity);
            animator.addBehavior(&material);
            if (velocity != 0) {
                push.setMagnitude(std::abs(velocity));
                push.setPushDirection(direction * std::abs(velocity));
                push.setActive(true);
                animator.addBehavior(&push);
            }
        };

        // Released moving up from preview: opens.
        apply(0, 2 * H, QPointF(0, -1), 400);
        runUntil(3.0, [&] { return !animator.isRunning(); });
        QVERIFY(!animator.isRunning());
        QVERIFY2(std::abs(pane.y()) <= 1, qPrintable(QString::number(pane.y())));
        QCOMPARE(pauses.pauses, 1);

        // Closing: down onto the bottom line at 2H, which is touched before the pane comes to rest.
        apply(0, 2 * H, QPointF(0, 1), 0);
        double touchedAt = -1, restedAt = -1;
        double t = 0;
        while (t < 3.0 && restedAt < 0) {
            AnimationDriver::shared().advance(DisplayLink::kFrameInterval);
            t += DisplayLink::kFrameInterval;
            if (touchedAt < 0 && contacts.began.contains("bottom"))
                touchedAt = t;
            if (!animator.isRunning())
                restedAt = t;
        }
        QVERIFY(touchedAt > 0);
        QVERIFY(restedAt > touchedAt);
        QVERIFY(std::abs(pane.y() - H) <= 1);
    }

    void droppingEveryBehaviourAndAddingNewOnesIsNoPause()
    {
        DynamicAnimator animator(QRectF(0, 0, 400, 800));
        PauseCounter pauses;
        animator.setDelegate(&pauses);
        Box box(QPointF(200, 100), QSizeF(60, 40));
        GravityBehavior gravity({ &box });
        animator.addBehavior(&gravity);
        AnimationDriver::shared().advance(0.1);
        animator.removeAllBehaviors();
        animator.addBehavior(&gravity);
        QCoreApplication::processEvents();
        QCOMPARE(pauses.pauses, 0);
        QCOMPARE(pauses.resumes, 1);
        // Dropping them and leaving it so is a pause, told on the next turn of the event loop;
        // until then the animator says its pause is still untold.
        animator.removeAllBehaviors();
        QCOMPARE(pauses.pauses, 0);
        QVERIFY(!animator.isRunning());
        QVERIFY(animator.isPauseUntold());
        QCoreApplication::processEvents();
        QCOMPARE(pauses.pauses, 1);
        QVERIFY(!animator.isPauseUntold());
        QVERIFY(!animator.hasItem(&box));
    }
};

QTEST_MAIN(TestMotion)
#include "tst_motion.moc"
