/*
 * Runs real presentations and dismissals in a 375 by 667 window to check how a photo travels
 * between a thumbnail and a full-screen gallery. open() builds the window with a root screen and
 * its thumbnail, and gallery() makes a screen that gets its animator from Transitions. Presenting
 * from the root then asks Transitions for the animator, which moves the photo and fades the
 * backdrop. The tests wait for the completion callbacks before they read final frames and
 * opacities. The frame calculation is also tested alone, without a window.
 */
#include <Platform/UI/ImageView.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/ViewController.h>
#include <Platform/UI/VisualEffectView.h>
#include <Platform/UI/Window.h>
#include <ViewControllers/ImageGalleryView/ImageGalleryFullscreenAnimator.h>

#include <QApplication>
#include <QTest>

namespace {

// Hands out the one animator for both directions, as the aircraft detail does.
class Transitions : public sv::ViewControllerTransitioningDelegate {
public:
    explicit Transitions(ImageGalleryFullscreenAnimator& animator)
        : m_animator(animator)
    {
    }
    sv::ViewControllerAnimatedTransitioning* animationControllerForPresentedController(
        sv::ViewController*, sv::ViewController*, sv::ViewController*) override
    {
        // The direction has to be set on each request, since the same animator may still be set
        // for the opposite one from the last transition.
        m_animator.setPresenting(true);
        return &m_animator;
    }
    sv::ViewControllerAnimatedTransitioning* animationControllerForDismissedController(sv::ViewController*) override
    {
        m_animator.setPresenting(false);
        return &m_animator;
    }

private:
    ImageGalleryFullscreenAnimator& m_animator;
};

// One flat colour is enough: the tests read only the frames that follow from the picture's size.
QImage picture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 120, 200));
    return image;
}

} // namespace

class TestGalleryFullscreenAnimator : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<sv::Window> window;
    sv::ViewController* root = nullptr;
    QWidget* thumbnail = nullptr;

    // Must come first in a test that presents. A QVERIFY failing in here leaves only this
    // function; the test is marked as failed, but its own body goes on.
    void open()
    {
        window = std::make_unique<sv::Window>();
        window->resize(375, 667);
        root = new sv::ViewController;
        window->setRootViewController(root);
        thumbnail = new QWidget(root->view());
        // The photo is expected to land on exactly this rectangle again after the dismissal.
        thumbnail->setGeometry(20, 300, 100, 75);
        window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // Makes a new controller on each call, so a second presentation gets a fresh gallery while the
    // animator stays the same.
    sv::ViewController* gallery(Transitions& transitions)
    {
        auto* controller = new sv::ViewController;
        controller->setModalPresentationStyle(sv::ModalPresentationStyle::OverFullScreen);
        controller->setTransitioningDelegate(&transitions);
        return controller;
    }

private slots:
    void cleanup() { window.reset(); }

    // Both sides of 100 by 75 are smaller than the frame, so the whole frame is the answer and the
    // proportions are not kept. 1024 by 683 is scaled by 375/1024 to 375 by about 250.1, with y
    // about 208.4. 400 by 2000 is scaled by 667/2000 to about 133.4 by 667, with x about 120.8.
    void photoFitsTheBoxOfTheLargerSides_data()
    {
        QTest::addColumn<QSizeF>("photo");
        QTest::addColumn<QRectF>("fitted");
        QTest::newRow("a small thumbnail takes the whole frame") << QSizeF(100, 75) << QRectF(0, 0, 375, 667);
        QTest::newRow("a wide photo keeps its proportions, centred")
            << QSizeF(1024, 683) << QRectF(0, (667 - 683.0 * 375 / 1024) / 2, 375, 683.0 * 375 / 1024);
        QTest::newRow("a tall photo fills the height")
            << QSizeF(400, 2000) << QRectF((375 - 400.0 * 667 / 2000) / 2, 0, 400.0 * 667 / 2000, 667);
    }
    void photoFitsTheBoxOfTheLargerSides()
    {
        QFETCH(QSizeF, photo);
        QFETCH(QRectF, fitted);
        const QRectF result = ImageGalleryFullscreenAnimator::fittedFrame(photo, QRectF(0, 0, 375, 667));
        QVERIFY2(qAbs(result.x() - fitted.x()) < 1e-6 && qAbs(result.y() - fitted.y()) < 1e-6
                && qAbs(result.width() - fitted.width()) < 1e-6 && qAbs(result.height() - fitted.height()) < 1e-6,
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(result.x())
                           .arg(result.y())
                           .arg(result.width())
                           .arg(result.height())));
        // The duration is asked for with no context, so it must not depend on one.
        QCOMPARE(ImageGalleryFullscreenAnimator().transitionDuration(nullptr), 0.2);
    }

    void presentingGrowsThePhotoFromItsSourceBehindABlur()
    {
        open();
        ImageGalleryFullscreenAnimator animator;
        Transitions transitions(animator);
        animator.setSourceView(thumbnail);
        animator.imageView()->setImage(picture(QSize(1024, 683)));
        sv::ViewController* shown = gallery(transitions);
        bool presented = false;
        root->presentViewController(shown, true, [&] { presented = true; });
        // The context exists once the animator has been started, and the check of the photo's
        // parent below needs it.
        QTRY_VERIFY(animator.transitionContext());
        // On its way: the photo starts over the thumbnail, the gallery is still clear.
        QCOMPARE(animator.imageView()->parentWidget(), animator.transitionContext()->containerView());
        // The limit is far above the 0.2 second transition, to leave room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(presented, 3000);
        QVERIFY(animator.imageView()->isHidden());
        // A hidden widget keeps its geometry, so the final frame can still be read here. 250.1 is
        // 683 * 375 / 1024, the height the photo gets at full width.
        QCOMPARE(animator.imageView()->geometry(), QRectF(0, (667 - 250.1) / 2, 375, 250.1).toRect());
        QCOMPARE(sv::alpha(animator.backingView()), 1.0);
        QCOMPARE(sv::alpha(shown->view()->parentWidget()), 1.0);
        // Counted now and again after the second presentation, so that a blur added on each run
        // would show up as two.
        QCOMPARE(animator.backingView()->findChildren<sv::VisualEffectView*>().size(), 1);

        bool dismissed = false;
        shown->dismissViewController(true, [&] { dismissed = true; });
        QTRY_VERIFY_WITH_TIMEOUT(dismissed, 3000);
        // Back over the thumbnail, and out of the window with the gallery.
        QCOMPARE(animator.imageView()->geometry(), thumbnail->geometry());
        QCOMPARE(sv::alpha(animator.backingView()), 0.0);
        QVERIFY(!animator.backingView()->parentWidget());

        // Again with the same animator: still one blur.
        presented = false;
        // The dismissal left the animator set for the way back, so this also shows that it can be
        // turned round and used again.
        root->presentViewController(gallery(transitions), true, [&] { presented = true; });
        QTRY_VERIFY_WITH_TIMEOUT(presented, 3000);
        QCOMPARE(animator.backingView()->findChildren<sv::VisualEffectView*>().size(), 1);
    }

    void withoutASourceOnlyTheBackdropFadesIn()
    {
        open();
        ImageGalleryFullscreenAnimator animator;
        Transitions transitions(animator);
        // The photo is set on purpose, so the missing source view is the only reason for it to
        // stay out of the transition.
        animator.imageView()->setImage(picture(QSize(100, 75)));
        bool presented = false;
        root->presentViewController(gallery(transitions), true, [&] { presented = true; });
        QTRY_VERIFY_WITH_TIMEOUT(presented, 3000);
        // With no source to grow from, the photo is not put into any view, yet the presentation
        // still completes and the backdrop reaches full opacity.
        QVERIFY(!animator.imageView()->parentWidget());
        QCOMPARE(sv::alpha(animator.backingView()), 1.0);
    }
};

QTEST_MAIN(TestGalleryFullscreenAnimator)
#include "tst_galleryfullscreenanimator.moc"
