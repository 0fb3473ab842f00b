#include <QSignalSpy>
#include <QTest>

#include <Platform/Map/BaseMapConfiguration.h>
#include <Platform/Map/OfflineBaseMap.h>
#include <Platform/Map/TileOverlay.h>

using namespace sv;

class tst_TileOverlay : public QObject {
    Q_OBJECT

private slots:
    void urlTemplatesFillInTheTile_data();
    void urlTemplatesFillInTheTile();
    void zoomRangeAndBoundsDecideWhichTilesExist();
    void configuredTemplateReplacesOfflineMapForItsTypeOnly();
    void offlineTilesAreDrawnWithoutNetwork();
};

void tst_TileOverlay::urlTemplatesFillInTheTile_data()
{
    QTest::addColumn<QString>("urlTemplate");
    QTest::addColumn<QString>("url");
    QTest::newRow("braces") << "https://tiles.example/{z}/{x}/{y}.png"
                            << "https://tiles.example/7/65/42.png";
    QTest::newRow("braces out of order") << "https://t.example/{x}-{y}@{z}"
                                         << "https://t.example/65-42@7";
    QTest::newRow("printf zoom x y") << "https://charts.example/vfr/%lu/%lu/%lu.png"
                                     << "https://charts.example/vfr/7/65/42.png";
    QTest::newRow("printf plain d") << "http://127.0.0.1:8080/t/%d/%d/%d"
                                    << "http://127.0.0.1:8080/t/7/65/42";
}

void tst_TileOverlay::urlTemplatesFillInTheTile()
{
    QFETCH(QString, urlTemplate);
    QFETCH(QString, url);
    const TileID tile { 7, 65, 42 };
    QCOMPARE(formatTileUrl(urlTemplate, tile), url);
    QCOMPARE(TileOverlay::withUrlTemplate(urlTemplate)->urlForTile(tile), QUrl(url));
}

void tst_TileOverlay::zoomRangeAndBoundsDecideWhichTilesExist()
{
    auto overlay = TileOverlay::withUrlTemplate(QStringLiteral("http://x/{z}/{x}/{y}"));
    overlay->setZoomRange(5, 11);
    // Around the British Isles.
    overlay->setBounds(mapRectForCoordinateRegion({ { 54, -4 }, { 12, 16 } }));
    const MapPoint london = mapPointForCoordinate({ 51.5, -0.12 });
    auto tileAt = [](const MapPoint& p, int z) {
        const double span = kMapWorldWidth / (1 << z);
        return TileID { z, int(p.x / span), int(p.y / span) };
    };
    QVERIFY(overlay->coversTile(tileAt(london, 8)));
    QVERIFY(!overlay->coversTile(tileAt(london, 4)));
    QVERIFY(!overlay->coversTile(tileAt(london, 12)));
    QVERIFY(!overlay->coversTile(tileAt(mapPointForCoordinate({ -33.9, 151.2 }), 8)));
    QSignalSpy changed(overlay.get(), &TileOverlay::changed);
    overlay->setOpacity(0.4);
    overlay->setZIndex(-2);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(overlay->opacity(), 0.4);
}

void tst_TileOverlay::configuredTemplateReplacesOfflineMapForItsTypeOnly()
{
    QTemporaryDir folder;
    const QString configFile = folder.filePath(QStringLiteral("services.json"));
    QFile file(configFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"service": "http://127.0.0.1:8470/", "map-tiles-standard": "https://a/{z}/{x}/{y}",
                   "map-tiles-hybrid": "https://h/{z}/{x}/{y}"})");
    file.close();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("SKYVANE_MAP_TILES_HYBRID"), QString());
    environment.insert(QStringLiteral("SKYVANE_MAP_TILES_STANDARD"), QStringLiteral("https://e/{z}/{x}/{y}"));

    BaseMapConfiguration configuration;
    configuration.configure(
        { QStringLiteral("skyvane"), QStringLiteral("--map-tiles-satellite"), QStringLiteral("https://s/%d/%d/%d.jpg"),
            QStringLiteral("--map-tiles-standard=https://b/{z}/{x}/{y}") },
        environment, configFile);
    // The command line beats the environment, which beats the file.
    QCOMPARE(configuration.tileUrlTemplate(MapType::Standard), QStringLiteral("https://b/{z}/{x}/{y}"));
    QCOMPARE(configuration.tileUrlTemplate(MapType::Hybrid), QStringLiteral("https://h/{z}/{x}/{y}"));
    configuration.setTileUrlTemplate(MapType::Hybrid, {});
    QCOMPARE(configuration.baseOverlay(MapType::Standard)->source(), TileOverlay::Source::UrlTemplate);
    QCOMPARE(configuration.baseOverlay(MapType::Satellite)->urlForTile({ 1, 0, 1 }), QUrl("https://s/1/0/1.jpg"));
    QCOMPARE(configuration.baseOverlay(MapType::Terrain)->source(), TileOverlay::Source::ImageLoader);
    QCOMPARE(configuration.baseOverlay(MapType::Hybrid)->source(), TileOverlay::Source::ImageLoader);
    QVERIFY(configuration.baseOverlay(MapType::Terrain)->isOpaque());
    // Clearing a template brings the offline map back.
    configuration.setTileUrlTemplate(MapType::Standard, {});
    QCOMPARE(configuration.baseOverlay(MapType::Standard)->source(), TileOverlay::Source::ImageLoader);
}

void tst_TileOverlay::offlineTilesAreDrawnWithoutNetwork()
{
    const OfflineBaseMap& map = OfflineBaseMap::shared();
    QVERIFY(map.hasVectors());
    // Tile 2/1/1 holds the North Atlantic and Europe's west.
    const QImage tile = map.renderTile({ 2, 1, 1 }, MapType::Standard);
    QCOMPARE(tile.size(), QSize(256, 256));
    QCOMPARE(tile.format(), QImage::Format_RGBA8888_Premultiplied);
    const QColor water = OfflineBaseMap::waterColor(MapType::Standard);
    const double span = kMapWorldWidth / 4;
    auto pixelAt = [&](const Coordinate2D& c) {
        const MapPoint p = mapPointForCoordinate(c);
        return tile.pixelColor(int((p.x - span) / span * 256), int((p.y - span) / span * 256));
    };
    QCOMPARE(pixelAt({ 30, -40 }), water);
    QVERIFY(pixelAt({ 48, 2 }) != water);
}

QTEST_GUILESS_MAIN(tst_TileOverlay)
#include "tst_tileoverlay.moc"
