#include <TARNUI/MapLabelView.h>
#include <TARNUI/MapLocationButton.h>

#include <Platform/Foundation/NotificationCenter.h>

#include <QSignalSpy>
#include <QTest>

namespace {
// Counts the paint events of one widget.
class PaintCounter : public QObject {
public:
    PaintCounter(QWidget* widget, int& paints)
        : m_widget(widget)
        , m_paints(paints)
    {
        widget->installEventFilter(this);
    }
    ~PaintCounter() override { m_widget->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_paints;
        return false;
    }

private:
    QWidget* m_widget;
    int& m_paints;
};
} // namespace

class TestMapLabelView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QWidget> parent;
    MapLabelView* label = nullptr;

private slots:
    void init()
    {
        parent = std::make_unique<QWidget>();
        parent->resize(800, 600);
        label = new MapLabelView(parent.get());
        label->move(0, 500);
        parent->show();
    }

    void cleanup() { parent.reset(); }

    void countsReadWithCommasInEveryLocale_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("maxCount");
        QTest::addColumn<QString>("text");
        QTest::newRow("small") << qint64(7) << qint64(12) << QStringLiteral("7 of 12 visible");
        QTest::newRow("thousands") << qint64(1234) << qint64(56789) << QStringLiteral("1,234 of 56,789 visible");
        QTest::newRow("millions") << qint64(1000000) << qint64(1000001)
                                  << QStringLiteral("1,000,000 of 1,000,001 visible");
    }

    void countsReadWithCommasInEveryLocale()
    {
        QFETCH(qint64, count);
        QFETCH(qint64, maxCount);
        QFETCH(QString, text);
        QLocale::setDefault(QLocale(QLocale::German));
        label->setCount(count, maxCount);
        QLocale::setDefault(QLocale::c());
        QCOMPARE(label->text(), text);
        QCOMPARE(label->height(), 16);
    }

    void theSamePairTwiceLaysOutOnce()
    {
        QSignalSpy layouts(label, &MapLabelView::laidOut);
        label->setCount(3, 4);
        label->setCount(3, 4);
        QCOMPARE(layouts.count(), 1);
    }

    void initialZeroOfZeroShowsNoCountLine()
    {
        label->setCount(0, 0);
        QVERIFY(!label->countString());
        QCOMPARE(label->text(), QString());
        QCOMPARE(label->size(), QSize(20, 16));
    }

    void messageAndCountShareTwoLines()
    {
        label->setCount(10, 20);
        label->setMessage(QStringLiteral("Chart data is degraded"));
        QCOMPARE(label->text(), QStringLiteral("10 of 20 visible\nChart data is degraded"));
        QCOMPARE(label->height(), 32);
        label->setHideCount(true);
        QCOMPARE(label->text(), QStringLiteral("Chart data is degraded"));
        QCOMPARE(label->height(), 16);
        label->setHideCount(false);
        QCOMPARE(label->height(), 32);
        label->setMessage(QString());
        QCOMPARE(label->text(), QStringLiteral("10 of 20 visible"));
        QCOMPARE(label->height(), 16);
    }

    void messageWithoutCountHasNoLineFeed()
    {
        label->setMessage(QStringLiteral("Hint"));
        QCOMPARE(label->text(), QStringLiteral("Hint"));
        QCOMPARE(label->height(), 16);
    }

    // A phone's window is narrower than the chart warning: the message wraps at words and the
    // label stays inside the window, a line for each line of text.
    void aMessageTooLongForTheWindowWrapsInsideIt()
    {
        parent->resize(390, 600);
        label->setCount(1234, 5678);
        const QString warning = QStringLiteral("Chart data is degraded and is not suitable for navigation");
        label->setMessage(warning);
        QVERIFY2(label->x() >= 0 && label->geometry().right() < parent->width(),
            qPrintable(QString::number(label->width())));
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        QVERIFY(lines.size() >= 3);
        QCOMPARE(lines.first(), QStringLiteral("1,234 of 5,678 visible"));
        QCOMPARE(lines.mid(1).join(QLatin1Char(' ')), warning);
        QCOMPARE(label->height(), 16 * int(lines.size()));
        const QFontMetricsF metrics(label->messageLabel()->font());
        for (const QString& line : lines)
            QVERIFY(metrics.horizontalAdvance(line) <= label->width());
    }

    // The owner's notice stands between the count and the message, and stays while the
    // map's layers set and clear their message or the focus mode hides the count.
    void theNoticeStandsBetweenTheCountAndTheMessage()
    {
        label->setCount(10, 20);
        label->setNotice(QStringLiteral("Unable to reach the service"));
        label->setMessage(QStringLiteral("In focus mode"));
        QCOMPARE(label->text(), QStringLiteral("10 of 20 visible\nUnable to reach the service\nIn focus mode"));
        QCOMPARE(label->height(), 48);
        QCOMPARE(label->messageString(), std::optional<QString>(QStringLiteral("In focus mode")));
        label->setHideCount(true);
        label->setMessage(QString());
        QCOMPARE(label->text(), QStringLiteral("Unable to reach the service"));
        QCOMPARE(label->height(), 16);
        label->setNotice(QString());
        QCOMPARE(label->text(), QString());
    }

    // The label floats over the map, whose window a repaint recomposes whole: setting what it
    // already shows asks for no repaint.
    void settingWhatItShowsAsksForNoRepaint()
    {
        QVERIFY(QTest::qWaitForWindowExposed(parent.get()));
        label->setCount(10, 20);
        label->setNotice(QStringLiteral("Unable to reach the service"));
        label->setMessage(QStringLiteral("Chart data is degraded"));
        int paints = 0;
        PaintCounter counter(label, paints);
        QTRY_VERIFY(paints > 0);
        QCoreApplication::sendPostedEvents();
        paints = 0;
        QSignalSpy layouts(label, &MapLabelView::laidOut);
        label->setCount(10, 20);
        label->setNotice(QStringLiteral("Unable to reach the service"));
        label->setMessage(QStringLiteral("Chart data is degraded"));
        label->setHideCount(false);
        label->updateLayout();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(paints, 0);
        QCOMPARE(layouts.count(), 0);
        // A change is painted.
        label->setNotice(QString());
        QCoreApplication::sendPostedEvents();
        QVERIFY(paints > 0);
    }

    void labelCentresItselfAndKeepsItsHeightOnScreen()
    {
        label->setCount(1234, 5678);
        QCOMPARE(label->y(), 500);
        QVERIFY(qAbs(label->geometry().center().x() - parent->width() / 2) <= 1);
        QVERIFY(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void locationButtonFollowsTheSwitch()
    {
        MapLocationButton button;
        QCOMPARE(button.imageName(), QStringLiteral("location-inactive"));
        auto post = [](const QVariantMap& info) {
            sv::NotificationCenter::defaultCenter().postNotificationName(
                QString::fromLatin1(MapLocationButton::kUserLocationDidChangeNotification), nullptr, info);
        };
        post({ { QStringLiteral("status"), true } });
        QCOMPARE(button.imageName(), QStringLiteral("location-active"));
        post({ { QStringLiteral("status"), true } });
        QCOMPARE(button.imageName(), QStringLiteral("location-active"));
        post({ { QStringLiteral("status"), QStringLiteral("no") } });
        post({});
        QCOMPARE(button.imageName(), QStringLiteral("location-active"));
        post({ { QStringLiteral("status"), false } });
        QCOMPARE(button.imageName(), QStringLiteral("location-inactive"));
    }
};

QTEST_MAIN(TestMapLabelView)
#include "tst_maplabelview.moc"
