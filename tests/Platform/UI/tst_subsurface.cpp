#include "EndToEnd/OnScreen.h"
#include "SurfaceTestViews.h"

#include <Platform/UI/SubSurface.h>
#include <Platform/UI/ViewAnimation.h>

#include <QPainter>
#include <QTest>
#include <QWindow>

using namespace surfacetest;

namespace {

// A picture that changes with every frame: a white bar stepping along, shown through a
// sub-surface over its backdrop.
class Ticker : public QWidget {
public:
    explicit Ticker(QWidget* backdrop)
        : QWidget(backdrop)
        , surface(new sv::SubSurface(this, backdrop))
    {
    }
    void step()
    {
        ++m_frame;
        surface->update();
    }

    sv::SubSurface* surface;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(QRect((m_frame * 13) % (width() - 20), 0, 20, height()), Qt::white);
    }

private:
    int m_frame = 0;
};

enum class Setting {
    InPlainSight,
    HalfClipped,
    UnderAVeil,
    UnderAVeilBeside,
    UnderABar,
    UnderAPictureWithin,
    Faded,
    ClippedAway
};

constexpr int kFrames = 5;

} // namespace

Q_DECLARE_METATYPE(Setting)

// A small area that changes with every frame, in a window that holds a GL widget: its frames
// reach the display through a surface of their own, without Qt composing the window again,
// and the display shows the area as the window draws it, clipped, veiled or faded as the views
// around it are.
class TestSubSurface : public QObject {
    Q_OBJECT

private slots:
    void framesReachTheDisplayAsTheWindowDrawsThem_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<bool>("ownSurface");
        QTest::addColumn<bool>("seen");
        QTest::addColumn<bool>("composes");
        QTest::newRow("in plain sight") << Setting::InPlainSight << true << true << false;
        QTest::newRow("half clipped by its parent") << Setting::HalfClipped << true << true << false;
        QTest::newRow("under a translucent veil over the window") << Setting::UnderAVeil << true << true << false;
        QTest::newRow("under a translucent veil beside its backdrop")
            << Setting::UnderAVeilBeside << true << true << false;
        QTest::newRow("under an opaque bar") << Setting::UnderABar << false << false << false;
        // Within its backdrop, as a row's photo lies over its text.
        QTest::newRow("under an opaque picture within its backdrop")
            << Setting::UnderAPictureWithin << false << false << false;
        // The window's composition alone shows what the effect makes of the backdrop.
        QTest::newRow("faded") << Setting::Faded << false << true << true;
        QTest::newRow("clipped away") << Setting::ClippedAway << false << false << false;
    }

    void framesReachTheDisplayAsTheWindowDrawsThem()
    {
        QFETCH(Setting, setting);
        QFETCH(bool, ownSurface);
        QFETCH(bool, seen);
        QFETCH(bool, composes);

        GlWindow top;
        auto* clip = new QWidget(&top);
        clip->setGeometry(40, 40, 300, 200);
        auto* backdrop = new Backdrop(clip);
        backdrop->setGeometry(0, 60, 300, 80);
        auto* ticker = new Ticker(backdrop);
        ticker->setGeometry(0, 40, 300, 40);
        auto* veil = new Backdrop(&top, QColor(0, 0, 0, 128));
        veil->setGeometry(20, 100, 200, 100);
        veil->hide();
        auto* veilBeside = new Backdrop(clip, QColor(0, 0, 0, 128));
        veilBeside->setGeometry(100, 90, 150, 40);
        veilBeside->hide();
        auto* picture = new Backdrop(backdrop, QColor(40, 90, 160));
        picture->setGeometry(0, 30, 300, 50);
        picture->hide();
        auto* bar = new Backdrop(clip, Qt::white);
        bar->setGeometry(0, 95, 300, 50);
        bar->hide();
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        ticker->surface->setArea(ticker->rect());
        ticker->surface->setActive(true);

        switch (setting) {
        case Setting::InPlainSight:
            break;
        case Setting::HalfClipped:
            backdrop->move(0, 140);
            break;
        case Setting::UnderAVeil:
            veil->show();
            break;
        case Setting::UnderAVeilBeside:
            veilBeside->show();
            break;
        case Setting::UnderABar:
            bar->show();
            break;
        case Setting::UnderAPictureWithin:
            picture->show();
            break;
        case Setting::Faded:
            sv::setAlpha(backdrop, 0.5);
            break;
        case Setting::ClippedAway:
            backdrop->move(0, 260);
            break;
        }
        // The window repaints what changed and the surface follows it, all through posted events.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ticker->surface->isInUse(), ownSurface);
        QCOMPARE(ticker->surface->isAreaShown(), seen);
        if (ownSurface) {
            const QRect area(ticker->mapTo(&top, QPoint()), ticker->size());
            QTRY_COMPARE(ticker->surface->window()->geometry(), area & QRect(clip->geometry()));
        }

        QCoreApplication::sendPostedEvents();
        top.compositions = 0;
        const QRect shownArea = QRect(ticker->mapTo(&top, QPoint()), ticker->size()) & clip->geometry();
        const QImage drawnBefore = shownArea.isEmpty() ? QImage() : top.grab(shownArea).toImage();
        for (int frame = 0; frame < kFrames; ++frame) {
            ticker->step();
            QCoreApplication::sendPostedEvents();
        }
        QCOMPARE(top.compositions > 0, composes);
        if (shownArea.isEmpty())
            return;
        // The display shows the area as the window now draws it: the last frame, where it can
        // be seen.
        QVERIFY(onscreen::shownAsDrawn(&top, shownArea, 0.0));
        QCOMPARE(top.grab(shownArea).toImage() != drawnBefore, seen);
    }
    // While the area moves on with each of the window's pictures (a pane sliding in, a list
    // scrolling), the window draws it: the child window, which follows the window's pictures once
    // they are shown, would show it a moment where it was, over what has moved on. The child
    // window comes back once the area rests.
    void aMovingAreaIsLeftToTheWindowUntilItRests()
    {
        GlWindow top;
        auto* backdrop = new Backdrop(&top);
        backdrop->setGeometry(40, 100, 300, 80);
        auto* ticker = new Ticker(backdrop);
        ticker->setGeometry(0, 40, 300, 40);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        ticker->surface->setArea(ticker->rect());
        ticker->surface->setActive(true);
        QCoreApplication::sendPostedEvents();
        QVERIFY(ticker->surface->isInUse());
        const auto area = [&] { return QRect(ticker->mapTo(&top, QPoint()), ticker->size()); };

        for (int step = 1; step <= 3; ++step) {
            top.compositions = 0;
            backdrop->move(40 + 20 * step, 100);
            // The window shows its picture of the step, then the surface looks again.
            QTRY_VERIFY(top.compositions > 0);
            QCoreApplication::sendPostedEvents();
            QVERIFY2(!ticker->surface->isInUse(), qPrintable(QStringLiteral("step %1").arg(step)));
            QVERIFY(!ticker->surface->window()->isVisible());
        }
        QVERIFY(onscreen::shownAsDrawn(&top, area(), 0.0));
        // At rest, the next frame goes through the child window again, where the area is now.
        top.compositions = 0;
        ticker->step();
        QCoreApplication::sendPostedEvents();
        QVERIFY(ticker->surface->isInUse());
        QCOMPARE(ticker->surface->window()->geometry(), area());
        QCOMPARE(top.compositions, 0);
        QVERIFY(onscreen::shownAsDrawn(&top, area(), 0.0));
    }
};

QTEST_MAIN(TestSubSurface)
#include "tst_subsurface.moc"
