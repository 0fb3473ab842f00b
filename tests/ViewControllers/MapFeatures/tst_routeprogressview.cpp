/*
 * Drives the route strip widget through Qt Test and reads back what it laid out. Each case builds
 * its own view, sizes it before handing it a route made by airport(), then compares label texts,
 * label rectangles and the list of pieces to be drawn. A function whose name ends in _data fills a
 * table, and the test of the same name runs once for each row, taking its values with QFETCH.
 * Sizes are chosen so that the expected widths follow from the view's width less 44. The temporary
 * root folder is the state the cases share, and it is set before the first of them runs.
 */
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/UI/TruncatingLabel.h>
#include <ViewControllers/MapFeatures/TARNRouteProgressView.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds an airport whose three names all differ. The tests expect the label to read "Alpha" for
// city "Alpha", so a label that took the first or last name would show "Alpha Airport" or
// "Nowhere" and fail.
RouteAirport airport(const QString& code, const QString& city)
{
    return { code, { city + QStringLiteral(" Airport"), city, QStringLiteral("Nowhere") } };
}

using Kind = TARNRouteProgressInternalView::Piece::Kind;

// Keeps the drawing order of the pieces, so an index into the result is the position of a dot
// along the route. With dots true the result holds active and inactive dots; with dots false it
// holds the other kinds except the marker, which needs its own test because it is not a dot
// either.
QList<Kind> kindsOf(const QList<TARNRouteProgressInternalView::Piece>& pieces, bool dots)
{
    QList<Kind> kinds;
    for (const auto& piece : pieces)
        if ((piece.kind == Kind::ActiveDot || piece.kind == Kind::InactiveDot) == dots && piece.kind != Kind::Marker)
            kinds << piece.kind;
    return kinds;
}

} // namespace

// The route strip: its placeholder route, labels built once, long names cut, and the progress
// fill, dots and marker of a route of several legs.
class TestRouteProgressView : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    // Qt Test calls this once before the first case, so paths resolved by the views lie in the
    // temporary folder.
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void shortRouteShowsTwoUnknownAirports_data()
    {
        QTest::addColumn<int>("records");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
    }

    // A route needs two ends, so with fewer than two records the view puts in a placeholder pair.
    // In the "one" row the given airport is dropped as well: the first label reads N/A, not Alpha.
    void shortRouteShowsTwoUnknownAirports()
    {
        QFETCH(int, records);
        TARNRouteProgressView view;
        view.resize(400, 80);
        QList<RouteAirport> route;
        if (records)
            route << airport(QStringLiteral("AAA"), QStringLiteral("Alpha"));
        view.setAirportData(route);
        QCOMPARE(view.airportData().size(), 2);
        QCOMPARE(view.airportLabels().size(), 2);
        QCOMPARE(view.airportLabels().first()->text(), QStringLiteral("N/A"));
        // Two airports make one leg and one leg fills one page: 400 - 44 = 356.
        QCOMPARE(view.scrollView()->contentSize().width(), 400.0 - 44);
    }

    void labelsAreBuiltOnceAndEndAtTheirDots()
    {
        TARNRouteProgressView view;
        view.resize(400, 80);
        view.setAirportData({ airport(QStringLiteral("AAA"), QStringLiteral("Alpha")),
            airport(QStringLiteral("BBB"), QStringLiteral("Beta")) });
        // The second route has another length and other names, so labels rebuilt or rewritten by
        // this call would show up as a count of 3 or as "Gamma".
        view.setAirportData({ airport(QStringLiteral("CCC"), QStringLiteral("Gamma")),
            airport(QStringLiteral("DDD"), QStringLiteral("Delta")),
            airport(QStringLiteral("EEE"), QStringLiteral("Epsilon")) });
        QCOMPARE(view.airportLabels().size(), 2);
        QCOMPARE(view.airportLabels().at(0)->text(), QStringLiteral("Alpha"));
        QCOMPARE(view.airportLabels().at(1)->text(), QStringLiteral("Beta"));
        // At rest on the first page: the first name starts at its dot, the last ends at its own.
        const double page = view.scrollView()->width();
        QCOMPARE(TARNRouteProgressView::contentGeometry(view.airportLabels().at(0)).x(), -6);
        // QRect::right() is x + width - 1, so the 1 is added back to get the outer edge, which
        // must meet the page width of 356.
        QCOMPARE(TARNRouteProgressView::contentGeometry(view.airportLabels().at(1)).right() + 1, int(page));
    }

    // The first name starts a little left of its dot, in the strip's side inset: all of it
    // shows, as do both dots.
    void namesAndDotsShowWholeAtTheStripsEdges()
    {
        // A widget that is not on screen has an empty visibleRegion(), so this case needs a shown
        // window. The window owns the view as its child and deletes it when the test ends.
        QWidget window;
        window.resize(400, 80);
        auto* view = new TARNRouteProgressView(&window);
        view->resize(400, 80);
        view->setShowProgress(false);
        view->setAirportData({ airport(QStringLiteral("BHX"), QStringLiteral("Birmingham")),
            airport(QStringLiteral("CAN"), QStringLiteral("Guangzhou")) });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // visibleRegion() is clipped by the parent widgets, so a label that runs under the edge of
        // one of them comes out smaller than its own rect().
        for (QLabel* label : view->airportLabels())
            QCOMPARE(label->visibleRegion().boundingRect(), label->rect());
        QCOMPARE(view->airportLabels().at(0)->mapTo(view, QPoint(0, 0)).x(), TARNRouteProgressView::kSideInset - 6);
        const QRect drawing = view->drawingView()->visibleRegion().boundingRect();
        // toAlignedRect() rounds outwards to whole pixels, so a piece that loses even a fraction
        // of a pixel at the edge fails.
        for (const auto& piece : view->drawingView()->pieces())
            QVERIFY(drawing.contains(piece.rect.toAlignedRect()));
    }

    // A name may take half the strip, and the room a shorter name beside it leaves: only names
    // that cannot both fit are cut, each to its half.
    void longNameTakesTheRoomItsNeighbourLeaves_data()
    {
        QTest::addColumn<QString>("neighbour");
        QTest::addColumn<bool>("cut");
        QTest::newRow("beside a short name") << QStringLiteral("Alpha") << false;
        QTest::newRow("beside another long name") << QStringLiteral("Another long city name here") << true;
    }

    void longNameTakesTheRoomItsNeighbourLeaves()
    {
        QFETCH(QString, neighbour);
        QFETCH(bool, cut);
        TARNRouteProgressView view;
        view.resize(400, 80);
        const QString name = QStringLiteral("A long airport city name");
        view.setAirportData({ airport(QStringLiteral("AAA"), neighbour), airport(QStringLiteral("BBB"), name) });
        QLabel* first = view.airportLabels().at(0);
        QLabel* label = view.airportLabels().at(1);
        auto* truncating = qobject_cast<sv::TruncatingLabel*>(label);
        // The cast gives null for any other kind of label; stopping here keeps the next line from
        // calling through it.
        QVERIFY(truncating);
        const QString shown = truncating->shownText();
        const double page = view.scrollView()->width();
        // Checks the premise, since text width depends on the machine's fonts: the name must need
        // more than half the page, 178 of 356, or neither row would test anything.
        QVERIFY(QFontMetricsF(label->font()).horizontalAdvance(name) > page / 2);
        if (cut) {
            QCOMPARE(label->width(), (400 - 44) / 2);
            QVERIFY(label->alignment() & Qt::AlignLeft);
            // Cut as the platform's labels cut a text: whole letters, then an ellipsis.
            QVERIFY2(shown.endsWith(QChar(0x2026)) && name.startsWith(shown.chopped(1)), qPrintable(shown));
        } else {
            QCOMPARE(shown, name);
            QCOMPARE(qobject_cast<sv::TruncatingLabel*>(first)->shownText(), neighbour);
        }
        // The two names never overlap on the page they share.
        const QRect left = TARNRouteProgressView::contentGeometry(first);
        const QRect right = TARNRouteProgressView::contentGeometry(label);
        // right() is the last pixel inside the left name, so names that just touch still pass.
        QVERIFY2(
            left.right() < right.left(), qPrintable(QStringLiteral("%1 | %2").arg(left.right()).arg(right.left())));
    }

    void progressFillsLegsUpToTheCurrentOne_data()
    {
        QTest::addColumn<float>("progress");
        QTest::addColumn<bool>("lastDotActive");
        QTest::newRow("half way") << 50.0f << false;
        QTest::newRow("arrived") << 100.0f << true;
    }

    // Four airports give three legs of 300 each. With the current hop at 1, leg 0 is behind, leg 1
    // is under way and leg 2 is ahead.
    void progressFillsLegsUpToTheCurrentOne()
    {
        QFETCH(float, progress);
        QFETCH(bool, lastDotActive);
        TARNRouteProgressView view;
        // 344 - 44 = 300, a round page width that makes the bar widths easy to check.
        view.resize(344, 80);
        view.setAirportData({ airport(QStringLiteral("AAA"), QStringLiteral("A")),
            airport(QStringLiteral("BBB"), QStringLiteral("B")), airport(QStringLiteral("CCC"), QStringLiteral("C")),
            airport(QStringLiteral("DDD"), QStringLiteral("D")) });
        view.setShowProgress(true);
        view.setCurrentHop(1);
        view.setProgress(progress);
        // The drawing view gets the full length by hand, 3 * 300 + 44 = 944, because the pieces
        // are worked out from its size and the window is not shown.
        view.drawingView()->resize(3 * 300 + 44, 80);
        const auto pieces = view.drawingView()->pieces();
        QList<QRectF> active;
        QRectF marker;
        for (const auto& piece : pieces) {
            if (piece.kind == Kind::ActiveBar)
                active << piece.rect;
            if (piece.kind == Kind::Marker)
                marker = piece.rect;
        }
        // Leg 0 full, leg 1 filled to the progress, leg 2 empty.
        QCOMPARE(active.size(), 2);
        QCOMPARE(active.at(0).width(), 300.0);
        // At 50 the bar is 150 wide and at 100 it is 300. The marker sits centred on the end of
        // this bar.
        QCOMPARE(active.at(1).width(), 300.0 * progress / 100);
        QCOMPARE(marker.center().x(), active.at(1).right());
        const QList<Kind> dots = kindsOf(pieces, true);
        QCOMPARE(dots.size(), 4);
        QCOMPARE(dots.at(0), Kind::ActiveDot);
        QCOMPARE(dots.at(1), Kind::ActiveDot);
        // Dot 2 ends the current leg, so it turns active on arrival at 100 and stays inactive at
        // 50.
        QCOMPARE(dots.at(2), lastDotActive ? Kind::ActiveDot : Kind::InactiveDot);
        QCOMPARE(dots.at(3), Kind::InactiveDot);
    }
};

// Widgets need a QApplication, which this macro creates before it runs the cases.
QTEST_MAIN(TestRouteProgressView)
#include "tst_routeprogressview.moc"
