/*
 * Checks tile loading through TileFetcher and the retry bookkeeping in TileFailureRecord. The
 * fetcher tests ask for tiles with a rising number that marks how recently each was wanted, then
 * watch the tileLoaded signal. Some use a loader whose answers the test releases by hand, so which
 * loads are running is known at each check. The record tests pass in their own times and marks, so
 * no test waits on a real clock for a retry.
 */
#include <QSignalSpy>
#include <QTest>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Map/TileFailureRecord.h>
#include <Platform/Map/TileFetcher.h>
#include <Platform/Map/TileOverlay.h>

#include <QBuffer>
#include <QThreadPool>

using namespace sv;

namespace {

// A loader that keeps every request until the test answers it.
struct HeldLoader {
    QHash<TileID, TileOverlay::DataCallback> held;
    // Keeps tiles in the order they were requested and is not shortened by an answer, so its size
    // counts the loads started so far.
    QList<TileID> asked;

    std::shared_ptr<TileOverlay> overlay()
    {
        // The lambda captures this, so the HeldLoader must stay in place and outlive its use by
        // the fetcher. The tests declare it first, which destroys it last.
        return TileOverlay::withDataLoader([this](const TileID& tile, TileOverlay::DataCallback done) {
            asked.append(tile);
            held.insert(tile, std::move(done));
        });
    }
};

QByteArray pngOf(const QColor& color)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

class tst_TileFetcher : public QObject {
    Q_OBJECT

private slots:
    void loadsAFewAtATimeMostRecentFirst();
    void tilesThatLeftTheScreenAreCancelled();
    void picturesArriveDecodedAndPremultiplied();
    void imageLoaderRunsOnAWorker();
    void aFailedTileWaitsTwiceAsLongAfterEachFailureUpToAMinute();
    void theFailureRecordKeepsToTheTilesShownMostRecently();
};

void tst_TileFetcher::loadsAFewAtATimeMostRecentFirst()
{
    HeldLoader loader;
    TileFetcher fetcher(loader.overlay());
    for (int x = 0; x < 10; ++x)
        fetcher.want({ 4, x, 3 }, 1);
    QCOMPARE(loader.asked.size(), TileFetcher::kMaximumConcurrentLoads);
    QCOMPARE(fetcher.runningCount(), TileFetcher::kMaximumConcurrentLoads);
    // Running loads count as pending too: ten tiles are wanted and none has been answered.
    QCOMPARE(fetcher.pendingCount(), 10);
    // Tile 9 is wanted again later: it goes first when a slot frees up.
    fetcher.want({ 4, 9, 3 }, 2);
    QSignalSpy loaded(&fetcher, &TileFetcher::tileLoaded);
    // Empty data cannot be decoded, so the tile is reported with a null image. The signal and the
    // start of the next load both happen inside this call, which is why the checks below need no
    // event loop.
    loader.held.take({ 4, 0, 3 })(QByteArray());
    QCOMPARE(loaded.count(), 1);
    QVERIFY(loaded.first().at(1).value<QImage>().isNull());
    QCOMPARE(loader.asked.size(), TileFetcher::kMaximumConcurrentLoads + 1);
    QCOMPARE(loader.asked.last(), TileID({ 4, 9, 3 }));
}

void tst_TileFetcher::tilesThatLeftTheScreenAreCancelled()
{
    HeldLoader loader;
    TileFetcher fetcher(loader.overlay());
    QSignalSpy loaded(&fetcher, &TileFetcher::tileLoaded);
    fetcher.want({ 5, 1, 1 }, 1);
    fetcher.want({ 5, 2, 1 }, 1);
    // Wanting the same tile again only raises its mark from 1 to 2, which keeps it through the
    // cancel below, while tile 1 stays at 1 and goes.
    fetcher.want({ 5, 2, 1 }, 2);
    fetcher.cancelUnwantedSince(2);
    QCOMPARE(fetcher.pendingCount(), 1);
    QCOMPARE(fetcher.runningCount(), 1);
    // The cancelled tile's late answer is dropped.
    loader.held.take({ 5, 1, 1 })(pngOf(Qt::red));
    // Whatever the answer set going has ended: no decoding is left, and what decoding handed to
    // the main thread has been delivered.
    QVERIFY(TileFetcher::workers().waitForDone(10000));
    // Must follow the wait: results posted by a worker after this call would stay undelivered and
    // the count would prove nothing.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(loaded.count(), 0);
}

void tst_TileFetcher::picturesArriveDecodedAndPremultiplied()
{
    HeldLoader loader;
    TileFetcher fetcher(loader.overlay());
    QSignalSpy loaded(&fetcher, &TileFetcher::tileLoaded);
    fetcher.want({ 3, 2, 2 }, 1);
    loader.held.take({ 3, 2, 2 })(pngOf(QColor(10, 200, 30)));
    QTRY_COMPARE(loaded.count(), 1);
    const QImage image = loaded.first().at(1).value<QImage>();
    QCOMPARE(loaded.first().at(0).value<TileID>(), TileID({ 3, 2, 2 }));
    QCOMPARE(image.format(), QImage::Format_RGBA8888_Premultiplied);
    QCOMPARE(image.pixelColor(5, 5), QColor(10, 200, 30));
    QCOMPARE(fetcher.pendingCount(), 0);
}

void tst_TileFetcher::imageLoaderRunsOnAWorker()
{
    QThread* const mainThread = QThread::currentThread();
    // Atomic because a worker writes it while the main thread reads it.
    std::atomic<QThread*> ranOn { nullptr };
    auto overlay = TileOverlay::withImageLoader([&ranOn](const TileID&) {
        ranOn = QThread::currentThread();
        QImage image(256, 256, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 255, 128));
        return image;
    });
    TileFetcher fetcher(overlay);
    QSignalSpy loaded(&fetcher, &TileFetcher::tileLoaded);
    fetcher.want({ 1, 0, 0 }, 1);
    QTRY_COMPARE(loaded.count(), 1);
    QVERIFY(ranOn.load() && ranOn.load() != mainThread);
    const QImage image = loaded.first().at(1).value<QImage>();
    QCOMPARE(image.format(), QImage::Format_RGBA8888_Premultiplied);
    // Premultiplied: half-transparent blue is stored as half blue.
    const uchar* pixel = image.constBits();
    // This format stores bytes as R, G, B, A on every platform, so index 2 is blue and 3 is alpha.
    // Blue becomes 255 * 128 / 255 = 128, where unmultiplied data would hold 255; the tolerance of
    // 1 allows for rounding.
    QVERIFY(std::abs(pixel[2] - 128) <= 1 && std::abs(pixel[3] - 128) <= 1);
}

void tst_TileFetcher::aFailedTileWaitsTwiceAsLongAfterEachFailureUpToAMinute()
{
    TileFailureRecord record;
    const TileID tile { 6, 10, 20 };
    QVERIFY(!record.retryAt(tile));
    double now = 100;
    QList<double> waits;
    for (int failure = 0; failure < 7; ++failure) {
        const double retryAt = record.failed(tile, now, 1);
        QCOMPARE(record.retryAt(tile), retryAt);
        waits.append(retryAt - now);
        // Each failure comes half a second after the retry was due: failing at 100 gives 102, then
        // failing at 102.5 gives 106.5, a wait of 4. The sixth wait would be 64 and is capped at
        // 60.
        now = retryAt + 0.5;
    }
    QCOMPARE(waits, QList<double>({ 2, 4, 8, 16, 32, 60, 60 }));
    // A tile that loads starts again from the shortest wait.
    record.forget(tile);
    QVERIFY(!record.retryAt(tile));
    QCOMPARE(record.failed(tile, now, 1) - now, 2.0);
}

void tst_TileFetcher::theFailureRecordKeepsToTheTilesShownMostRecently()
{
    TileFailureRecord record;
    // A failing server and a map moved about for long: more failed tiles than the record keeps.
    const int tiles = TileFailureRecord::kCapacity + 40;
    // The time is 5 for every tile, so only the last argument tells them apart. The 40 lowest
    // marks, tiles 0 to 39, are dropped, making 40 the oldest one kept.
    for (int i = 0; i < tiles; ++i)
        record.failed({ 10, i, 7 }, 5, quint64(i));
    QCOMPARE(record.size(), TileFailureRecord::kCapacity);
    QVERIFY(!record.retryAt({ 10, 0, 7 }));
    QVERIFY(!record.retryAt({ 10, 39, 7 }));
    QVERIFY(record.retryAt({ 10, 40, 7 }));
    QVERIFY(record.retryAt({ 10, tiles - 1, 7 }));
    // Only the tiles a frame still shows are kept.
    record.shown({ 10, 100, 7 }, 1000);
    record.shown({ 10, 101, 7 }, 1000);
    // Marks equal to 1000 survive. The other tiles carry marks up to kCapacity + 39, so this check
    // relies on that staying below 1000.
    record.forgetUnshownSince(1000);
    QCOMPARE(record.size(), 2);
    QVERIFY(record.retryAt({ 10, 100, 7 }));
}

QTEST_GUILESS_MAIN(tst_TileFetcher)
#include "tst_tilefetcher.moc"
