#include <MapRenderer/TARNAtlasManager.h>

#include <DataManagers/MetadataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/NotificationCenter.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

QSet<QString> markerNamesInMarkersFile()
{
    QFile file(sv::ApplicationPaths::bundleFile(QStringLiteral("markers.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QSet<QString> names;
    for (const char* key : { "shortMarkerMatches", "longMarkerMatches" }) {
        for (const QJsonValue& pair : root.value(QLatin1String(key)).toArray())
            names.insert(pair.toArray().at(1).toString());
    }
    return names;
}

void writeDownloadedMarkers(const QByteArray& json)
{
    QFile file(QDir(sv::ApplicationPaths::applicationSupport()).filePath(QStringLiteral("markers.json")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

QImage solid(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

} // namespace

class AtlasManagerTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        sv::ApplicationPaths::setRootForTesting(m_root->path());
    }

    void markerAtlasHasEveryMarkerName_data()
    {
        QTest::addColumn<bool>("tablet");
        QTest::addColumn<QString>("atlasName");
        QTest::addColumn<double>("largestSide");
        QTest::newRow("phone") << false << QStringLiteral("atlas_25") << 25.0;
        QTest::newRow("tablet") << true << QStringLiteral("atlas_35") << 35.0;
    }

    void markerAtlasHasEveryMarkerName()
    {
        QFETCH(bool, tablet);
        QFETCH(QString, atlasName);
        QFETCH(double, largestSide);
        TARNAtlasManager manager;
        manager.setUsesTabletAtlas(tablet);
        manager.loadAtlases(2.0);
        QCOMPARE(manager.annotationAtlasName(), atlasName);
        QVERIFY(!manager.annotationAtlasImage().isNull());

        QSet<QString> names = markerNamesInMarkersFile();
        QVERIFY(!names.isEmpty());
        for (const QString& name : QSet<QString>(names))
            names.insert(name + QStringLiteral("_B"));
        names += { QStringLiteral("B737"), QStringLiteral("B737_B"), QStringLiteral("UNCLASSIFIED"),
            QStringLiteral("SANTA"), QStringLiteral("AIRPORT_LARGE"), QStringLiteral("AIRPORT_SMALL") };
        for (const QString& name : std::as_const(names)) {
            const auto entry = manager.annotationAtlasEntry(name);
            QVERIFY2(entry.has_value(), qPrintable(name));
            QVERIFY(entry->size.width() > 0 && entry->size.width() <= largestSide);
            QVERIFY(entry->glCoords.left() >= 0 && entry->glCoords.right() <= 1);
            QVERIFY(entry->glCoords.top() >= 0 && entry->glCoords.bottom() <= 1);
        }
    }

    void markerTablesComeFromTheMarkersFile()
    {
        TARNAtlasManager manager;
        QCOMPARE(manager.markerTypeForShortCode(QStringLiteral("B73")), QStringLiteral("B737"));
        QVERIFY(!manager.markerLookupFull().isEmpty());
    }

    void markersUpdateRebuildsTablesAndRequestsRedraw()
    {
        TARNAtlasManager manager;
        int reloads = 0;
        manager.setMarkerTablesReloadedHandler([&reloads] { ++reloads; });
        int redraws = 0;
        auto observer = sv::NotificationCenter::defaultCenter().addObserverForName(
            QString::fromLatin1(TARNQuadTreeManager::kNeedsRedrawNotification), nullptr, nullptr,
            [&redraws](const sv::Notification&) { ++redraws; });

        writeDownloadedMarkers(R"({"shortMarkerMatches":[["ZZZ","GLIDER"]],"longMarkerMatches":[]})");
        sv::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(MetadataManager::kDidUpdateMetadataNotificationName), nullptr,
            { { QStringLiteral("name"), QStringLiteral("airports") } });
        QCoreApplication::processEvents();
        QVERIFY(manager.markerTypeForShortCode(QStringLiteral("ZZZ")).isEmpty());

        sv::NotificationCenter::defaultCenter().postNotificationName(
            QString::fromLatin1(MetadataManager::kDidUpdateMetadataNotificationName), nullptr,
            { { QStringLiteral("name"), QStringLiteral("markers") } });
        QTRY_COMPARE(redraws, 1);
        QCOMPARE(reloads, 1);
        QCOMPARE(manager.markerTypeForShortCode(QStringLiteral("ZZZ")), QStringLiteral("GLIDER"));
        QVERIFY(manager.markerLookupFull().isEmpty());
    }

    void damagedDownloadFallsBackToTheBundleCopy()
    {
        writeDownloadedMarkers("[1, 2, 3]");
        TARNAtlasManager manager;
        QCOMPARE(manager.markerTypeForShortCode(QStringLiteral("B73")), QStringLiteral("B737"));
    }

    void glyphAtlasHoldsTheCharacterSetAndBackgroundPieces()
    {
        TARNAtlasManager manager;
        manager.generateGlyphAtlas(1.0);
        const TARNGlyphAtlas& atlas = manager.glyphAtlasMetadata();
        QCOMPARE(atlas.glyphCount(), 75);
        QCOMPARE(atlas.pieces.size(), 9);
        QVERIFY(atlas.glyph(u'#') == nullptr);
        QVERIFY(atlas.glyph(u'A') != nullptr);
        QCOMPARE(atlas.pieces.value(QStringLiteral("bg_tl")).size, QSizeF(2, 2));
        QCOMPARE(
            atlas.pieces.value(QStringLiteral("bg_br")).glCoords, QRectF(3.0 / 128, 3.0 / 128, 2.0 / 128, 2.0 / 128));
        QVERIFY(QFile::exists(QDir(sv::ApplicationPaths::documents()).filePath(QStringLiteral("glyphs2.png"))));
    }

    void texCoordForRect_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QSizeF>("atlas");
        QTest::addColumn<QRectF>("coords");
        QTest::newRow("origin") << QRectF(0, 0, 2, 2) << QSizeF(128, 128) << QRectF(0, 0, 2.0 / 128, 2.0 / 128);
        QTest::newRow("wide atlas") << QRectF(512, 256, 64, 32) << QSizeF(1024, 512)
                                    << QRectF(0.5, 0.5, 0.0625, 0.0625);
    }

    void texCoordForRect()
    {
        QFETCH(QRectF, rect);
        QFETCH(QSizeF, atlas);
        QFETCH(QRectF, coords);
        const TARNAtlasRect entry = TARNAtlasManager::glTexCoordForRect(rect, atlas);
        QCOMPARE(entry.glCoords, coords);
        QCOMPARE(entry.size, rect.size());
    }

    void imageAsWideAsTheAtlasStartsANewRow()
    {
        TARNAtlasManager manager;
        QHash<QString, TARNAtlasRect> entries;
        const QMap<QString, QImage> images { { QStringLiteral("a"), solid(10, 10) },
            { QStringLiteral("b"), solid(100, 10) } };
        (void)manager.drawAtlas(QSizeF(100, 100), 1.0, entries, images, {});
        QCOMPARE(entries.value(QStringLiteral("a")).glCoords.topLeft(), QPointF(0, 0));
        QCOMPARE(entries.value(QStringLiteral("b")).glCoords.topLeft(), QPointF(0, 0.1));
    }

    void imageEndingAtTheBottomIsKeptAndOneBeyondIsLeftOut()
    {
        TARNAtlasManager manager;
        QHash<QString, TARNAtlasRect> entries;
        const QMap<QString, QImage> images { { QStringLiteral("a"), solid(50, 60) },
            { QStringLiteral("b"), solid(60, 40) }, { QStringLiteral("c"), solid(60, 41) } };
        (void)manager.drawAtlas(QSizeF(100, 100), 1.0, entries, images, {});
        QVERIFY(entries.contains(QStringLiteral("a")));
        QVERIFY(entries.contains(QStringLiteral("b"))); // row at 60, ends at 100
        QVERIFY(!entries.contains(QStringLiteral("c"))); // would end at 141
    }

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

QTEST_MAIN(AtlasManagerTest)
#include "tst_atlasmanager.moc"
