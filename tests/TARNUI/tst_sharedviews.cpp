#include "CameraView/WidgetPaints.h"

#include <TARNUI/CircularProgressView.h>
#include <TARNUI/ProgressIndicatorView.h>
#include <TARNUI/ProgressView.h>
#include <TARNUI/TARNLabel.h>
#include <TARNUI/ToggleButton.h>
#include <TARNUI/UIImageViewAligned.h>
#include <TARNUI/UIKitExtensions.h>

#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/ProgressHUD.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/Window.h>

#include <QLabel>
#include <QTest>

using namespace sv;

namespace {
QImage picture(int w, int h, QColor colour = Qt::red)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}
} // namespace

class TestSharedViews : public QObject {
    Q_OBJECT

private slots:
    void alignedImageViewPlacesItsPicture_data()
    {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("scaling");
        QTest::addColumn<QSize>("pictureSize");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("left, fitted") << 1 << 0 << QSize(50, 25) << QRect(0, 25, 100, 50);
        // 50 × 25 never scaled up lands at y 37.5: the integral frame starts at 37 and is 26 high.
        QTest::newRow("left, never up") << 1 << 1 << QSize(50, 25) << QRect(0, 37, 50, 26);
        QTest::newRow("bottom right, never up")
            << kUIImageViewAlignmentBottomRight << 1 << QSize(50, 25) << QRect(50, 75, 50, 25);
        QTest::newRow("centre, never down") << 0 << 2 << QSize(400, 100) << QRect(-150, 0, 400, 100);
        // A picture with no area is no picture: the real view takes the whole bounds.
        QTest::newRow("zero-size picture") << 1 << 0 << QSize(0, 25) << QRect(0, 0, 100, 100);
    }

    void alignedImageViewPlacesItsPicture()
    {
        QFETCH(int, alignment);
        QFETCH(int, scaling);
        QFETCH(QSize, pictureSize);
        QFETCH(QRect, expected);
        UIImageViewAligned view;
        view.resize(100, 100);
        view.setContentMode(ContentMode::ScaleAspectFit);
        view.setScaling(UIImageViewScaling(scaling));
        view.setAlignment(UIImageViewAlignment::fromInt(alignment));
        view.setImage(pictureSize.isEmpty() ? QImage(pictureSize, QImage::Format_ARGB32)
                                            : picture(pictureSize.width(), pictureSize.height()));
        view.updateLayout();
        QCOMPARE(view.realImageView()->geometry(), expected);
    }

    void alignedImageViewKeepsNoPictureOfItsOwn()
    {
        UIImageViewAligned view(picture(40, 20));
        QCOMPARE(view.image().size(), QSize(40, 20));
        QCOMPARE(view.realImageView()->image().size(), QSize(40, 20));
        QVERIFY(view.sv::ImageView::image().isNull());
        // Setting the same alignment lays nothing out; another lays out at once.
        view.resize(100, 100);
        view.setContentMode(ContentMode::ScaleAspectFit);
        view.setAlignment(UIImageViewAlignmentMask::left);
        QCOMPARE(view.realImageView()->geometry().size(), QSize(40, 20));
        view.setAlignment(UIImageViewAlignmentMask::right);
        QCOMPARE(view.realImageView()->geometry(), QRect(0, 25, 100, 50));
        view.setImage(QImage());
        view.updateLayout();
        QCOMPARE(view.realImageView()->geometry(), QRect(0, 0, 100, 100));
    }

    void alignedPlainImageViewFillsAndClips()
    {
        TARNAlignedImageView wide;
        wide.resize(100, 100);
        wide.setImage(picture(200, 100));
        QCOMPARE(wide.imageView()->geometry(), QRect(-50, 0, 200, 100));
        TARNAlignedImageView tall;
        tall.resize(100, 100);
        tall.setImage(picture(100, 200));
        QCOMPARE(tall.imageView()->geometry(), QRect(0, 0, 100, 200));
    }

    void toggleButtonFlipsOnTapBeforeTheScreenHears()
    {
        Window window;
        window.setTintColor(QColor(255, 100, 0));
        window.resize(200, 200);
        ToggleButton toggle(&window);
        toggle.setGeometry(10, 10, 30, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool selectedWhenHeard = false;
        QObject screen;
        toggle.addTarget(
            &screen, ControlEvent::TouchUpInside, [&](Control* c) { selectedWhenHeard = c->isSelected(); });
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(15, 20));
        QVERIFY(toggle.isSelected());
        QVERIFY(selectedWhenHeard);
        QVERIFY(!toggle.imageForState(ControlState::Normal).isNull());
        // Taller than wide: the circle is as wide as the button, centred vertically.
        QCOMPARE(toggle.circleRect(), QRectF(0.5, 5.5, 29, 29));
        const QImage shown = toggle.grab().toImage();
        QCOMPARE(shown.pixelColor(4, 20).rgb(), QColor(255, 100, 0).rgb());
        QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(15, 20));
        QVERIFY(!toggle.isSelected());
        QVERIFY(toggle.imageForState(ControlState::Normal).isNull());
    }

    void progressViewKeepsItsValueWithinZeroAndOne()
    {
        ProgressView bar;
        bar.resize(100, 10);
        bar.setProgressValue(-0.5);
        QCOMPARE(bar.progressValue(), 0.0);
        bar.setProgressValue(1.7);
        QCOMPARE(bar.progressValue(), 1.0);
        const QImage full = bar.grab().toImage();
        QCOMPARE(full.pixelColor(90, 5), QColor(0, 255, 0));
        bar.setProgressValue(0.0);
        QCOMPARE(bar.grab().toImage().pixelColor(50, 5), QColor(128, 128, 128));
    }

    // A bar moved by less than a pixel (the aircraft detail's twice-a-second refresh of a long
    // flight) is not repainted, nor does the shade of its end change; a move of a pixel is.
    // At 0.4 the 337 pixels' bar fills 134.8 of them, drawn as 135.
    void progressViewRepaintsOnlyWhatShows_data()
    {
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("repainted");
        QTest::newRow("the same fraction") << 0.4 << false;
        QTest::newRow("a millionth on") << 0.400001 << false;
        QTest::newRow("a thousandth on") << 0.401 << false;
        QTest::newRow("a pixel on") << 0.4 + 1.0 / 337 << true;
        QTest::newRow("a hundredth on") << 0.41 << true;
    }

    void progressViewRepaintsOnlyWhatShows()
    {
        QFETCH(double, to);
        QFETCH(bool, repainted);
        ProgressView bar;
        bar.resize(337, 4);
        bar.setProgressValue(0.4);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QImage before = bar.grab().toImage();
        QCoreApplication::sendPostedEvents();
        const WidgetPaints paints(&bar);
        bar.setProgressValue(to);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(paints.count() > 0, repainted);
        QCOMPARE(bar.grab().toImage() != before, repainted);
    }

    void circularViewsRoundByHalfTheirHeight()
    {
        CircularView capsule;
        capsule.resize(40, 10);
        QCOMPARE(capsule.cornerRadius(), 5.0);
        CircularImageView disc;
        disc.resize(40, 40);
        disc.setMargin(4);
        QCOMPARE(disc.imageView()->geometry(), QRect(4, 4, 32, 32));
        CircularCodeView code;
        code.resize(30, 30);
        code.setText(QStringLiteral("LHR"));
        QCOMPARE(code.textLabel()->geometry(), QRect(0, 0, 30, 30));
        QCOMPARE(code.grab().toImage().pixelColor(3, 15).rgb(), QColor(198, 198, 198).rgb());
    }

    void truncatingLabelShowsTheShortTextWhenTheFullOneDoesNotFit()
    {
        TARNLabel label;
        label.resize(40, 20);
        label.setTextTruncatedText(QStringLiteral("London Heathrow Airport"), QStringLiteral("LHR"));
        QCOMPARE(label.text(), QStringLiteral("London Heathrow Airport"));
        label.layoutIfNeeded();
        QCOMPARE(label.text(), QStringLiteral("LHR"));
        QVERIFY(label.ignoreNextLayout());
        label.layoutIfNeeded();
        QVERIFY(!label.ignoreNextLayout());
        // Wider later, it keeps the short text until a new pair is set.
        label.resize(600, 20);
        QCoreApplication::processEvents();
        QCOMPARE(label.text(), QStringLiteral("LHR"));
        label.setTextTruncatedText(QStringLiteral("London Heathrow Airport"), QStringLiteral("LHR"));
        label.layoutIfNeeded();
        QCOMPARE(label.text(), QStringLiteral("London Heathrow Airport"));

        // Many lines, or only one of the texts: never switches.
        TARNLabel lines;
        lines.resize(40, 20);
        lines.setNumberOfLines(0);
        lines.setTextTruncatedText(QStringLiteral("London Heathrow Airport"), QStringLiteral("LHR"));
        lines.layoutIfNeeded();
        QCOMPARE(lines.text(), QStringLiteral("London Heathrow Airport"));
        TARNLabel single;
        single.resize(40, 20);
        single.setTextTruncatedText(QStringLiteral("London Heathrow Airport"), std::nullopt);
        single.layoutIfNeeded();
        QCOMPARE(single.text(), QStringLiteral("London Heathrow Airport"));
    }

    void loadingSpinnerLeavesOneOverlayAndTurnsWhileShown()
    {
        AnimationDriver::shared().setManualClock(true);
        QWidget view;
        view.resize(300, 400);
        view.show();
        showLoadingSpinner(&view, true);
        ProgressHUD* second = showLoadingSpinner(&view, true);
        QCoreApplication::processEvents();
        QCOMPARE(ProgressHUD::allHUDsForView(&view), QList<ProgressHUD*> { second });
        QVERIFY(second->isSquare());
        QCOMPARE(second->margin(), 10.0);
        auto* spinner = qobject_cast<ProgressIndicatorView*>(second->customView());
        QVERIFY(spinner);
        QCOMPARE(spinner->size(), QSize(45, 45));
        QCOMPARE(spinner->backgroundImageView()->geometry(), QRect(0, 0, 45, 45));
        QCOMPARE(spinner->foregroundImageView()->geometry(), QRect(0, 0, 45, 45));
        QCOMPARE(spinner->spin().key, QStringLiteral("spin"));
        QCOMPARE(spinner->spin().keyPath, QStringLiteral("transform.rotation"));
        QCOMPARE(spinner->spin().duration, 2.3);
        QVERIFY(spinner->isTurning());
        AnimationDriver::shared().advance(2.3 / 4);
        QVERIFY(std::abs(spinner->rotation() - M_PI / 2) < 0.05);
        QCOMPARE(second->boxRect().width(), second->boxRect().height());

        hideLoadingSpinner(&view, false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(ProgressHUD::allHUDsForView(&view).isEmpty());
        QCOMPARE(AnimationDriver::shared().activeClientCount(), 0);
        hideLoadingSpinner(&view, true);
        AnimationDriver::shared().setManualClock(false);
    }

    void circularProgressViewShowsTheFractionAsARing()
    {
        CircularProgressView ring;
        ring.resize(60, 80);
        QCOMPARE(ring.ringRadius(), 27.0);
        QCOMPARE(ring.ringCentre(), QPointF(30, 30));
        ring.setPercentage(0);
        QCOMPARE(ring.percentageLabel()->text(), QStringLiteral("0%"));
        // The ring and its number are dimmed; the title, which names the share, is not.
        QCOMPARE(ring.alpha(), 0.25);
        QCOMPARE(alpha(ring.percentageLabel()), 0.25);
        QCOMPARE(alpha(&ring), 1.0);
        QCOMPARE(alpha(ring.titleLabel()), 1.0);
        QCOMPARE(ring.arcSweep(), 0.0);
        ring.setPercentage(0.42);
        QCOMPARE(ring.percentageLabel()->text(), QStringLiteral("42%"));
        QCOMPARE(ring.alpha(), 1.0);
        QCOMPARE(alpha(ring.percentageLabel()), 1.0);
        ring.setPercentage(1.25);
        QCOMPARE(ring.percentageLabel()->text(), QStringLiteral("125%"));
        QVERIFY(std::abs(ring.arcSweep() - 2.5 * M_PI) < 1e-9);
        // Without a title the labels stay where they were; with one they stack, centred.
        const QRect before = ring.percentageLabel()->geometry();
        ring.layoutSubviews();
        QCOMPARE(ring.percentageLabel()->geometry(), before);
        ring.titleLabel()->setText(QStringLiteral("On time"));
        ring.layoutSubviews();
        // Integral frames of two lines with no gap: the title starts where the percentage ends.
        const QRect percent = ring.percentageLabel()->geometry();
        QVERIFY(std::abs(ring.titleLabel()->geometry().top() - (percent.top() + percent.height())) <= 1);
        const int middle = (ring.percentageLabel()->geometry().top() + ring.titleLabel()->geometry().bottom() + 1) / 2;
        QVERIFY(std::abs(middle - 40) <= 1);
    }

    void imageCategoriesTintAndFit()
    {
        QImage shape(20, 10, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        for (int x = 0; x < 10; ++x)
            for (int y = 0; y < 10; ++y)
                shape.setPixelColor(x, y, QColor(0, 0, 0, 128));
        const QImage tinted = tint(shape, QColor(0, 0, 255));
        QCOMPARE(tinted.size(), QSize(20, 10));
        QCOMPARE(tinted.pixelColor(15, 5).alpha(), 0);
        QCOMPARE(tinted.pixelColor(5, 5).alpha(), 128);
        QCOMPARE(tinted.pixelColor(5, 5).blue(), 255);
        QCOMPARE(sizeToFit(picture(200, 100), QSizeF(100, 100)), QSizeF(100, 50));
        ImageView view(picture(200, 100));
        QCOMPARE(sizeForAspectFitImageInRect(&view, QRectF(30, 40, 100, 100)), QRectF(0, 25, 100, 50));
        view.setGeometry(10, 0, 100, 100);
        sizeToProportionallyFitContent(&view);
        QCOMPARE(view.geometry(), QRect(10, 25, 100, 50));
        ImageView empty;
        QVERIFY(sizeForAspectFitImageInRect(&empty, QRectF(0, 0, 10, 10)).isNull());
    }

    void labelFollowsTheUsersTextSize()
    {
        QLabel label;
        usePreferredFontForTextStyle(&label, TextStyle::Body);
        QCOMPARE(textStyle(&label), TextStyle::Body);
        QCOMPARE(label.font().pixelSize(), 17);
        setPreferredContentSizeScale(1.5);
        QCOMPARE(label.font().pixelSize(), 26);
        setPreferredContentSizeScale(1.0);
        QCOMPARE(label.font().pixelSize(), 17);
        {
            QLabel gone;
            usePreferredFontForTextStyle(&gone, TextStyle::Footnote);
        }
        // A label that has gone is no longer told.
        setPreferredContentSizeScale(2.0);
        setPreferredContentSizeScale(1.0);
    }
};

QTEST_MAIN(TestSharedViews)
#include "tst_sharedviews.moc"
