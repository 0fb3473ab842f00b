/*
 * Checks how samples become the lines of a graph and how scrubbing picks samples out of it. Rows
 * go in through setData, one point per series in each row; the graph scales each series to its
 * drawing area, thins it into renderData() and gives the renderer paths with fewer vertices still.
 * The tests follow these stages: the two Simplify functions alone, then the laid-out coordinates,
 * the scrubbing, and finally the pixels. Points are held by shared pointers, so many checks
 * compare which object was kept and not just its numbers.
 */
#include <ViewControllers/DetailPaneView/GraphView.h>
#include <ViewControllers/DetailPaneView/Simplify.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

// Makes points with coordinates set by hand for the Simplify tests, which need no graph to lay
// them out.
GraphDataPointPtr point(double x, double y = 0, double z = 0)
{
    auto p = std::make_shared<GraphDataPoint>();
    p->x = x;
    p->y = y;
    p->z = z;
    return p;
}

// Rows of two series, altitude and speed, one row per sample, timestamps 10 s apart.
GraphRows rows(const std::vector<double>& altitude, const std::vector<double>& speed)
{
    // The length comes from altitude, so speed must hold at least as many values. The tests read x
    // and y of these points only after setData has placed them.
    GraphRows result;
    for (size_t i = 0; i < altitude.size(); ++i)
        result.push_back({ std::make_shared<GraphDataPoint>(altitude[i], 1000 + 10.0 * i),
            std::make_shared<GraphDataPoint>(speed[i], 1000 + 10.0 * i) });
    return result;
}

// A 2,000-sample flight: climb, cruise, descent, with a small wiggle on both series; the
// speed's wiggle is a zigzag of a few points a pixel apart on a 343-point graph.
GraphRows flightProfile()
{
    std::vector<double> altitude, speed;
    for (int i = 0; i < 2000; ++i) {
        const double t = i / 1999.0;
        // The lowest of three ramps wins: the climb reaches full height at t = 0.2, and the
        // descent starts at t = 0.75 and ends at 0. Dividing by 1999 makes t exactly 1 for the
        // last sample.
        altitude.push_back(37000 * std::min({ 1.0, t * 5, (1 - t) * 4 }) + 40 * std::sin(i * 0.9));
        // Speed runs between 180 and 480 before the wiggle and is level from t = 0.125 to about
        // 0.83, so its bends fall at other samples than those of the altitude.
        speed.push_back(180 + 300 * std::min({ 1.0, t * 8, (1 - t) * 6 }) + 6 * std::cos(i * 0.3));
    }
    return rows(altitude, speed);
}

// Counting lets a test tell one call per scrub from one call per series, and see that a scrub
// which changes nothing makes no call.
class Highlights : public GraphViewDelegate {
public:
    void graphViewDidChangeHighlight() override { ++count; }
    int count = 0;
};

} // namespace

// No window is shown here: a graph gets its size from resize() and is then read back or painted
// into an image. The expected coordinates rest on a drawing area inset by 24 on each side.
class TestGraphView : public QObject {
    Q_OBJECT

private slots:
    // simplify() takes its tolerance as a squared distance, so 0.25 stands for half a point.
    // Distance runs from the last point kept, not from the neighbour: 0.6 is only 0.3 from the
    // point before it, but 0.6 * 0.6 = 0.36 from 0, so it stays.
    void simplifyKeepsPointsFartherThanTheTolerance_data()
    {
        QTest::addColumn<QList<double>>("xs");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("two points are both kept however close") << QList<double> { 0, 0.01 } << QList<int> { 0, 1 };
        QTest::newRow("0.3 apart: the second is skipped, the third kept")
            << QList<double> { 0, 0.3, 0.6 } << QList<int> { 0, 2 };
        QTest::newRow("exactly the tolerance is not beyond it") << QList<double> { 0, 0.5, 1.0 } << QList<int> { 0, 2 };
        QTest::newRow("the last point is appended when too close")
            << QList<double> { 0, 0.6, 0.9 } << QList<int> { 0, 1, 2 };
        QTest::newRow("a point that is not a number is skipped")
            << QList<double> { 0, NAN, 2, 3 } << QList<int> { 0, 2, 3 };
        // None of these is beyond the tolerance, as 0.4 * 0.4 is only 0.16. Index 4 stays because
        // the last point is kept however near it is, so that a series still reaches its end.
        QTest::newRow("a run of near points keeps the last")
            << QList<double> { 0, 0.1, 0.2, 0.3, 0.4 } << QList<int> { 0, 4 };
    }
    void simplifyKeepsPointsFartherThanTheTolerance()
    {
        QFETCH(QList<double>, xs);
        QFETCH(QList<int>, kept);
        GraphSeries input;
        for (double x : xs)
            input.push_back(point(x));
        const GraphSeries result = Simplify::simplify(input, 0.25);
        // The size is compared first, since the loop would read past the end of a shorter result.
        // The loop then compares pointers: simplify() must return the input's own points, not
        // copies.
        QCOMPARE(int(result.size()), int(kept.size()));
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(result[size_t(i)].get(), input[size_t(kept[i])].get());
    }

    void simplifyMeasuresInThreeDimensions()
    {
        // 0.4 apart in y and z: 0.32 squared, beyond 0.25.
        const GraphSeries input { point(0, 0, 0), point(0, 0.4, 0.4), point(5, 5, 5) };
        // With y alone the middle point would be 0.16 away and dropped, leaving two points.
        QCOMPARE(Simplify::simplify(input, 0.25).size(), size_t(3));
    }

    // The drawing tolerance is a plain distance, not a squared one as in simplify(): a point goes
    // when it lies no more than a quarter point from the line that replaces it. A bump of 0.25 is
    // therefore dropped and one of 0.3 kept.
    void drawingKeepsTheBendsAndDropsStraightRuns_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("a straight run keeps its ends")
            << QList<QPointF> { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } } << QList<int> { 0, 3 };
        QTest::newRow("a corner is kept")
            << QList<QPointF> { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 2, 1 }, { 2, 2 } } << QList<int> { 0, 2, 4 };
        QTest::newRow("a bump of a quarter point is not beyond it")
            << QList<QPointF> { { 0, 0 }, { 1, 0.25 }, { 2, 0 } } << QList<int> { 0, 2 };
        QTest::newRow("a bump beyond a quarter point is kept")
            << QList<QPointF> { { 0, 0 }, { 1, 0.3 }, { 2, 0 } } << QList<int> { 0, 1, 2 };
        // All three points lie on one endless straight line, so the distance to that line would be
        // 0 and the spike would be lost. Measured to the segment from 5 to 10, the point at 0 is 5
        // away.
        QTest::newRow("a spike back past the start is kept")
            << QList<QPointF> { { 5, 0 }, { 0, 0 }, { 10, 0 } } << QList<int> { 0, 1, 2 };
        QTest::newRow("two points are both kept") << QList<QPointF> { { 0, 0 }, { 0.01, 0 } } << QList<int> { 0, 1 };
        QTest::newRow("a point that is not a number is left out")
            << QList<QPointF> { { 0, 0 }, { NAN, 5 }, { 2, 0 } } << QList<int> { 0, 2 };
    }
    void drawingKeepsTheBendsAndDropsStraightRuns()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(QList<int>, kept);
        GraphSeries input;
        for (const QPointF& p : points)
            input.push_back(point(p.x(), p.y()));
        // simplifyForDrawing() returns bare coordinates, not the input's point objects, so the
        // comparison here is by value.
        QPolygonF expected;
        for (int i : kept)
            expected.append(points[i]);
        QCOMPARE(Simplify::simplifyForDrawing(input, GraphView::kDrawingTolerance), expected);
    }

    void seriesAreScaledEachToTheFullDrawingArea()
    {
        std::vector<double> altitude, speed;
        for (int r = 0; r < 100; ++r) {
            altitude.push_back(300.0 * r / 99.0);
            // Speed swings only between 400 and 401, which must still fill the full height, since
            // each series is scaled by its own range.
            speed.push_back(400.0 + (r % 2));
        }
        GraphView graph;
        graph.resize(324, 124);
        graph.setData(rows(altitude, speed));
        // data() is indexed by row and then series, renderData() by series and then point.
        const GraphRows& data = graph.data();
        // The drawing rectangle is 276 by 76, inset 24.
        QCOMPARE(data[0][0]->x, 24.0);
        // y grows downwards: the lowest sample sits at the bottom, 24 + 76 = 100, and the highest
        // at 24.
        QCOMPARE(data[0][0]->y, 100.0);
        QCOMPARE(data[99][0]->y, 24.0);
        // The step is the width divided by the number of rows, 276 / 100 = 2.76, not by the gaps
        // between them. The last sample therefore lies at 297.24, one step short of the right edge
        // at 300.
        QVERIFY(qAbs(data[37][0]->x - (24 + 2.76 * 37)) < 1e-9);
        // The speed series spans the same height between its own extremes.
        QCOMPARE(data[0][1]->y, 100.0);
        QCOMPARE(data[1][1]->y, 24.0);
        QCOMPARE(graph.renderData().size(), size_t(2));
        QCOMPARE(graph.renderer()->paths().size(), 2);
        // The render data are the caller's own samples.
        QCOMPARE(graph.renderData()[0].front().get(), data[0][0].get());
    }

    void levelSeriesLieOnTheMiddleLine_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("level flight") << 35000.0;
        QTest::newRow("standing aircraft") << 0.0;
        QTest::newRow("below zero") << -20.0;
    }
    void levelSeriesLieOnTheMiddleLine()
    {
        QFETCH(double, value);
        GraphView graph;
        graph.resize(324, 124);
        // Highest and lowest are equal here, so scaling by the range would divide by zero. Such a
        // series goes to half height instead, 24 + 38 = 62, whatever its value.
        graph.setData(rows(std::vector<double>(50, value), std::vector<double>(50, value)));
        for (const GraphSeries& series : graph.renderData()) {
            QVERIFY(series.size() >= 2);
            for (const auto& p : series) {
                QVERIFY(std::isfinite(p->x));
                QCOMPARE(p->y, 24 + 76 / 2.0);
            }
        }
        const QRectF bounds = graph.renderer()->paths().first().boundingRect();
        QCOMPARE(bounds.top(), 62.0);
        // Fifty rows are 276 / 50 = 5.52 apart, so the line is 49 * 5.52 = 270.48 wide. The check
        // shows that it was not reduced to a dot.
        QVERIFY(bounds.width() > 200);
    }

    void samplesThatAreNotNumbersAreLeftOut()
    {
        GraphView graph;
        graph.resize(324, 124);
        graph.setData(rows({ 0, NAN, 200, 300 }, { 100, 200, NAN, 300 }));
        for (const GraphSeries& series : graph.renderData())
            for (const auto& p : series)
                QVERIFY(std::isfinite(p->y));
        // Three of the four altitudes are left. The rows are 69 apart, far beyond the tolerance,
        // so the one that is gone is the NaN and not a point lost to thinning.
        QCOMPARE(graph.renderData()[0].size(), size_t(3));
    }

    void withoutSizeOrDataNothingIsDrawnButScrubbingStillAnswers()
    {
        GraphView graph;
        graph.resize(324, 124);
        graph.setData(rows({ 0, 100, 200, 300 }, { 10, 20, 30, 40 }));
        const size_t laidOut = graph.renderData()[0].size();
        graph.setData({});
        QVERIFY(graph.renderer()->paths().isEmpty());
        // Empty data clears the drawn paths but leaves renderData() as last laid out. Scrubbing
        // works on that, which is why x = 100 still finds a point in both series.
        QCOMPARE(graph.renderData()[0].size(), laidOut);
        graph.scrubToX(100);
        QCOMPARE(graph.highlightedPoints().size(), size_t(2));
    }

    void oneRowDrawsNothingVisibleAndCannotBeScrubbed()
    {
        GraphView graph;
        graph.resize(324, 124);
        graph.setData(rows({ 1000 }, { 200 }));
        // A single element is the path's starting point with no line after it. With just one
        // sample there is also no pair for x to lie between, so scrubbing at the sample's own x of
        // 24 picks nothing.
        QCOMPARE(graph.renderer()->paths().first().elementCount(), 1);
        graph.scrubToX(24);
        QVERIFY(graph.highlightedPoints().empty());
    }

    void scrubbingHighlightsTheLaterPointOfEachSeries()
    {
        GraphView graph;
        graph.resize(324, 124);
        Highlights highlights;
        graph.setDelegate(&highlights);
        graph.setData(rows({ 0, 100, 200, 300 }, { 400, 300, 200, 100 }));
        // Samples at x = 24, 93, 162, 231: 120 lies between the second and third.
        graph.scrubToX(120);
        // One scrub moves the highlight in both series, yet the delegate hears of it once.
        QCOMPARE(highlights.count, 1);
        QCOMPARE(graph.highlightedPoints().size(), size_t(2));
        QCOMPARE(graph.highlightedPoints()[0].get(), graph.data()[2][0].get());
        QCOMPARE(graph.highlightedPoints()[1].get(), graph.data()[2][1].get());
        // The scrub line jumps to the sample's x of 162 and does not stay at the 120 asked for. It
        // spans the whole height of the view, not just the drawing area.
        QCOMPARE(graph.scrubView()->geometry(), QRect(162, 0, 2, 124));
        // Left of every series nothing changes.
        graph.scrubToX(5);
        QCOMPARE(highlights.count, 1);
        QCOMPARE(graph.highlightedPoints()[0].get(), graph.data()[2][0].get());
    }

    void scrubBeginsOnlyNearHorizontal_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<bool>("begins");
        QTest::newRow("15 degrees") << 15.0 << true;
        QTest::newRow("20 degrees") << 20.0 << true;
        QTest::newRow("30 degrees") << 30.0 << false;
        QTest::newRow("vertical") << 90.0 << false;
        // At 170 degrees vx is negative and the movement is 10 degrees off the horizontal, so
        // direction must not matter, only steepness. The rows place the limit somewhere from 20 up
        // to 30 degrees.
        QTest::newRow("leftwards at 10") << 170.0 << true;
    }
    void scrubBeginsOnlyNearHorizontal()
    {
        QFETCH(double, degrees);
        QFETCH(bool, begins);
        const double radians = degrees * M_PI / 180.0;
        // In floating point the cosine of 90 degrees comes out tiny but not 0. Zero is put in by
        // hand so that the row really tests a velocity with no horizontal part.
        const double vx = degrees == 90.0 ? 0.0 : 100 * std::cos(radians);
        QCOMPARE(GraphView::scrubShouldBeginForVelocity(vx, 100 * std::sin(radians)), begins);
        // With no movement in either direction there is no angle to judge, and the answer must be
        // yes.
        QVERIFY(GraphView::scrubShouldBeginForVelocity(0, 0));
    }

    void speedIsDrawnOverAltitude()
    {
        // Two rows in a 202 by 101 drawing area: the lines cross at the centre of pixel (74, 74).
        GraphView graph;
        graph.resize(250, 149);
        graph.setData(rows({ 0, 100 }, { 100, 0 }));
        QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        graph.renderer()->drawPaths(painter);
        painter.end();
        // Both lines slope at 45 degrees and are 2 wide. The corners of this pixel are 0.71 from
        // its centre, inside the half width of 1, so it is fully covered and shows the pure colour
        // of the upper line, not a blend.
        QCOMPARE(image.pixelColor(74, 74), QColor(208, 108, 248));
    }

    // The line on screen goes through far fewer vertices than the laid-out points, yet passes
    // within a quarter point of each of them.
    void theDrawnLineFollowsEveryLaidOutPoint()
    {
        GraphView graph;
        graph.resize(343, 160);
        graph.setData(flightProfile());
        for (int s = 0; s < 2; ++s) {
            const GraphSeries& series = graph.renderData()[size_t(s)];
            const QPolygonF line = graph.renderer()->paths()[s].toFillPolygon();
            // toFillPolygon closes the outline back to the start: leave that edge out.
            const qsizetype vertices = line.size() - (line.isClosed() && line.size() > 2 ? 1 : 0);
            // Without this bound a path through every laid-out point would pass the distance check
            // below and the saving in vertices could vanish unnoticed.
            QVERIFY2(vertices * 3 < qsizetype(series.size()),
                qPrintable(QStringLiteral("%1 vertices for %2 points").arg(vertices).arg(series.size())));
            for (const GraphDataPointPtr& p : series) {
                // Finds the distance to the nearest piece of the line. The point is projected on
                // to each segment, with t held between 0 and 1 so that a segment's extension does
                // not count; a segment without length is measured from its start.
                double nearest = std::numeric_limits<double>::infinity();
                for (qsizetype i = 1; i < vertices; ++i) {
                    const QLineF segment(line[i - 1], line[i]);
                    const QPointF d = segment.p2() - segment.p1();
                    const double length = QPointF::dotProduct(d, d);
                    const double t = length > 0
                        ? std::clamp(QPointF::dotProduct(QPointF(p->x, p->y) - segment.p1(), d) / length, 0.0, 1.0)
                        : 0.0;
                    nearest = std::min(nearest, QLineF(segment.p1() + t * d, QPointF(p->x, p->y)).length());
                }
                QVERIFY2(nearest <= 0.25 + 1e-9, qPrintable(QStringLiteral("%1 from the line").arg(nearest)));
            }
        }
    }

    // The renderer strokes its lines piece by piece, for speed; the picture must stay the one a
    // single stroke of each whole line gives, on every kind of screen.
    void theLinesLookAsOneStrokeOfEach_data()
    {
        QTest::addColumn<bool>("flight");
        QTest::addColumn<double>("ratio");
        QTest::newRow("flight profile") << true << 1.0;
        QTest::newRow("flight profile, 1.5 pixels a point") << true << 1.5;
        QTest::newRow("flight profile, 2 pixels a point") << true << 2.0;
        // Not what the graph lays out, but a line the renderer may be given: it runs back,
        // stands upright, zigzags across strips and leaves the view.
        QTest::newRow("line that turns back and leaves the view") << false << 1.0;
        QTest::newRow("line that turns back and leaves the view, 2 pixels a point") << false << 2.0;
    }
    void theLinesLookAsOneStrokeOfEach()
    {
        QFETCH(bool, flight);
        QFETCH(double, ratio);
        GraphView graph;
        graph.resize(343, 160);
        if (flight) {
            graph.setData(flightProfile());
        } else {
            QPainterPath line;
            line.moveTo(10, 150);
            line.lineTo(300, 20);
            line.lineTo(40.5, 60.25);
            line.lineTo(40.5, 140);
            for (int i = 0; i < 120; ++i)
                line.lineTo(60 + i * 2.3, 100 + (i % 2 ? 7.5 : -7.5));
            line.lineTo(400, 90);
            // At 0.2 long against a pen 2 wide, this path is little more than its two round caps,
            // so a missing cap would stand out.
            QPainterPath dot;
            dot.moveTo(170, 10);
            dot.lineTo(170.2, 10);
            // These paths go straight to the renderer, without the scaling and simplifying that
            // setData brings.
            graph.renderer()->setPaths({ line, dot });
        }
        const auto canvas = [&] {
            // The image size is in pixels while painting stays in points. At a ratio of 1.5 the
            // graph of 343 by 160 becomes 515 by 240, the half pixel rounded up, and the device
            // pixel ratio makes the painter scale to match.
            QImage image((QSizeF(graph.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            return image;
        };
        QImage drawn = canvas();
        QPainter painter(&drawn);
        graph.renderer()->drawPaths(painter);
        painter.end();
        QImage expected = canvas();
        painter.begin(&expected);
        // The reference picture strokes each whole path once, in list order, so later paths cover
        // earlier ones. Its pen is the look that the renderer has to reproduce: 2 wide, with round
        // caps and joins.
        painter.setRenderHint(QPainter::Antialiasing);
        for (qsizetype i = 0; i < graph.renderer()->paths().size(); ++i)
            painter.strokePath(graph.renderer()->paths()[i],
                QPen(graph.renderer()->colors()[i], 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.end();

        // Cutting a line changes its vertices' last bits, so an edge pixel may differ a little.
        int largest = 0;
        int drawnPixels = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                largest = std::max({ largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b)) });
                // Adds 1 for each pixel the reference does not leave white. Two blank pictures
                // would agree perfectly, so the last check asks for a least number, scaled by
                // area: 1000 at ratio 1, 2250 at 1.5 and 4000 at 2.
                drawnPixels += b != qRgb(255, 255, 255);
            }
        }
        // The limit holds for a single colour channel, 8 out of 255, at the worst pixel of the
        // picture and not on average.
        QVERIFY2(largest <= 8, qPrintable(QStringLiteral("a pixel differs by %1").arg(largest)));
        QVERIFY(drawnPixels > 1000 * ratio * ratio);
    }

    // The stroked lines are kept between repaints and drawn afresh after new data or a resize.
    void theKeptPictureFollowsNewDataAndSize()
    {
        GraphView graph;
        graph.resize(250, 149);
        graph.setData(rows({ 0, 100 }, { 100, 0 }));
        // render() paints the renderer as a widget, and afterwards hasDrawnPicture() must report a
        // kept picture.
        const auto picture = [&graph] {
            QImage image(graph.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            graph.renderer()->render(&image);
            return image;
        };
        // The speed line falls from the top left corner of the drawing area.
        QCOMPARE(picture().pixelColor(40, 40), QColor(208, 108, 248));
        QVERIFY(graph.renderer()->hasDrawnPicture());
        // Now it rises from the bottom left corner.
        graph.setData(rows({ 0, 100 }, { 0, 100 }));
        // Asked before the next painting: setData itself has to drop the kept picture, or the old
        // line would be shown once more.
        QVERIFY(!graph.renderer()->hasDrawnPicture());
        QCOMPARE(picture().pixelColor(40, 40), QColor(Qt::white));
        // Both series now run from (24, 125) to (125, 24), along which x + y is 149. The pixel's
        // centre at (40.5, 108.5) lies on that line, and speed covers altitude there.
        QCOMPARE(picture().pixelColor(40, 108), QColor(208, 108, 248));
        // Wider, the line rises less steeply and leaves that pixel.
        graph.resize(300, 149);
        // The two samples are now 252 / 2 = 126 apart for the same height of 101. At x = 40.5 the
        // line is at 125 - 16.5 * 101 / 126, about 111.8: inside pixel 111, and too far from pixel
        // 108 to touch it.
        QCOMPARE(picture().pixelColor(40, 108), QColor(Qt::white));
        QCOMPARE(picture().pixelColor(40, 111), QColor(208, 108, 248));
    }

    void aLongPathSimplifiesAndDrawsQuickly()
    {
        std::vector<double> altitude, speed;
        for (int i = 0; i < 2000; ++i) {
            altitude.push_back(35000 * std::sin(M_PI * i / 1999.0) + 50 * std::sin(i * 0.7));
            speed.push_back(450 + 30 * std::cos(i * 0.05));
        }
        const GraphRows data = rows(altitude, speed);
        GraphView graph;
        graph.resize(343, 160);
        graph.setData(data);
        // Far fewer vertices than samples, and every kept vertex beyond half a point from the one
        // before it except the last.
        for (const GraphSeries& series : graph.renderData()) {
            // The drawing area is 343 - 48 = 295 wide, so samples are 295 / 2000 = 0.1475 apart in
            // x. Where a line is nearly level, four steps are needed to pass half a point, and the
            // samples between are dropped.
            QVERIFY(series.size() < 2000);
            // Stops before the last point, which is kept even when it is too near the one before.
            // The 0.25 below is compared with a squared distance, just as in simplify().
            for (size_t i = 1; i + 1 < series.size(); ++i) {
                const double dx = series[i]->x - series[i - 1]->x;
                const double dy = series[i]->y - series[i - 1]->y;
                QVERIFY(dx * dx + dy * dy > 0.25);
            }
        }
    }
};

// GraphView is a widget, so the generated main() has to create a QApplication before the first
// test runs.
QTEST_MAIN(TestGraphView)
#include "tst_graphview.moc"
