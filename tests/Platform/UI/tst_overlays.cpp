#include <Platform/UI/AnimationDriver.h>
#include <Platform/UI/AttributedString.h>
#include <Platform/UI/ProgressHUD.h>
#include <Platform/UI/TruncatingLabel.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/VisualEffectView.h>

#include <QPainter>
#include <QTest>

#include <cmath>

using namespace sv;

class TestOverlays : public QObject {
    Q_OBJECT

private slots:
    void hudCoversItsViewAndTakesItsClicksUntilTheWorkIsDone()
    {
        AnimationDriver::shared().setManualClock(true);
        QWidget view;
        view.resize(320, 480);
        view.show();
        ProgressHUD* hud = ProgressHUD::showHUDAddedTo(&view, true);
        hud->setLabelText(QStringLiteral("Loading"));
        QCOMPARE(hud->geometry(), view.rect());
        QCOMPARE(alpha(hud), 0.0);
        AnimationDriver::shared().advance(0.35);
        QCOMPARE(alpha(hud), 1.0);
        // The covered view's clicks wait until the work is done.
        QCOMPARE(view.childAt(10, 10), hud);
        view.resize(400, 500);
        QCoreApplication::processEvents();
        QCOMPARE(hud->geometry(), view.rect());
        QVERIFY(hud->boxRect().center() == QRectF(view.rect()).center());

        hud->setMode(ProgressHUD::Mode::Determinate);
        hud->setProgress(1.4);
        QCOMPARE(hud->progress(), 1.0);
        QCOMPARE(ProgressHUD::hideAllHUDsForView(&view, true), 1);
        QCOMPARE(ProgressHUD::hideAllHUDsForView(&view, true), 0);
        // Once the work is done the view takes its clicks again, while the HUD still fades.
        QVERIFY(hud->isVisible());
        QCOMPARE(view.childAt(10, 10), nullptr);
        QPointer<ProgressHUD> gone(hud);
        AnimationDriver::shared().advance(0.35);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(gone.isNull());
        AnimationDriver::shared().setManualClock(false);
    }

    void blurSoftensWhatLiesBehind()
    {
        // Black and white stripes two points wide blur to greys.
        QImage stripes(64, 64, QImage::Format_ARGB32_Premultiplied);
        for (int x = 0; x < 64; ++x)
            for (int y = 0; y < 64; ++y)
                stripes.setPixelColor(x, y, (x / 2) % 2 ? Qt::white : Qt::black);
        const QImage soft = VisualEffectView::blurred(stripes, 20);
        QCOMPARE(soft.size(), stripes.size());
        for (int x = 20; x < 44; ++x) {
            const int grey = soft.pixelColor(x, 32).red();
            QVERIFY2(grey > 80 && grey < 175, qPrintable(QString::number(grey)));
        }

        QWidget window;
        window.resize(200, 200);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, Qt::white);
        window.setPalette(palette);
        // A red panel under the backdrop's right half; the backdrop is stacked above it.
        QWidget panel(&window);
        panel.setGeometry(100, 0, 100, 200);
        panel.setAutoFillBackground(true);
        QPalette red = panel.palette();
        red.setColor(QPalette::Window, Qt::red);
        panel.setPalette(red);
        VisualEffectView backdrop(VisualEffectView::Style::Dark, &window);
        backdrop.setGeometry(50, 50, 100, 100);
        window.show();
        backdrop.captureBackdrop();
        const QImage shown = window.grab().toImage();
        // White behind on the left, red on the right, darkened: greys on the left, dark reds on
        // the right, and soft in between.
        const QColor left = shown.pixelColor(60, 100);
        QVERIFY(left.red() > 60 && left.red() < 160);
        QVERIFY(std::abs(left.red() - left.green()) < 10);
        const QColor right = shown.pixelColor(140, 100);
        QVERIFY(right.red() > right.green() + 30);
        QCOMPARE(shown.pixelColor(10, 10), QColor(Qt::white));
    }

    void attributedTextKeepsItsRunsAndHighlights()
    {
        QFont semibold;
        semibold.setPixelSize(14);
        semibold.setWeight(QFont::DemiBold);
        AttributedString text(QStringLiteral("Reg"), {});
        text.append(QStringLiteral(" G-ABCD   "), TextAttributes { semibold, {}, {}, {} });
        text.addAttributes(TextAttributes { {}, {}, QColor(246, 206, 18, 102), {} }, 4, 6);
        QCOMPARE(text.string(), QStringLiteral("Reg G-ABCD   "));
        QVERIFY(!text.attributesAtIndex(0).font);
        QCOMPARE(text.attributesAtIndex(5).font->weight(), QFont::DemiBold);
        QCOMPARE(*text.attributesAtIndex(5).backgroundColor, QColor(246, 206, 18, 102));
        QVERIFY(!text.attributesAtIndex(12).backgroundColor);

        QFont plain;
        plain.setPixelSize(14);
        const QSizeF one = text.boundingSize(0, plain, 1);
        const QSizeF narrow = text.boundingSize(40, plain, 0);
        QVERIFY(narrow.height() > one.height());
        QVERIFY(text.boundingSize(40, plain, 1).height() == one.height());

        // The highlight is drawn behind its run only.
        QImage canvas(200, 30, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        AttributedString highlighted(QStringLiteral("AAAA BBBB"));
        highlighted.addAttributes(TextAttributes { {}, QColor(Qt::white), QColor(0, 0, 255), {} }, 5, 4);
        highlighted.draw(painter, QRectF(0, 0, 200, 30), plain, Qt::black);
        painter.end();
        const double split = QFontMetricsF(plain).horizontalAdvance(QStringLiteral("AAAA "));
        QCOMPARE(canvas.pixelColor(int(split) + 2, 2), QColor(0, 0, 255));
        QCOMPARE(canvas.pixelColor(1, 2), QColor(Qt::white));
    }

    void textThatDoesNotFitEndsInAnEllipsis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << QStringLiteral("LHR") << 200 << 1 << false;
        QTest::newRow("fits in its lines") << QStringLiteral("London Heathrow Airport") << 120 << 0 << false;
        QTest::newRow("one line") << QStringLiteral("London Heathrow Airport (LHR)") << 120 << 1 << true;
        QTest::newRow("two lines") << QStringLiteral("Salt Lake City (SLC) - Guilin (Lingui) (KWL)") << 120 << 2
                                   << true;
        QTest::newRow("narrower than a letter") << QStringLiteral("Heathrow") << 4 << 1 << true;
    }

    // As a label's tail is truncated: cut where the last line runs out of room, with the cut
    // text and the ellipsis inside the width.
    void textThatDoesNotFitEndsInAnEllipsis()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, lines);
        QFETCH(bool, cut);
        QFont plain;
        plain.setPixelSize(14);
        AttributedString styled(text);
        styled.addAttributes(TextAttributes { {}, {}, QColor(Qt::yellow), {} }, 0, 4);
        const AttributedString shown = styled.truncatedToFit(width, plain, lines);
        if (!cut) {
            QCOMPARE(shown.string(), text);
            return;
        }
        QVERIFY2(shown.string().endsWith(QChar(0x2026)), qPrintable(shown.string()));
        const QString kept = shown.string().chopped(1);
        QVERIFY(text.startsWith(kept));
        QVERIFY(!kept.endsWith(QLatin1Char(' ')));
        if (width >= 20) {
            QVERIFY(!kept.isEmpty());
            // Everything left is laid out in the label's lines, within its width.
            const QSizeF all = shown.boundingSize(width, plain, 0);
            QCOMPARE(all.height(), shown.boundingSize(width, plain, lines).height());
            QVERIFY(all.width() <= width);
        }
        // The ellipsis takes the look of the last character kept.
        if (!kept.isEmpty())
            QCOMPARE(shown.attributesAtIndex(shown.length() - 1).backgroundColor.has_value(), kept.size() <= 4);
    }

    void aLabelTooNarrowForItsLineEndsInAnEllipsis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wrapped");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << QStringLiteral("BA4945") << false << false;
        QTest::newRow("too long") << QStringLiteral("BA4945 · Terminal C (Gate B19)") << false << true;
        QTest::newRow("wrapped") << QStringLiteral("BA4945 · Terminal C (Gate B19)") << true << false;
    }

    void aLabelTooNarrowForItsLineEndsInAnEllipsis()
    {
        QFETCH(QString, text);
        QFETCH(bool, wrapped);
        QFETCH(bool, cut);
        QWidget window;
        window.resize(200, 60);
        auto* label = new TruncatingLabel(&window);
        QFont font = label->font();
        font.setPixelSize(14);
        label->setFont(font);
        label->setWordWrap(wrapped);
        label->setText(text);
        label->setGeometry(0, 0, 110, wrapped ? 60 : 20);
        const QString shown = label->shownText();
        QCOMPARE(shown != text, cut);
        if (cut) {
            QVERIFY(shown.endsWith(QChar(0x2026)));
            QVERIFY(text.startsWith(shown.chopped(1)));
            QVERIFY(QFontMetricsF(font).horizontalAdvance(shown) <= 110);
            // What is drawn is the cut text: nothing reaches the label's last pixels.
            const QImage drawn = label->grab().toImage();
            bool inked = false;
            for (int y = 0; y < drawn.height(); ++y)
                inked = inked || QColor(drawn.pixel(drawn.width() - 1, y)) != QColor(drawn.pixel(0, 0));
            QVERIFY(!inked);
        }
    }

    // A label that may shrink its text to half its size: a text a little too wide is drawn
    // whole in a smaller font, standing on the line the label's own font would (the texts beside
    // it keep their baseline); one too wide even then ends in an ellipsis at the smallest size;
    // one that fits keeps the label's font.
    void aLabelThatMayShrinkDrawsItsTextSmallerOnItsBaseline_data()
    {
        QTest::addColumn<QString>("text"); // capitals and digits: nothing below the baseline
        QTest::addColumn<int>("size"); // pixels it is drawn at, 0 for shrunk but whole
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << QStringLiteral("BA4945") << 28 << false;
        QTest::newRow("a little too wide") << QStringLiteral("BA4945 GATE B19") << 0 << false;
        QTest::newRow("too wide even shrunk") << QStringLiteral("BA4945 TERMINAL C GATE B19") << 14 << true;
    }

    void aLabelThatMayShrinkDrawsItsTextSmallerOnItsBaseline()
    {
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(bool, cut);
        QWidget window;
        window.resize(300, 60);
        const auto makeLabel = [&window](const QString& shown) {
            auto* label = new TruncatingLabel(&window);
            QFont font = label->font();
            font.setPixelSize(28);
            label->setFont(font);
            label->setMinimumScaleFactor(0.5);
            label->setText(shown);
            label->setGeometry(0, 0, 200, 48);
            return label;
        };
        TruncatingLabel* label = makeLabel(text);
        const QFont drawn = label->shownFont();
        if (size)
            QCOMPARE(drawn.pixelSize(), size);
        else
            QVERIFY2(drawn.pixelSize() > 14 && drawn.pixelSize() < 28, qPrintable(QString::number(drawn.pixelSize())));
        QCOMPARE(label->shownText() != text, cut);
        QVERIFY(QFontMetricsF(drawn).horizontalAdvance(label->shownText()) <= 200);
        // The lowest row of ink: the foot of the capitals and digits, on the baseline.
        const auto baseline = [](QWidget* view) {
            const QImage image = view->grab().toImage();
            for (int y = image.height() - 1; y >= 0; --y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) != image.pixel(image.width() - 1, 0))
                        return y;
            return -1;
        };
        QVERIFY(std::abs(baseline(label) - baseline(makeLabel(QStringLiteral("BA")))) <= 1);
    }
};

QTEST_MAIN(TestOverlays)
#include "tst_overlays.moc"
