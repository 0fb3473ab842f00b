// The camera view's buttons and range text as the device turns: on a phone the buttons' glyphs
// turn to stay upright for the user; on a tablet nothing turns; the range text measures itself
// again but does not turn. The orientation comes from a sensor backend of the test's own.

#include "../Platform/Device/TestOrientationSensor.h"

#include <CameraView/TARNARControls.h>

#include <Platform/Device/DeviceOrientation.h>
#include <Platform/UI/Window.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <cmath>

using sv::DeviceOrientation;

namespace {

// How many pixels of two pictures of the same size differ clearly.
int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            count += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 90;
        }
    return count;
}

} // namespace

class TestARControls : public QObject {
    Q_OBJECT

    TestOrientationSensor* m_sensor = nullptr;
    std::unique_ptr<QWidget> m_screen;
    QPointer<TARNARButton> m_share;
    QPointer<TARNARButton> m_pause;
    QPointer<ARLabel> m_range;
    QImage m_uprightShare;

    QImage picture(QWidget* widget) const { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    void turnTo(QOrientationReading::Orientation reading, DeviceOrientation orientation)
    {
        m_sensor->turnTo(reading);
        QCOMPARE(sv::DeviceOrientationMonitor::shared().orientation(), orientation);
        QTRY_COMPARE(m_share->currentOrientation(), orientation);
    }

    void waitForTurn(TARNARButton* button, double radians)
    {
        QTRY_VERIFY2(std::abs(std::remainder(button->imageRotation() - radians, 2 * M_PI)) < 1e-6,
            qPrintable(QString::number(button->imageRotation())));
    }

private slots:
    void initTestCase()
    {
        m_sensor = &TestOrientationSensor::install();
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
        sv::DeviceOrientationMonitor::shared().beginGeneratingDeviceOrientationNotifications();
        m_screen = std::make_unique<QWidget>();
        m_screen->resize(320, 200);
        m_screen->setAutoFillBackground(true);
        QPalette palette = m_screen->palette();
        palette.setColor(QPalette::Window, QColor(90, 150, 215));
        m_screen->setPalette(palette);
        m_share = new TARNARButton(TARNARButton::Glyph::Share, m_screen.get());
        m_share->setGeometry(10, 10, 50, 50);
        m_pause = new TARNARButton(TARNARButton::Glyph::Pause, m_screen.get());
        m_pause->setGeometry(70, 10, 50, 50);
        m_range = new ARLabel(m_screen.get());
        m_range->setText(QStringLiteral("AR range set to 35mi"));
        m_range->move(160, 130);
        m_range->updateContent();
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
        // No sensor has read anything yet: upright.
        QCOMPARE(m_share->imageRotation(), 0.0);
        m_uprightShare = picture(m_share);
    }

    void cleanupTestCase() { m_screen.reset(); }

    void theGlyphTurnsWithTheDevice_data()
    {
        QTest::addColumn<QOrientationReading::Orientation>("reading");
        QTest::addColumn<DeviceOrientation>("orientation");
        QTest::addColumn<double>("radians");
        QTest::newRow("landscape left") << QOrientationReading::RightUp << DeviceOrientation::LandscapeLeft
                                        << 1.5707964;
        QTest::newRow("portrait") << QOrientationReading::TopUp << DeviceOrientation::Portrait << 0.0;
        QTest::newRow("landscape right") << QOrientationReading::LeftUp << DeviceOrientation::LandscapeRight
                                         << 4.712389;
        QTest::newRow("upside down") << QOrientationReading::TopDown << DeviceOrientation::PortraitUpsideDown
                                     << 3.1415927;
        QTest::newRow("lying face up") << QOrientationReading::FaceUp << DeviceOrientation::FaceUp << 1.5707964;
        QTest::newRow("lying face down") << QOrientationReading::FaceDown << DeviceOrientation::FaceDown << 1.5707964;
        QTest::newRow("unknown") << QOrientationReading::Undefined << DeviceOrientation::Unknown << 0.0;
    }

    // What the user sees: the upright glyph turned by the orientation's angle, on a button
    // whose round face does not move.
    void theGlyphTurnsWithTheDevice()
    {
        QFETCH(QOrientationReading::Orientation, reading);
        QFETCH(DeviceOrientation, orientation);
        QFETCH(double, radians);
        QCOMPARE(TARNARButton::imageRotationForOrientation(orientation), radians);
        turnTo(reading, orientation);
        waitForTurn(m_share, radians);
        waitForTurn(m_pause, radians);
        // Quarter turns of a square picture: exact.
        const QImage expected = m_uprightShare.transformed(QTransform().rotate(std::round(radians * 180 / M_PI)));
        const QImage seen = picture(m_share);
        QCOMPARE(expected.size(), seen.size());
        QVERIFY2(differingPixels(expected, seen) < 25, qPrintable(QString::number(differingPixels(expected, seen))));
    }

    // The turn takes a fifth of a second, the short way round: three quarter turns clockwise
    // are drawn as a quarter turn back.
    void theGlyphTurnsTheShortWayInAFifthOfASecond()
    {
        turnTo(QOrientationReading::TopUp, DeviceOrientation::Portrait);
        waitForTurn(m_share, 0);
        QList<double> drawn;
        QElapsedTimer clock;
        turnTo(QOrientationReading::LeftUp, DeviceOrientation::LandscapeRight);
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                drawn.append(std::remainder(m_share->imageRotation(), 2 * M_PI));
                return std::abs(drawn.last() + M_PI / 2) < 1e-6;
            }(),
            5000);
        for (const double angle : drawn)
            QVERIFY2(angle <= 1e-6 && angle >= -M_PI / 2 - 1e-6, qPrintable(QString::number(angle)));
        QVERIFY(clock.elapsed() >= TARNARButton::kTurnDurationMs - 20);
    }

    // Turns one after the other before the next turn of the event loop make one update, for
    // the last of them.
    void quickTurnsMakeOneUpdate()
    {
        turnTo(QOrientationReading::TopUp, DeviceOrientation::Portrait);
        waitForTurn(m_share, 0);
        m_sensor->turnTo(QOrientationReading::RightUp);
        m_sensor->turnTo(QOrientationReading::TopDown);
        m_sensor->turnTo(QOrientationReading::LeftUp);
        QCOMPARE(m_share->currentOrientation(), DeviceOrientation::Portrait);
        QTRY_COMPARE(m_share->currentOrientation(), DeviceOrientation::LandscapeRight);
        waitForTurn(m_share, 4.712389);
    }

    // On a tablet the whole screen turns: the glyphs stay as they are.
    void onATabletTheGlyphsKeepStill()
    {
        turnTo(QOrientationReading::TopUp, DeviceOrientation::Portrait);
        waitForTurn(m_share, 0);
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Pad);
        turnTo(QOrientationReading::RightUp, DeviceOrientation::LandscapeLeft);
        QCOMPARE(m_share->imageRotation(), 0.0);
        QCOMPARE(differingPixels(picture(m_share), m_uprightShare), 0);
        sv::Window::setForcedIdiom(sv::UserInterfaceIdiom::Phone);
    }

    // The range text stays a level pill as wide as its text and 30 points more, centred where
    // it was, however the device is held.
    void theRangeTextMeasuresItselfAgainButDoesNotTurn()
    {
        const QPoint centre = m_range->geometry().center();
        const QSize size = m_range->size();
        QCOMPARE(size.height(), 30);
        QCOMPARE(size.width(), m_range->fontMetrics().horizontalAdvance(m_range->text()) + 30);
        turnTo(QOrientationReading::LeftUp, DeviceOrientation::LandscapeRight);
        QTRY_COMPARE(m_range->currentOrientation(), DeviceOrientation::LandscapeRight);
        QCOMPARE(m_range->size(), size);
        QCOMPARE(m_range->geometry().center(), centre);
    }
};

QTEST_MAIN(TestARControls)
#include "tst_arcontrols.moc"
