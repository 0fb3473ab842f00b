// The spatial index answers exactly what a brute-force scan answers, in point mode and in
// extent mode, including boxes that reach across the 180th meridian.

#include <LiveTraffic/TARNAirport.h>
#include <LiveTraffic/TARNLiveTrafficContext.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTree.h>
#include <LiveTraffic/TARNQuadTreeBulk.h>
#include <LiveTraffic/TARNQuadTreeManager.h>

#include <QPointF>
#include <QRandomGenerator>
#include <QRectF>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <thread>

namespace {

// Every marker of the tests starts from this row, so two of them differ in address and position
// only. The fixed time of 1000 matters to tests that update an aircraft later: they count upwards
// from it so that each new row is newer than the first.
TARNPlaneRow rowAt(double latitude, double longitude)
{
    TARNPlaneRow row;
    row.type = "B738";
    row.latitude = latitude;
    row.longitude = longitude;
    row.altitude = 500; // too low to be moved by dead reckoning
    row.speed = 100;
    row.mtime = 1000;
    return row;
}

// The clocks and playback of this test's markers and collections: never in playback.
TARNLiveTrafficContext& testContext()
{
    // Built on first use and then shared by the tests that call this function, so nothing may
    // switch it to playback. Tests that need playback or a change of epoch make a context of their
    // own.
    static TARNLiveTrafficContext context;
    return context;
}

// The index becomes the address as six hexadecimal digits padded with zeros: 1 gives "000001" and
// 10 gives "00000a". Different indexes therefore give different addresses, which the tests rely on
// when they look aircraft up or compare keys.
std::shared_ptr<TARNPlane> planeAt(int index, double latitude, double longitude)
{
    return std::make_shared<TARNPlane>(
        testContext(), QStringLiteral("%1").arg(index, 6, 16, QLatin1Char('0')), "0", rowAt(latitude, longitude));
}

// The generator yields values from 0 up to but not including 1, so low can come out and high,
// apart from rounding, can't.
double between(QRandomGenerator& random, double low, double high)
{
    return low + random.generateDouble() * (high - low);
}

// Query callback: the context must point to a set of markers that outlives the query. A set
// swallows a marker reported twice, so tests that care about duplicates compare the returned count
// as well.
void collect(TARNAnnotation* payload, void* context)
{
    static_cast<std::set<TARNAnnotation*>*>(context)->insert(payload);
}

// The reference rule for a hit. All four edges belong to the box, so a box of no size still holds
// the point it stands on, and a NaN coordinate is never inside.
bool pointIn(const sv::MapPoint& p, const QuadTreeBox& q)
{
    return q.x <= p.x && p.x <= q.x + q.width && q.y <= p.y && p.y <= q.y + q.height;
}

QuadTreeBox worldBox()
{
    return { 0, 0, sv::kMapWorldWidth, sv::kMapWorldHeight };
}

// The braces fix the order of the two draws, x before y, so a given seed and call order yields the
// same points again.
QList<QPointF> randomPoints(QRandomGenerator& random, int count, const QRectF& area)
{
    QList<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append({ between(random, area.left(), area.right()), between(random, area.top(), area.bottom()) });
    return points;
}

// Every crossing of the lines cutting the world into `lines` columns and rows, its edges included.
QList<QPointF> gridPoints(int lines)
{
    // There are (lines + 1) squared points, for example 65 * 65 = 4225 for 64 lines. The step
    // comes from the width and serves both axes, which fits a world as high as it is wide.
    QList<QPointF> points;
    const double step = sv::kMapWorldWidth / lines;
    for (int i = 0; i <= lines; ++i) {
        for (int j = 0; j <= lines; ++j)
            points.append({ i * step, j * step });
    }
    return points;
}

// Compares without a tolerance on purpose: both ways of building a tree must arrive at equal child
// boxes, or a point close to a centre line could land in different leaves.
bool sameBox(const QuadTreeBox& a, const QuadTreeBox& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot of the same name. Each test builds its own tree or manager, so they don't
// depend on their order. Some tests work on the bare tree functions, the others on the manager,
// whose batches are applied on its collection queue.
class TestQuadTree : public QObject {
    Q_OBJECT

private slots:
    void randomBoxesMatchBruteForceInPointMode();
    void randomBoxesMatchBruteForceInExtentMode();
    void movedAndRemovedItemsMatchBruteForce();
    void smallBatchesKeepIndexFilterAndHexLookupExact();
    void leafSplitsOnlyPastItsCapacity();
    void bulkBuildIsTheTreeOfSingleInsertions_data();
    void bulkBuildIsTheTreeOfSingleInsertions();
    void leafAtMaximumDepthKeepsAccepting();
    void pointOnBothCentreLinesGoesToFirstChild();
    void extentBoxStartingOnCentreGoesEast();
    void zeroSizedQueryFindsPointsOnIt();
    void queryWithoutCallbackOnlyCounts();
    void managerRegionAcrossMeridianAnswersBothSides();
    void managerInPlaybackIndexesTheWayToTheTarget();
    void batchOfAnEndedTrafficEpochIsDropped_data();
    void batchOfAnEndedTrafficEpochIsDropped();
    void batchQueuedBehindAnotherKeepsItsNewClass();
    void filterRejectingAircraftLeavesAirportsIndexed();
    void rebuildIndexesEveryClassAndBothHoldersOfAnAddress();
    void rebuildFollowsAirportsSwappedSinceTheLastOne();
    void filterPassingSomeAircraftKeepsExactlyThose();
};

void TestQuadTree::randomBoxesMatchBruteForceInPointMode()
{
    QRandomGenerator random(7);
    std::vector<std::shared_ptr<TARNPlane>> planes;
    // Point mode, at most 16 levels below the root, and 32 entries before a leaf splits. The tree
    // is declared after the aircraft it points to, so it is destroyed before them.
    QuadTreePtr tree(quadTreeCreate(worldBox(), false, 16, 32));
    for (int i = 0; i < 5000; ++i) {
        // Clustered so that leaves split deep.
        const double latitude = i % 2 ? between(random, -60.0, 60.0) : 51 + random.bounded(1.0);
        // Even indexes fall within one degree, latitude 51 to 52 and longitude 0 to 1, while odd
        // ones spread over the world. Half of the 5000 points thus crowd into a tiny part of the
        // root box.
        const double longitude = i % 2 ? between(random, -180.0, 180.0) : random.bounded(1.0);
        planes.push_back(planeAt(i, latitude, longitude));
        const sv::MapPoint p = planes.back()->mapPoint();
        quadTreeInsert(tree.get(), { p.x, p.y, 0, 0 }, planes.back().get());
    }
    for (int round = 0; round < 300; ++round) {
        // The size is drawn first and the corner from what remains, so the query never leaves the
        // world: a box a quarter of the world wide starts somewhere in the first three quarters.
        const double w = random.bounded(sv::kMapWorldWidth / 4);
        const double h = random.bounded(sv::kMapWorldHeight / 4);
        const QuadTreeBox query { random.bounded(sv::kMapWorldWidth - w), random.bounded(sv::kMapWorldHeight - h), w,
            h };
        std::set<TARNAnnotation*> found;
        const uint32_t count = quadTreeQuery(tree.get(), query, collect, &found);
        std::set<TARNAnnotation*> expected;
        for (const auto& plane : planes) {
            if (pointIn(plane->mapPoint(), query))
                expected.insert(plane.get());
        }
        // The count catches a marker reported twice, which the set would hide; the set then
        // catches a wrong marker in a result of the right size.
        QCOMPARE(count, uint32_t(expected.size()));
        QVERIFY(found == expected);
    }
}

void TestQuadTree::randomBoxesMatchBruteForceInExtentMode()
{
    QRandomGenerator random(11);
    std::vector<std::shared_ptr<TARNPlane>> planes;
    std::vector<QuadTreeBox> boxes;
    // In extent mode an item is stored by a box, yet a query reports it only if the marker's own
    // map point lies in the query as well. The expected set below applies both conditions.
    QuadTreePtr tree(quadTreeCreate(worldBox(), true, 16, 32));
    for (int i = 0; i < 3000; ++i) {
        planes.push_back(planeAt(i, between(random, -60.0, 60.0), between(random, -180.0, 180.0)));
        const sv::MapPoint p = planes.back()->mapPoint();
        // A box from the aircraft to a point nearby (its next playback position).
        const double dx = random.bounded(2e6) - 1e6;
        const double dy = random.bounded(2e6) - 1e6;
        // An offset may be negative, so the smaller end becomes the corner and the size is the
        // absolute offset. At x = 1e8 with dx = -3e5 the box starts at 9.97e7 and is 3e5 wide, and
        // the aircraft stands on its eastern edge.
        const QuadTreeBox box { std::min(p.x, p.x + dx), std::min(p.y, p.y + dy), std::abs(dx), std::abs(dy) };
        boxes.push_back(box);
        quadTreeInsert(tree.get(), box, planes.back().get());
    }
    for (int round = 0; round < 300; ++round) {
        const double w = random.bounded(sv::kMapWorldWidth / 8);
        const double h = random.bounded(sv::kMapWorldHeight / 8);
        const QuadTreeBox query { random.bounded(sv::kMapWorldWidth - w), random.bounded(sv::kMapWorldHeight - h), w,
            h };
        std::set<TARNAnnotation*> found;
        quadTreeQuery(tree.get(), query, collect, &found);
        std::set<TARNAnnotation*> expected;
        for (size_t i = 0; i < planes.size(); ++i) {
            const QuadTreeBox& b = boxes[i];
            // Touching edges count as meeting. Each aircraft stands on a corner of its own box, so
            // a query that holds its point also meets the box, except where rounding in x + width
            // comes between.
            const bool meets = b.x <= query.x + query.width && query.y <= b.y + b.height
                && b.y <= query.y + query.height && query.x <= b.x + b.width;
            if (meets && pointIn(planes[i]->mapPoint(), query))
                expected.insert(planes[i].get());
        }
        QVERIFY(found == expected);
    }
}

void TestQuadTree::movedAndRemovedItemsMatchBruteForce()
{
    // Items keep their place through splits, moves within and out of their leaf, and removals.
    QRandomGenerator random(5);
    std::vector<std::shared_ptr<TARNPlane>> planes;
    // The three vectors run in parallel by index. A null item means that the aircraft is out of
    // the tree at the moment, and its entry in points is then stale until it is inserted again.
    std::vector<QuadTreeItem*> items;
    std::vector<sv::MapPoint> points;
    QuadTreePtr tree(quadTreeCreate(worldBox(), false, 16, 32));
    auto randomPoint = [&](int i) {
        // Half of them crowd into a small area, so that moves cross deep leaves.
        if (i % 2)
            return sv::MapPoint { between(random, 0, sv::kMapWorldWidth), between(random, 0, sv::kMapWorldHeight) };
        // The crowd fills a square of 2e5 units with this corner; the small queries further down
        // start from the same corner so that they hit it.
        return sv::MapPoint { 1.3e8 + random.bounded(2e5), 8.7e7 + random.bounded(2e5) };
    };
    for (int i = 0; i < 3000; ++i) {
        // All aircraft are created at latitude and longitude 0 and never moved themselves. A
        // point-mode tree goes by the box handed to it, so the expected results come from points
        // and not from the markers.
        planes.push_back(planeAt(i, 0, 0));
        points.push_back(randomPoint(i));
        items.push_back(quadTreeInsert(tree.get(), { points[i].x, points[i].y, 0, 0 }, planes.back().get()));
        QVERIFY(items.back());
    }
    // 40 rounds of 200 steps make 8000 changes to 3000 items, with the whole tree checked after
    // each round.
    for (int round = 0; round < 40; ++round) {
        for (int k = 0; k < 200; ++k) {
            const int i = int(random.bounded(3000u));
            // An aircraft removed earlier comes back at a fresh point, so removed places are
            // filled again while the tree is in use.
            if (!items[i]) {
                points[i] = randomPoint(i);
                items[i] = quadTreeInsert(tree.get(), { points[i].x, points[i].y, 0, 0 }, planes[i].get());
            } else if (k % 7 == 0) {
                quadTreeRemoveItem(tree.get(), items[i]);
                items[i] = nullptr;
            } else {
                // Mostly a short hop, as between two polls; now and then across the world, or
                // onto the edges of deep leaves (where a point belongs to one side only).
                points[i] = k % 5
                    ? sv::MapPoint { points[i].x + random.bounded(2e3), points[i].y + random.bounded(2e3) }
                    : randomPoint(i);
                if (k % 11 == 0) {
                    // The side of a node at depth 16, the deepest this tree allows, as 2 to the
                    // power of 16 is 65536. Rounding to its multiples puts a point exactly on a
                    // dividing line: 2.6 cells becomes 3.
                    const double cell = sv::kMapWorldWidth / 65536;
                    points[i] = { std::round(points[i].x / cell) * cell, std::round(points[i].y / cell) * cell };
                }
                // The item returned by the move replaces the stored one, so later steps don't
                // assume that the old pointer still stands for the aircraft.
                items[i] = quadTreeMoveItem(tree.get(), items[i], { points[i].x, points[i].y, 0, 0 });
                QVERIFY(items[i]);
            }
        }
        for (int q = 0; q < 20; ++q) {
            const double w = random.bounded(sv::kMapWorldWidth / 4);
            const double h = random.bounded(sv::kMapWorldHeight / 4);
            // Odd queries probe the crowded square, where leaves are deep and hits are dense; even
            // ones are large boxes anywhere in the world.
            const QuadTreeBox query = q % 2
                ? QuadTreeBox { 1.3e8, 8.7e7, random.bounded(2e5), random.bounded(2e5) }
                : QuadTreeBox { random.bounded(sv::kMapWorldWidth - w), random.bounded(sv::kMapWorldHeight - h), w, h };
            std::set<TARNAnnotation*> found;
            const uint32_t count = quadTreeQuery(tree.get(), query, collect, &found);
            std::set<TARNAnnotation*> expected;
            for (size_t i = 0; i < planes.size(); ++i) {
                if (items[i] && pointIn(points[i], query))
                    expected.insert(planes[i].get());
            }
            QCOMPARE(count, uint32_t(expected.size()));
            QVERIFY(found == expected);
        }
        // Every item is where its box leads: the tree finds it again without keeping its node.
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i])
                continue;
            // The node is found from the item's box alone. An item left in the list of another
            // leaf after a move could still turn up in some queries, but it fails here, and the
            // message names its index.
            const QuadTreeNode* node = quadTreeNodeOfItem(tree.get(), items[i]);
            QVERIFY(node);
            bool listed = false;
            for (const QuadTreeItem* item = node->items; item && !listed; item = item->next)
                listed = item == items[i];
            QVERIFY2(listed, qPrintable(QString::number(i)));
        }
    }
}

void TestQuadTree::smallBatchesKeepIndexFilterAndHexLookupExact()
{
    // Small batches move only what they list: after each one the region queries, the count,
    // the filtered collection and the hex look-up agree with a scan of the aircraft.
    TARNQuadTreeManager manager(testContext());
    manager.setFilterPredicate(std::make_shared<const TARNFilterPredicate>(
        [](const TARNAnnotation& marker) { return marker.position().latitude > 0; }));
    QRandomGenerator random(3);
    // The test's own record of what the manager should hold, keyed by address. Aircraft the filter
    // rejects stay in it, since the hex look-up must still find them.
    std::map<QString, std::shared_ptr<TARNPlane>> live;
    auto initial = std::make_shared<TARNMarkerBatch>();
    int next = 0;
    for (; next < 3000; ++next) {
        auto plane = planeAt(next, between(random, -60, 60), between(random, -180, 180));
        live[plane->adshex()] = plane;
        initial->add.push_back(plane);
    }
    manager.updateObjects(initial);
    // Rows are written where the collection queue is not reading markers, as the live poll does.
    manager.collectionQueue().sync([] {});
    // Starts at the time the first rows carry and rises once per round, so the rows of the first
    // round carry 1001 and are newer than anything an aircraft holds so far.
    int64_t mtime = 1000;
    for (int round = 0; round < 30; ++round) {
        auto batch = std::make_shared<TARNMarkerBatch>();
        ++mtime;
        // Ten of the 60 steps remove and 50 update; with the eight additions below, a round ends
        // two aircraft smaller, so 3000 shrink to 2940 over 30 rounds.
        for (int k = 0; k < 60; ++k) {
            auto it = live.begin();
            std::advance(it, random.bounded(int(live.size())));
            // The aircraft leaves the record at once, so no later step of this round can pick it.
            // It may have been updated earlier in the round, though, and then stands in both lists
            // of the batch. An aircraft can be listed for update twice as well.
            if (k % 6 == 0) {
                batch->remove.push_back(it->second);
                live.erase(it);
                continue;
            }
            // Moving across the equator changes whether the filter lets the aircraft in.
            TARNPlaneRow row = rowAt(between(random, -60, 60), between(random, -180, 180));
            row.mtime = mtime;
            it->second->updateWithData(row, "0", testContext());
            batch->update.push_back(it->second);
        }
        // The numbering goes on from the last aircraft ever made, so an address freed by a removal
        // isn't used again.
        for (int k = 0; k < 8; ++k, ++next) {
            auto plane = planeAt(next, between(random, -60, 60), between(random, -180, 180));
            live[plane->adshex()] = plane;
            batch->add.push_back(plane);
        }
        manager.updateObjects(batch);
        // An empty job run synchronously serves as a barrier: it returns once the batch queued
        // before it is applied. Without it the checks below could read the collection as it was
        // before the round.
        manager.collectionQueue().sync([] {});

        std::set<TARNAnnotation*> passing;
        for (const auto& [hex, plane] : live) {
            if (plane->position().latitude > 0)
                passing.insert(plane.get());
        }
        // The total counts the aircraft the filter lets through, not all those held, and must
        // agree with the size of the filtered class.
        QCOMPARE(manager.totalPlanes(), uint32_t(passing.size()));
        QCOMPARE(size_t(manager.fetchAllFilteredObjects().value(QStringLiteral("TARNPlane")).size()), passing.size());
        // The centre is 45 north, 10 east and the spans are 30 and 50 degrees, so the region
        // covers about 30 to 60 north and 15 west to 35 east. It lies north of the equator, where
        // the filter passes everything, so the filter itself is tested by the two counts above.
        const sv::MapRect europe = sv::mapRectForCoordinateRegion({ { 45, 10 }, { 30, 50 } });
        std::set<TARNAnnotation*> found;
        for (const TARNAnnotationPtr& marker : manager.fetchObjectsWithLatLngBounds(europe))
            found.insert(marker.get());
        std::set<TARNAnnotation*> expected;
        for (TARNAnnotation* marker : passing) {
            const sv::MapPoint p = marker->mapPoint();
            if (p.x >= europe.minX() && p.x <= europe.maxX() && p.y >= europe.minY() && p.y <= europe.maxY())
                expected.insert(marker);
        }
        QVERIFY(found == expected);
        // A failing comparison in here returns from the lambda only: the test is marked as failed,
        // but the rounds go on.
        manager.performWithMarkers([&] {
            for (const auto& [hex, plane] : live)
                QCOMPARE(manager.aircraftWithHex(hex.toStdString()), static_cast<TARNAnnotation*>(plane.get()));
            // An address no aircraft had: the numbers reach 3239 at most, which is "000ca7".
            QCOMPARE(manager.aircraftWithHex("ffffff"), static_cast<TARNAnnotation*>(nullptr));
        });
    }
}

void TestQuadTree::leafSplitsOnlyPastItsCapacity()
{
    QuadTreePtr tree(quadTreeCreate({ 0, 0, 1024, 1024 }, false, 16, 32));
    // Points from (0, 0) to (310, 310), all in the north-west quarter of the box, fill the root to
    // exactly its capacity of 32. The payloads may be null because a point-mode tree doesn't read
    // them.
    for (int i = 0; i < 32; ++i)
        quadTreeInsert(tree.get(), { double(i * 10), double(i * 10), 0, 0 }, nullptr);
    QVERIFY(!tree->root->children[0]);
    QCOMPARE(tree->root->count, 32u);
    // The 33rd entry goes past the capacity and splits the root: 32 points go to the north-west
    // child and this one to the south-east child.
    quadTreeInsert(tree.get(), { 900, 900, 0, 0 }, nullptr);
    QVERIFY(tree->root->children[0]);
    QCOMPARE(tree->root->count, 0u);
    uint32_t inChildren = 0;
    // A child that had split again would add 1000 and spoil the sum. A total of 33 therefore shows
    // that no entry was lost and that the split went one level deep: 32 entries in one child are
    // still within its capacity.
    for (QuadTreeNode* child : tree->root->children)
        inChildren += child->count + (child->children[0] ? 1000 : 0);
    QCOMPARE(inChildren, 33u);
}

void TestQuadTree::bulkBuildIsTheTreeOfSingleInsertions_data()
{
    // Names and types must match the QFETCH calls of the test, and each row must give its values
    // in this order.
    QTest::addColumn<QRectF>("root");
    QTest::addColumn<uint>("maxDepth");
    QTest::addColumn<uint>("capacity");
    QTest::addColumn<QList<QPointF>>("points");

    const QRectF world(0, 0, sv::kMapWorldWidth, sv::kMapWorldHeight);
    const double cell = sv::kMapWorldWidth / 65536; // a leaf at depth 16
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // One generator serves all rows in turn, so adding or moving a row that draws from it changes
    // the points of the rows after it.
    QRandomGenerator random(17);

    QTest::newRow("random world points") << world << 16u << 32u << randomPoints(random, 4000, world);

    // Four deepest cells' worth, many on the very same point: leaves at the maximum depth.
    QList<QPointF> cluster = randomPoints(random, 300, QRectF(1000 * cell, 2000 * cell, 2 * cell, 2 * cell));
    // Fifty entries at the centre of one cell, which no split could ever part.
    for (int i = 0; i < 50; ++i)
        cluster.append({ 1000.5 * cell, 2000.5 * cell });
    cluster += randomPoints(random, 200, world);
    QTest::newRow("cluster down to the maximum depth") << world << 16u << 32u << cluster;

    // A 64th of the world is the side of a node at depth 6, so the points lie on the centre lines
    // of the nodes above that depth, where the rule for ties decides the child.
    QTest::newRow("centre lines to depth 6 and the world's edges") << world << 16u << 2u << gridPoints(64);

    // Crossings of the deepest centre lines around one point, each twice, with a capacity of one.
    QList<QPointF> deepLines;
    // Seven by seven crossings, each twice, make 98 points. Two equal points exceed a capacity of
    // one at every level, so each pair drives its branch down to the maximum depth.
    for (int i = -3; i <= 3; ++i) {
        for (int j = -3; j <= 3; ++j) {
            deepLines.append({ (40960 + i) * cell, (24576 + j) * cell });
            deepLines.append({ (40960 + i) * cell, (24576 + j) * cell });
        }
    }
    QTest::newRow("centre lines down to depth 16") << world << 16u << 1u << deepLines;
    QList<QPointF> finerLines;
    for (const QPointF& point : deepLines)
        finerLines.append({ point.x() / 16, point.y() / 16 });
    QTest::newRow("maximum depth past 16") << world << 20u << 1u << finerLines;

    // Outside the world the first split drops a point; a NaN fails every test of the descent and
    // goes where the world's north-west corner goes.
    QList<QPointF> outside = randomPoints(random, 300, world);
    // These include a point off the world by the tiniest amount, and -0.0, which equals 0 and so
    // is not outside. The last two finite points lie exactly on a far edge.
    outside += { { -1, 5e7 }, { sv::kMapWorldWidth + 1, 5e7 }, { 5e7, -1e-300 }, { 5e7, sv::kMapWorldHeight * 1.5 },
        { -infinity, 5e7 }, { 5e7, infinity }, { -0.0, -0.0 }, { 0, sv::kMapWorldHeight }, { sv::kMapWorldWidth, 0 } };
    // The loop adds 120 points with a NaN in one or both coordinates, well past the capacity of
    // 32, so the corner they go to has to split.
    for (int i = 0; i < 40; ++i)
        outside += { { nan, between(random, 0, 1e6) }, { between(random, 0, 1e6), nan }, { nan, nan } };
    // The test compares with single insertions, so it doesn't state which points are kept, only
    // that both ways keep and drop the same ones.
    QTest::newRow("outside the world, NaN and infinities") << world << 16u << 32u << outside;

    // Six points under a capacity of 32 leave the root unsplit. The bulk build must then treat the
    // outside points just as single insertions into an unsplit root do.
    QTest::newRow("fewer than the capacity, some outside")
        << world << 16u << 32u
        << QList<QPointF> { { 1e8, 1e8 }, { -5, 3 }, { nan, 7 }, { 2e8, infinity }, { 0, 0 }, { 1e8, 1e8 } };

    // Leaves at the maximum depth hold points of many cells.
    QTest::newRow("shallow maximum depth") << world << 3u << 4u << randomPoints(random, 500, world);

    QList<QPointF> oblong = randomPoints(random, 600, QRectF(0, 0, 1024, 256));
    // The centre of the root, the centres of two of its quarters, the far corner and the top of
    // the centre line, all exact in binary.
    oblong += { { 512, 128 }, { 256, 64 }, { 768, 192 }, { 1024, 256 }, { 512, 0 } };
    QTest::newRow("oblong box at the origin") << QRectF(0, 0, 1024, 256) << 16u << 4u << oblong;

    // Its centre lines cut cells of no power of two.
    QList<QPointF> uneven = randomPoints(random, 300, QRectF(-10, -10, 1020, 620));
    for (const QPointF& point : gridPoints(32))
        uneven.append({ point.x() * 1000 / sv::kMapWorldWidth, point.y() * 600 / sv::kMapWorldHeight });
    // The 33 * 33 grid points, scaled to the box, lie on its centre lines down to depth 5, for
    // example every 31.25 units in x.
    QTest::newRow("box of no power of two") << QRectF(0, 0, 1000, 600) << 16u << 4u << uneven;
    // The box runs from -512 to 512 in x and from 256 to 1280 in y, so a build that took its cells
    // from 0 instead of the box's corner would fail here.
    QTest::newRow("box away from the origin")
        << QRectF(-512, 256, 1024, 1024) << 16u << 4u << randomPoints(random, 600, QRectF(-512, 256, 1024, 1024));
}

void TestQuadTree::bulkBuildIsTheTreeOfSingleInsertions()
{
    QFETCH(QRectF, root);
    QFETCH(uint, maxDepth);
    QFETCH(uint, capacity);
    QFETCH(QList<QPointF>, points);

    // The payloads stand for the entries' numbers: a point-mode tree keeps them without reading them.
    std::vector<char> numbers(size_t(points.size()));
    const auto payloadOf = [&](qsizetype i) { return reinterpret_cast<TARNAnnotation*>(numbers.data() + i); };
    const auto numberOf
        = [&](const QuadTreeItem* item) { return reinterpret_cast<const char*>(item->payload) - numbers.data(); };
    const QuadTreeBox rootBox { root.x(), root.y(), root.width(), root.height() };
    QuadTreePtr single(quadTreeCreate(rootBox, false, maxDepth, capacity));
    QuadTreePtr bulk(quadTreeCreate(rootBox, false, maxDepth, capacity));
    std::vector<QuadTreeBulkEntry> entries;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QuadTreeBox box { points[i].x(), points[i].y(), 0, 0 };
        // Both trees get the points in the same order, so the entry number is also the age of an
        // item: the higher, the newer.
        quadTreeInsert(single.get(), box, payloadOf(i));
        entries.push_back({ box, payloadOf(i), nullptr });
    }
    // The build may reorder the entries array and fills in the item of each entry, so from here on
    // an entry is known by its payload and not by its index.
    quadTreeBulkInsert(bulk.get(), entries.data(), entries.data() + entries.size());

    std::map<const TARNAnnotation*, const QuadTreeItem*> placed;
    // Walks both trees side by side from the roots, with a list of node pairs instead of
    // recursion. Since the shape is compared before children are followed, both nodes of a pair
    // always exist.
    std::vector<std::pair<const QuadTreeNode*, const QuadTreeNode*>> pending { { single->root, bulk->root } };
    while (!pending.empty()) {
        const auto [expected, actual] = pending.back();
        pending.pop_back();
        QVERIFY(sameBox(actual->box, expected->box));
        QCOMPARE(actual->depth, expected->depth);
        QCOMPARE(actual->count, expected->count);
        // The first child stands for all four, as a node has either all of its children or none.
        QCOMPARE(bool(actual->children[0]), bool(expected->children[0]));
        // Each leaf lists its entries newest first. Single insertions hold the same ones, but
        // each split turns round the part of a list it moves.
        std::vector<ptrdiff_t> expectedList;
        for (const QuadTreeItem* item = expected->items; item; item = item->next)
            expectedList.push_back(numberOf(item));
        // Sorting from high to low gives newest first. The list of the bulk tree is not sorted, so
        // its order itself is under test.
        std::sort(expectedList.begin(), expectedList.end(), std::greater<>());
        std::vector<ptrdiff_t> actualList;
        for (const QuadTreeItem* item = actual->items; item; item = item->next) {
            const ptrdiff_t number = numberOf(item);
            actualList.push_back(number);
            const QuadTreeBox box { points[number].x(), points[number].y(), 0, 0 };
            // Compares bytes because == would fail for a NaN that was kept correctly and would
            // accept 0 in place of -0.0.
            QVERIFY(std::memcmp(&item->box, &box, sizeof box) == 0);
            placed[item->payload] = item;
        }
        QCOMPARE(actualList, expectedList);
        if (expected->children[0]) {
            for (int i = 0; i < 4; ++i)
                pending.push_back({ expected->children[i], actual->children[i] });
        }
    }
    QCOMPARE(quadTreeNodeCount(bulk.get()), quadTreeNodeCount(single.get()));
    // Every entry, wherever the build left it, holds its own item, or null when it was dropped.
    std::set<const TARNAnnotation*> seen;
    for (const QuadTreeBulkEntry& entry : entries) {
        const auto found = placed.find(entry.payload);
        QCOMPARE(entry.item, found == placed.end() ? nullptr : found->second);
        seen.insert(entry.payload);
    }
    // As many different payloads as points: the build may have shuffled the entries, but it didn't
    // overwrite one with a copy of another.
    QCOMPARE(seen.size(), size_t(points.size()));
}

void TestQuadTree::leafAtMaximumDepthKeepsAccepting()
{
    // With a maximum depth of 0 the root itself is as deep as the tree goes. It can't split, so
    // the capacity of 4 has no effect on the 100 equal points.
    QuadTreePtr tree(quadTreeCreate({ 0, 0, 1024, 1024 }, false, 0, 4));
    for (int i = 0; i < 100; ++i)
        quadTreeInsert(tree.get(), { 5, 5, 0, 0 }, nullptr);
    QVERIFY(!tree->root->children[0]);
    QCOMPARE(tree->root->count, 100u);
    QCOMPARE(quadTreeQuery(tree.get(), { 0, 0, 10, 10 }, nullptr, nullptr), 100u);
}

void TestQuadTree::pointOnBothCentreLinesGoesToFirstChild()
{
    QuadTreePtr tree(quadTreeCreate({ 0, 0, 1024, 1024 }, false, 16, 1));
    quadTreeInsert(tree.get(), { 100, 100, 0, 0 }, nullptr);
    // The second point exceeds the capacity of one and forces the split; it lies exactly where the
    // centre lines of the root cross.
    quadTreeInsert(tree.get(), { 512, 512, 0, 0 }, nullptr);
    QVERIFY(tree->root->children[0]);
    // The query starts at the first child instead of the root, so a point put in a sibling would
    // not be counted. The child's box ends at 512 and still touches the query.
    QCOMPARE(quadTreeNodeQuery(tree.get(), tree->root->children[0], { 512, 512, 0, 0 }, nullptr, nullptr), 1u);
}

void TestQuadTree::extentBoxStartingOnCentreGoesEast()
{
    // Bare nodes are enough here: the children have no boxes set, so the choice must come from the
    // centre of the parent's box alone.
    QuadTreeNode node;
    node.box = { 0, 0, 1024, 1024 };
    QuadTreeNode children[4];
    for (int i = 0; i < 4; ++i)
        node.children[i] = &children[i];
    // The opposite of point mode: a point at x = 512 goes to the western child, but a box starting
    // there goes to the eastern one, since it reaches further east.
    QCOMPARE(quadTreeNodeChildContainingBox(&node, { 512, 10, 5, 5 }), &children[1]);
    // 500 + 12 = 512 touches the centre line, so the box fits no single child, and null tells the
    // caller so. Ending at 505, as in the next case, it fits the south-west child.
    QCOMPARE(quadTreeNodeChildContainingBox(&node, { 500, 10, 12, 5 }), nullptr); // ends on the line
    QCOMPARE(quadTreeNodeChildContainingBox(&node, { 500, 600, 5, 5 }), &children[2]);
}

void TestQuadTree::zeroSizedQueryFindsPointsOnIt()
{
    QuadTreePtr tree(quadTreeCreate({ 0, 0, 1024, 1024 }, false, 16, 2));
    // Ten points in a row at y = 300 with a capacity of 2, so the zero-sized query must also find
    // its way through split nodes.
    for (int i = 0; i < 10; ++i)
        quadTreeInsert(tree.get(), { double(i), 300, 0, 0 }, nullptr);
    QCOMPARE(quadTreeQuery(tree.get(), { 4, 300, 0, 0 }, nullptr, nullptr), 1u);
    // A query box that only touches the points' line still finds them.
    QCOMPARE(quadTreeQuery(tree.get(), { 0, 290, 9, 10 }, nullptr, nullptr), 10u);
}

void TestQuadTree::queryWithoutCallbackOnlyCounts()
{
    QuadTreePtr tree(quadTreeCreate({ 0, 0, 1024, 1024 }, false, 16, 2));
    for (int i = 0; i < 50; ++i)
        quadTreeInsert(tree.get(), { double(i * 20), double(i * 20), 0, 0 }, nullptr);
    QCOMPARE(quadTreeQuery(tree.get(), { 0, 0, 1024, 1024 }, nullptr, nullptr), 50u);
    // A null tree is allowed and answers 0.
    QCOMPARE(quadTreeQuery(nullptr, { 0, 0, 1024, 1024 }, nullptr, nullptr), 0u);
}

void TestQuadTree::managerRegionAcrossMeridianAnswersBothSides()
{
    TARNQuadTreeManager manager(testContext());
    auto batch = std::make_shared<TARNMarkerBatch>();
    auto west = planeAt(1, 10, -179.5); // just west of the antimeridian, on the world's west edge
    auto east = planeAt(2, 10, 179.5); // just east of it, on the world's east edge
    auto middle = planeAt(3, 10, 0);
    batch->add = { west, east, middle };
    manager.updateObjects(batch);
    manager.collectionQueue().sync([] {});

    // From longitude 179 eastwards across the meridian to -179.
    const sv::MapPoint a = sv::mapPointForCoordinate({ 11, 179 });
    const sv::MapPoint b = sv::mapPointForCoordinate({ 9, -179 });
    // x grows eastwards and -179 lies near the west edge, so the right end is moved on by a whole
    // world width. The rectangle is two degrees wide and runs past the world's edge. The height is
    // positive because y grows southwards and latitude 9 lies below 11.
    const sv::MapRect rect = sv::mapRectMake(a.x, a.y, (b.x + sv::kMapWorldWidth) - a.x, b.y - a.y);
    QVERIFY(sv::mapRectSpans180thMeridian(rect));
    const auto found = manager.fetchObjectsWithLatLngBounds(rect);
    QCOMPARE(found.size(), size_t(2));
    // The order is part of the check: first the hits up to the world's east edge, then those of
    // the part that continues at the west edge. The aircraft at longitude 0 must not appear.
    QCOMPARE(found[0], TARNAnnotationPtr(east));
    QCOMPARE(found[1], TARNAnnotationPtr(west));
}

// The collection and its aircraft take playback from the context they are handed: in playback
// an aircraft is held by the box from where it was to where it is going, and found where the
// playback clock has eased it to; out of playback at its own point only.
void TestQuadTree::managerInPlaybackIndexesTheWayToTheTarget()
{
    // A context of its own, as the shared one must stay out of playback.
    TARNLiveTrafficContext context;
    TARNQuadTreeManager manager(context);
    context.setPlaybackActive(true);
    context.setPlaybackStartTS(1000);
    // 30 of the 60 units between start and target have passed, so an aircraft going from longitude
    // 0 to 20 is expected at about 10.
    context.setPlaybackCurrentTS(1030);
    context.setPlaybackTargetTS(1060);
    const TARNPlane::PlaybackRepresentation playback;
    auto plane = std::make_shared<TARNPlane>(playback, context, QStringLiteral("0000AA"), "0", rowAt(10, 0));
    const TARNPlaneRow next = rowAt(10, 20);
    // Gives the aircraft its next position before the batch is applied, so that the way to it is
    // known when the index is built.
    plane->updateWithFuturePlaybackData(&next, context);
    auto batch = std::make_shared<TARNMarkerBatch>();
    batch->add = { plane };
    manager.updateObjects(batch);
    manager.collectionQueue().sync([] {});

    // Half way along, away from both ends, where the aircraft is half way through the interval.
    const sv::MapRect between = sv::mapRectForCoordinateRegion({ { 10, 10 }, { 2, 2 } });
    QCOMPARE(manager.fetchObjectsWithLatLngBounds(between).size(), size_t(1));

    context.setPlaybackActive(false);
    // A null batch brings no markers but has the index rebuilt. That is needed here because the
    // item was stored with its playback box.
    manager.updateObjects(nullptr);
    manager.collectionQueue().sync([] {});
    QVERIFY(manager.fetchObjectsWithLatLngBounds(between).empty());
    QCOMPARE(manager.fetchObjectsWithLatLngBounds(sv::mapRectForCoordinateRegion({ { 10, 0 }, { 1, 1 } })).size(),
        size_t(1));
}

void TestQuadTree::batchOfAnEndedTrafficEpochIsDropped_data()
{
    QTest::addColumn<bool>("replayingBefore");
    QTest::addColumn<bool>("replayingAfter"); // the traffic shown when the batch lands
    QTest::addColumn<bool>("airports"); // markers of every epoch
    QTest::addColumn<bool>("applied");
    QTest::newRow("live aircraft after a replay started") << false << true << false << false;
    QTest::newRow("replayed aircraft after the replay stopped") << true << false << false << false;
    // Turning playback on again while it is on has to begin a new epoch, whereas the next row
    // shows that staying live must not.
    QTest::newRow("replayed aircraft after another moment was chosen") << true << true << false << false;
    QTest::newRow("live aircraft, still live") << false << false << false << true;
    QTest::newRow("airports after a replay started") << false << true << true << true;
}

// Traffic built for what the map showed before a switch, applied after it, would stand on the
// map emptied for the new traffic until that traffic's first batch.
void TestQuadTree::batchOfAnEndedTrafficEpochIsDropped()
{
    QFETCH(bool, replayingBefore);
    QFETCH(bool, replayingAfter);
    QFETCH(bool, airports);
    QFETCH(bool, applied);
    TARNLiveTrafficContext context;
    TARNQuadTreeManager manager(context);
    // Must come before the batch is stamped, as switching playback can end the epoch the stamp
    // refers to.
    context.setPlaybackActive(replayingBefore);
    auto batch = std::make_shared<TARNMarkerBatch>();
    if (airports) {
        batch->add = { std::make_shared<TARNAirport>(
            QVariantList { QStringLiteral("Heathrow"), QStringLiteral("London"), QStringLiteral("United Kingdom"),
                QStringLiteral("LHR"), QStringLiteral("EGLL"), 51.47, -0.46, true, 0, true }) };
    } else {
        batch->add = { std::make_shared<TARNPlane>(context, QStringLiteral("0000AA"), "0", rowAt(51.5, -0.4)) };
        // Ties the aircraft to the traffic shown now. The airport batch keeps its default epoch,
        // which is how it gets through a switch.
        batch->epoch = context.trafficEpoch();
    }
    context.setPlaybackActive(replayingAfter);
    bool handled = false;
    // The completion runs only for a batch that was applied, so it must stay silent for a dropped
    // one.
    manager.updateObjects(batch, [&handled] { handled = true; });
    manager.collectionQueue().sync([] {});
    QCOMPARE(manager.fetchAllObjects().isEmpty(), !applied);
    QCOMPARE(handled, applied);
}

void TestQuadTree::batchQueuedBehindAnotherKeepsItsNewClass()
{
    TARNQuadTreeManager manager(testContext());
    // Hold the collection queue so that both batches wait behind each other.
    std::atomic<bool> release { false };
    // The job spins until the flag is set, so both batches are handed in before either is applied.
    // The flag is atomic because two threads use it.
    manager.collectionQueue().async([&release] {
        while (!release.load())
            std::this_thread::yield();
    });
    auto first = std::make_shared<TARNMarkerBatch>();
    // Neither class is in the collection when its batch is handed in. The second batch must
    // therefore add its class to what the first one leaves, not to the empty state both were
    // queued from.
    first->add = { std::make_shared<TARNFAAPlane>(testContext(), QStringLiteral("FAA001"), "12", rowAt(40, -74)) };
    auto second = std::make_shared<TARNMarkerBatch>();
    second->add = { planeAt(9, 51, 0) };
    manager.updateObjects(first);
    manager.updateObjects(second);
    // Has to come before the sync below, which would otherwise wait forever behind the spinning
    // job.
    release.store(true);
    manager.collectionQueue().sync([] {});
    const TARNMarkerCollection all = manager.fetchAllObjects();
    QCOMPARE(all.value(QStringLiteral("TARNFAAPlane")).size(), 1);
    QCOMPARE(all.value(QStringLiteral("TARNPlane")).size(), 1);
    QCOMPARE(manager.totalPlanes(), 2u);
}

void TestQuadTree::rebuildIndexesEveryClassAndBothHoldersOfAnAddress()
{
    // One address held by an FAA and a plain aircraft: the hex look-up knows only the FAA one,
    // yet a rebuild indexes both, with the airport and the other aircraft.
    TARNQuadTreeManager manager(testContext());
    auto batch = std::make_shared<TARNMarkerBatch>();
    auto airport = std::make_shared<TARNAirport>(QVariantList { QStringLiteral("Heathrow"), QStringLiteral("London"),
        QStringLiteral("United Kingdom"), QStringLiteral("LHR"), QStringLiteral("EGLL"), 51.47, -0.46, true, 0, true });
    auto faa = std::make_shared<TARNFAAPlane>(testContext(), QStringLiteral("ABC123"), "12", rowAt(51.45, -0.42));
    auto plain = std::make_shared<TARNPlane>(testContext(), QStringLiteral("ABC123"), "0", rowAt(51.49, -0.44));
    batch->add = { airport, faa, plain, planeAt(10, 51.5, -0.4), planeAt(11, 51.4, -0.5) };
    // They stand between 30 and 34 degrees south at longitude 140, far from the London region
    // queried below, so they add bulk without adding hits.
    for (int i = 0; i < 400; ++i) // enough for the index to be built in one pass
        batch->add.push_back(planeAt(100 + i, -30 - i * 0.01, 140));
    manager.updateObjects(batch);
    manager.updateObjects(nullptr); // and a rebuild only
    manager.collectionQueue().sync([] {});
    // 400 in the south, two plain ones near London and the two that share an address; the airport
    // is not counted.
    QCOMPARE(manager.totalPlanes(), 404u);
    const sv::MapRect london = sv::mapRectForCoordinateRegion({ { 51.5, -0.5 }, { 1, 1 } });
    const auto found = manager.fetchObjectsWithLatLngBounds(london);
    const std::set<TARNAnnotationPtr> markers(found.begin(), found.end());
    QCOMPARE(found.size(), size_t(5));
    // The set drops duplicates, so five in both shows that no marker came back twice.
    QCOMPARE(markers.size(), size_t(5));
    QCOMPARE(found[0], TARNAnnotationPtr(airport));
    QVERIFY(markers.count(faa) && markers.count(plain));
}

void TestQuadTree::rebuildFollowsAirportsSwappedSinceTheLastOne()
{
    // A rebuild keeps the airports' entries from the one before; an airport swapped for another
    // in between (as many as before) must not leave the old one indexed.
    TARNQuadTreeManager manager(testContext());
    // The last four letters serve as the identifier, and their first three fill the short code,
    // which plays no part in this test.
    const auto airportAt = [](const QString& ident, double latitude, double longitude) {
        return std::make_shared<TARNAirport>(QVariantList { ident, QStringLiteral("City"), QStringLiteral("Country"),
            ident.left(3), ident, latitude, longitude, true, 0, true });
    };
    auto heathrow = airportAt(QStringLiteral("EGLL"), 51.47, -0.46);
    auto gaulle = airportAt(QStringLiteral("LFPG"), 49.01, 2.55);
    auto batch = std::make_shared<TARNMarkerBatch>();
    batch->add = { heathrow };
    for (int i = 0; i < 400; ++i) // enough for the index to be built in one pass
        batch->add.push_back(planeAt(100 + i, -30 - i * 0.01, 140));
    manager.updateObjects(batch);
    // This rebuild gives the next one something to reuse; without it the swap would have no older
    // entries to be checked against.
    manager.updateObjects(nullptr);
    auto swap = std::make_shared<TARNMarkerBatch>();
    // One out and one in leaves the number of airports at one, so a rebuild that compared only the
    // number would see no change.
    swap->remove = { heathrow };
    swap->add = { gaulle };
    manager.updateObjects(swap);
    manager.updateObjects(nullptr);
    manager.collectionQueue().sync([] {});

    const auto around = [&](double latitude, double longitude) {
        return manager.fetchObjectsWithLatLngBounds(
            sv::mapRectForCoordinateRegion({ { latitude, longitude }, { 1, 1 } }));
    };
    QVERIFY(around(51.47, -0.46).empty());
    const auto paris = around(49.01, 2.55);
    QCOMPARE(paris.size(), size_t(1));
    QCOMPARE(paris[0], TARNAnnotationPtr(gaulle));
    QCOMPARE(manager.totalPlanes(), 400u);
}

void TestQuadTree::filterRejectingAircraftLeavesAirportsIndexed()
{
    TARNQuadTreeManager manager(testContext());
    auto batch = std::make_shared<TARNMarkerBatch>();
    auto airport = std::make_shared<TARNAirport>(QVariantList { QStringLiteral("Heathrow"), QStringLiteral("London"),
        QStringLiteral("United Kingdom"), QStringLiteral("LHR"), QStringLiteral("EGLL"), 51.47, -0.46, true, 0, true });
    batch->add = { airport, planeAt(10, 51.5, -0.4), planeAt(11, 51.4, -0.5) };
    manager.updateObjects(batch);
    manager.collectionQueue().sync([] {});
    QCOMPARE(manager.totalPlanes(), 2u);

    manager.setFilterPredicate(
        std::make_shared<const TARNFilterPredicate>([](const TARNAnnotation&) { return false; }));
    manager.updateObjects(nullptr); // a rebuild only
    manager.collectionQueue().sync([] {});
    QCOMPARE(manager.totalPlanes(), 0u);
    const sv::MapRect london = sv::mapRectForCoordinateRegion({ { 51.5, -0.5 }, { 1, 1 } });
    const auto found = manager.fetchObjectsWithLatLngBounds(london);
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(found[0], TARNAnnotationPtr(airport));
    QCOMPARE(manager.fetchAllFilteredObjects().value(QStringLiteral("TARNPlane")).size(), 0);
    // The filter hides the aircraft without dropping them, so the full collection still holds
    // both.
    QCOMPARE(manager.fetchAllObjects().value(QStringLiteral("TARNPlane")).size(), 2);

    // Removing only drops the very object listed.
    manager.setFilterPredicate(nullptr);
    auto replacement = std::make_shared<TARNAirport>(
        QVariantList { QStringLiteral("Heathrow"), QStringLiteral("London"), QStringLiteral("United Kingdom"),
            QStringLiteral("LHR"), QStringLiteral("EGLL"), 51.47, -0.46, true, 0, true });
    auto swap = std::make_shared<TARNMarkerBatch>();
    // Both airports carry the identifier EGLL and are in one batch. A removal that went by
    // identifier would take the new one away too.
    swap->add = { replacement };
    swap->remove = { airport };
    manager.updateObjects(swap);
    manager.collectionQueue().sync([] {});
    QCOMPARE(manager.fetchAnnotationWithIdentifier(QStringLiteral("EGLL")), TARNAnnotationPtr(replacement));

    manager.removeAllObjects();
    // Read without waiting on the queue: the collection must look empty as soon as the clearing
    // call returns.
    QVERIFY(manager.fetchAllObjects().isEmpty());
    QCOMPARE(manager.totalPlanes(), 0u);
    QVERIFY(manager.fetchObjectsWithLatLngBounds(london).empty());
    // Before anything is added again, a batch that brings nothing still completes: a live
    // reply without aircraft must still be announced.
    std::atomic<int> completions { 0 };
    manager.updateObjects(std::make_shared<TARNMarkerBatch>(), [&completions] { ++completions; });
    manager.collectionQueue().sync([] {});
    QCOMPARE(completions.load(), 1);
    QVERIFY(manager.fetchAllObjects().isEmpty());
    QVERIFY(manager.fetchObjectsWithLatLngBounds(london).empty());
}

void TestQuadTree::filterPassingSomeAircraftKeepsExactlyThose()
{
    TARNQuadTreeManager manager(testContext());
    auto batch = std::make_shared<TARNMarkerBatch>();
    // Latitudes 51.5, 48.8 and 40.4: the limit of 45 used below keeps the first two and drops the
    // third.
    batch->add = { planeAt(1, 51.5, -0.4), planeAt(2, 48.8, 2.3), planeAt(3, 40.4, -3.7) };
    manager.updateObjects(batch);
    // North of 45 degrees only.
    manager.setFilterPredicate(std::make_shared<const TARNFilterPredicate>(
        [](const TARNAnnotation& marker) { return marker.position().latitude > 45; }));
    manager.updateObjects(nullptr);
    manager.collectionQueue().sync([] {});
    QCOMPARE(manager.totalPlanes(), 2u);
    QStringList kept = manager.fetchAllFilteredObjects().value(QStringLiteral("TARNPlane")).keys();
    // The order of the keys is not part of the promise, so they are sorted before the comparison.
    kept.sort();
    QCOMPARE(kept, (QStringList { QStringLiteral("000001"), QStringLiteral("000002") }));

    // Every aircraft passing: the filtered class is the whole class, also after a batch that
    // adds one aircraft and removes another.
    manager.setFilterPredicate(std::make_shared<const TARNFilterPredicate>([](const TARNAnnotation&) { return true; }));
    manager.updateObjects(nullptr);
    manager.collectionQueue().sync([] {});
    QCOMPARE(manager.fetchAllFilteredObjects().value(QStringLiteral("TARNPlane")).size(), 3);
    auto more = std::make_shared<TARNMarkerBatch>();
    more->add = { planeAt(4, 52.4, 4.9) };
    // Removal goes by the object itself, and the test kept no pointer to it, so the stored one is
    // fetched by its identifier.
    more->remove = { manager.fetchAnnotationWithIdentifier(QStringLiteral("000003")) };
    manager.updateObjects(more);
    manager.collectionQueue().sync([] {});
    kept = manager.fetchAllFilteredObjects().value(QStringLiteral("TARNPlane")).keys();
    kept.sort();
    QCOMPARE(kept, (QStringList { QStringLiteral("000001"), QStringLiteral("000002"), QStringLiteral("000004") }));
    // Three held, one added and one removed leaves three in the full class too, so nothing stays
    // behind in either view.
    QCOMPARE(manager.fetchAllObjects().value(QStringLiteral("TARNPlane")).size(), 3);
    QCOMPARE(manager.totalPlanes(), 3u);
}

// Supplies a main function without a GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestQuadTree)
#include "tst_quadtree.moc"
