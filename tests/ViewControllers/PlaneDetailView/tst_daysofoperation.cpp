#include <ViewControllers/PlaneDetailView/PlaneDetailDaysOfOperationView.h>

#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

QString active(const std::vector<bool>& days)
{
    QString text;
    for (const bool day : days)
        text += day ? QLatin1Char('x') : QLatin1Char('.');
    return text;
}

QString corners(const std::vector<PlaneDetailDaysOfOperationView::Corners>& all)
{
    QString text;
    for (const auto corner : all) {
        switch (corner) {
        case PlaneDetailDaysOfOperationView::Corners::None:
            text += QLatin1Char('-');
            break;
        case PlaneDetailDaysOfOperationView::Corners::Left:
            text += QLatin1Char('(');
            break;
        case PlaneDetailDaysOfOperationView::Corners::Right:
            text += QLatin1Char(')');
            break;
        case PlaneDetailDaysOfOperationView::Corners::All:
            text += QLatin1Char('O');
            break;
        }
    }
    return text;
}

} // namespace

// The weekday strip of a flight's days of operation: which days the text names, how the
// operating days join into capsules, and what is drawn.
class TestDaysOfOperation : public QObject {
    Q_OBJECT

private slots:
    void daysAreReadDigitByDigit_data()
    {
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("shapes");
        QTest::newRow("every day") << "1234567"
                                   << "xxxxxxx"
                                   << "(-----)";
        QTest::newRow("alternate days") << "135"
                                        << "x.x.x.."
                                        << "O.O.O..";
        QTest::newRow("two capsules") << "1267"
                                      << "xx...xx"
                                      << "()...()";
        QTest::newRow("sunday only") << "7"
                                     << "......x"
                                     << "......O";
        QTest::newRow("zero") << "0"
                              << "......."
                              << ".......";
        QTest::newRow("eight and nine") << "89"
                                        << "......."
                                        << ".......";
        QTest::newRow("repeated digits") << "3311"
                                         << "x.x...."
                                         << "O.O....";
        QTest::newRow("punctuation and spaces") << "1.3 5,7"
                                                << "x.x.x.x"
                                                << "O.O.O.O";
        QTest::newRow("full-width digit ignored") << QString::fromUtf8("\xef\xbc\x91") << "......."
                                                  << ".......";
    }

    void daysAreReadDigitByDigit()
    {
        QFETCH(QString, days);
        QFETCH(QString, active);
        QFETCH(QString, shapes);
        const auto parsed = PlaneDetailDaysOfOperationView::parse(days, 7);
        QCOMPARE(::active(parsed), active);
        QString expected = shapes;
        expected.replace(QLatin1Char('.'), QLatin1Char('-'));
        QCOMPARE(corners(PlaneDetailDaysOfOperationView::cornersOf(parsed)), expected);
    }

    void clearingTheDaysKeepsTheLabels()
    {
        PlaneDetailDaysOfOperationView view;
        QCOMPARE(view.days().size(), 7);
        QCOMPARE(view.days().first(), QStringLiteral("MON"));
        QCOMPARE(view.days().last(), QStringLiteral("SUN"));
        QVERIFY(view.activeDays().empty());
        view.setDaysOfOperation(QStringLiteral("123"));
        QCOMPARE(active(view.activeDays()), QStringLiteral("xxx...."));
        view.setDaysOfOperation(std::nullopt);
        QCOMPARE(active(view.activeDays()), QStringLiteral("......."));
    }

    void operatingDaysAreFilledAndTheRestLeftPale()
    {
        // A 280-point strip: days 40 points wide.
        QImage image(280, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            PlaneDetailDaysOfOperationView::paintStrip(painter, image.size(),
                PlaneDetailDaysOfOperationView::defaultDays(),
                PlaneDetailDaysOfOperationView::parse(QStringLiteral("1267"), 7));
        }
        const auto isGradient = [&](int x) {
            const QColor colour = image.pixelColor(x, 4);
            return colour.green() > 170 && colour.red() < 120 && colour.blue() > 190;
        };
        const auto isBar = [&](int x) { return image.pixelColor(x, 4) == QColor(247, 250, 251); };
        // Monday and Tuesday form one capsule: the join between them is filled edge to edge.
        QVERIFY(isGradient(40));
        QVERIFY(isGradient(22));
        // Wednesday to Friday are the pale bar.
        QVERIFY(isBar(140));
        QVERIFY(isBar(119));
        QVERIFY(isGradient(240));
        // The capsule's outer end is rounded: the corner of the strip is left clear.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // Day names sit in their columns: Wednesday's name in the pale colour, Monday's in white.
        bool wednesdayLabel = false;
        bool mondayLabel = false;
        for (int x = 80; x < 120; ++x) {
            for (int y = 8; y < 22; ++y) {
                if (image.pixelColor(x, y).red() < 240 && image.pixelColor(x, y).red() > 200
                    && image.pixelColor(x, y).blue() < 235)
                    wednesdayLabel = true;
            }
        }
        for (int x = 0; x < 40; ++x) {
            for (int y = 8; y < 22; ++y) {
                if (image.pixelColor(x, y) == QColor(Qt::white))
                    mondayLabel = true;
            }
        }
        QVERIFY(wednesdayLabel);
        QVERIFY(mondayLabel);
    }

    void noOperatingDayDrawsOnlyTheBar()
    {
        QImage image(280, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            PlaneDetailDaysOfOperationView::paintStrip(
                painter, image.size(), PlaneDetailDaysOfOperationView::defaultDays(), {});
        }
        for (int x = 20; x < 260; x += 20)
            QCOMPARE(image.pixelColor(x, 3), QColor(247, 250, 251));
    }
};

QTEST_MAIN(TestDaysOfOperation)
#include "tst_daysofoperation.moc"
