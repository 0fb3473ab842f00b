#include "EndToEnd/OnScreen.h"
#include "SurfaceTestViews.h"

#include <Platform/UI/LiveLabel.h>
#include <Platform/UI/SubSurface.h>
#include <Platform/UI/TruncatingLabel.h>

#include <QTest>

#include <functional>

using namespace surfacetest;

namespace {

// The font and colours of a distance in the aircraft detail.
QFont valueFont()
{
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    return font;
}

template <typename Label> void style(Label& label, Qt::Alignment alignment, const QColor& colour)
{
    label.setFont(valueFont());
    label.setAlignment(alignment | Qt::AlignVCenter);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

enum class Setting { OverItsBackdrop, WithoutABackdrop, ShownAgain, Widened };

constexpr int kChanges = 5;

} // namespace

Q_DECLARE_METATYPE(Setting)

// A label for a value that changes while it is shown: it looks as a label does, and over a
// backdrop its new texts reach the display through a surface of its own, without Qt composing
// a window that holds a GL widget.
class TestLiveLabel : public QObject {
    Q_OBJECT

private slots:
    void drawsAsALabelDoes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<QColor>("colour");
        // A width; 0 for just the label's own width, -1 for a pixel less.
        QTest::addColumn<int>("width");
        const QColor value(36, 41, 51);
        QTest::newRow("left") << QStringLiteral("604.3 miles") << int(Qt::AlignLeft) << value << 168;
        QTest::newRow("right") << QStringLiteral("1,160.8 miles") << int(Qt::AlignRight) << value << 168;
        QTest::newRow("centred") << QStringLiteral("N/A") << int(Qt::AlignHCenter) << value << 168;
        QTest::newRow("dimmed") << QStringLiteral("160.8 km") << int(Qt::AlignLeft) << QColor(36, 41, 51, 64) << 168;
        QTest::newRow("too long, ending in an ellipsis")
            << QStringLiteral("12,604.3 miles") << int(Qt::AlignLeft) << value << 60;
        QTest::newRow("just as wide as its text") << QStringLiteral("604.3 miles") << int(Qt::AlignRight) << value << 0;
        QTest::newRow("a pixel short of its text")
            << QStringLiteral("604.3 miles") << int(Qt::AlignRight) << value << -1;
    }

    void drawsAsALabelDoes()
    {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        QFETCH(QColor, colour);
        QFETCH(int, width);
        sv::TruncatingLabel label;
        style(label, Qt::Alignment(alignment), colour);
        label.setText(text);
        sv::LiveLabel live;
        style(live, Qt::Alignment(alignment), colour);
        live.setText(text);
        const QSize size(width > 0 ? width : label.sizeHint().width() + width, 17);
        label.resize(size);
        live.resize(size);
        QCOMPARE(live.shownText(), label.shownText());
        QCOMPARE(live.grab().toImage(), label.grab().toImage());
    }

    void newTextsReachTheDisplayWithoutComposingTheWindow_data()
    {
        QTest::addColumn<Setting>("setting");
        QTest::addColumn<bool>("composes");
        QTest::newRow("over its backdrop") << Setting::OverItsBackdrop << false;
        QTest::newRow("without a backdrop") << Setting::WithoutABackdrop << true;
        QTest::newRow("hidden and shown again") << Setting::ShownAgain << false;
        // Its text now ends beyond the rectangle it had.
        QTest::newRow("widened") << Setting::Widened << false;
    }

    void newTextsReachTheDisplayWithoutComposingTheWindow()
    {
        QFETCH(Setting, setting);
        QFETCH(bool, composes);

        GlWindow top;
        auto* row = new Backdrop(&top, Qt::white);
        row->setGeometry(40, 60, 375, 80);
        auto* label = new sv::LiveLabel(row);
        style(*label, Qt::AlignRight, QColor(36, 41, 51));
        label->setGeometry(15, 30, setting == Setting::Widened ? 100 : 168, 17);
        label->setText(QStringLiteral("604.3 miles"));
        if (setting != Setting::WithoutABackdrop)
            label->setBackdrop(row);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));
        // Each change of the label's place on screen is drawn with the window once.
        const auto drawnWithTheWindow = [&](const std::function<void()>& change) {
            top.compositions = 0;
            change();
            return QTest::qWaitFor([&] { return top.compositions > 0; });
        };
        switch (setting) {
        case Setting::ShownAgain:
            QVERIFY(drawnWithTheWindow([label] { label->hide(); }));
            QVERIFY(drawnWithTheWindow([label] { label->show(); }));
            break;
        case Setting::Widened:
            QVERIFY(drawnWithTheWindow([label] { label->resize(168, 17); }));
            break;
        default:
            break;
        }
        // The surface follows the window through posted events.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(label->surface() && label->surface()->isInUse(), !composes);

        top.compositions = 0;
        const QRect area(label->mapTo(&top, QPoint()), label->size());
        const QImage drawnBefore = top.grab(area).toImage();
        for (int change = 1; change <= kChanges; ++change) {
            label->setText(QStringLiteral("%1 miles").arg(604.3 + change * 0.1, 0, 'f', 1));
            QCoreApplication::sendPostedEvents();
        }
        QCOMPARE(top.compositions > 0, composes);
        // The display shows the label as the window now draws it, with the last text.
        QVERIFY(onscreen::shownAsDrawn(&top, area, 0.0));
        QVERIFY(top.grab(area).toImage() != drawnBefore);
    }
};

QTEST_MAIN(TestLiveLabel)
#include "tst_livelabel.moc"
