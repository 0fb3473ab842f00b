#include "GLTestContext.h"

#include <Application/TARNSettingsManager.h>
#include <LiveTraffic/TARNLiveTrafficSettings.h>
#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MapRenderer/TARNAtlasManager.h>
#include <MapRenderer/TARNGLLabelRenderer.h>
#include <MapRenderer/TARNGLTextRenderer.h>
#include <MapRenderer/TARNRendererServicesProvider.h>
#include <MapRenderer/TARNTextureManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/MediaTime.h>

#include <QTemporaryDir>
#include <QTest>

namespace {

QRectF quadBounds(const GLQuad& quad)
{
    QRectF r;
    for (const GLQuadVertex* v : { &quad.bl, &quad.br, &quad.tl, &quad.tr })
        r |= QRectF(v->geometryVertex.x, v->geometryVertex.y, 0.0001, 0.0001);
    return QRectF(r.topLeft(), QSizeF(std::round(r.width()), std::round(r.height())));
}

// The label setting as the markers see it after a display-link tick.
void setLabelContent(PlaneLabelContent content)
{
    TARNSettingsManager::sharedInstance().setPlaneLabelContent(content);
    TARNLiveTrafficSettings::refreshFromSettingsManager();
}

QImage logo(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

std::shared_ptr<TARNPlane> planeOf(const QString& hex, const QString& airline, QPointF screenPoint)
{
    TARNPlaneRow row;
    row.type = "B738";
    row.fltno = "SV1";
    row.callsign = "SVA1";
    row.altitude = 30000;
    row.speed = 400;
    row.mtime = int64_t(sv::currentUnixTime());
    auto plane = std::make_shared<TARNPlane>(TARNPlaneDataManager::sharedInstance().context(), hex, "0", row);
    plane->setAirlineICAO(airline);
    plane->setSize(QSizeF(30, 30));
    plane->setScreenPoint(screenPoint);
    return plane;
}

} // namespace

class LabelRendererTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        sv::ApplicationPaths::setRootForTesting(m_root.path());
        QVERIFY(m_gl.isValid());
        TARNRendererServicesProvider::installShared();
        TARNAtlasManager::sharedInstance().generateGlyphAtlas(1.0);
        m_labels.setupGL();
    }

    void cleanupTestCase() { m_labels.teardown(); }

    void textLayout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("glyphs");
        QTest::newRow("25 characters show their first 20") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY") << 20;
        QTest::newRow("a character outside the set is skipped") << QStringLiteral("SV#12") << 4;
        QTest::newRow("one character") << QStringLiteral("A") << 1;
    }

    void textLayout()
    {
        QFETCH(QString, text);
        QFETCH(int, glyphs);
        const TARNGlyphAtlas& atlas = TARNAtlasManager::sharedInstance().glyphAtlasMetadata();
        TARNGLTextRenderer renderer(atlas);
        int count = 0;
        QRectF rect;
        const GLQuad* quads = renderer.generateCoordsForString(text, QPointF(100, 50), count, rect);
        QCOMPARE(count, glyphs + 9); // glyph cells are taller than 4 points: all nine pieces
        double advance = 0;
        for (const QChar c : text.left(20)) {
            if (const TARNGlyphEntry* g = atlas.glyph(c))
                advance += g->advance.width();
        }
        // 2 points of background either side, the text centred on the anchor, tops aligned.
        QCOMPARE(rect.width(), advance + 4);
        QVERIFY(rect.height() >= 4);
        const QRectF background = quadBounds(quads[glyphs]);
        QCOMPARE(background.top(), 50.0);
        QCOMPARE(quadBounds(quads[0]).top(), 50.0);
        QCOMPARE(quadBounds(quads[0]).left(), std::floor(100 - advance / 2));
        QCOMPARE(background.left(), std::floor(100 - (advance + 4) / 2));
    }

    void lowGlyphsGetSixBackgroundPieces()
    {
        // A glyph atlas whose cells are exactly 4 points high leaves no middle row.
        TARNGlyphAtlas atlas;
        TARNAtlasManager::recordBackgroundPieces(atlas.pieces, QSizeF(128, 128));
        atlas.glyphs['x'] = TARNGlyphEntry { TARNAtlasManager::glTexCoordForRect(QRectF(0, 12, 4, 4), QSizeF(128, 128)),
            QSizeF(4, 0), QSizeF(4, 4), QSizeF(0, 3) };
        TARNGLTextRenderer renderer(atlas);
        int count = 0;
        QRectF rect;
        renderer.generateCoordsForString(QStringLiteral("x"), QPointF(0, 0), count, rect);
        QCOMPARE(count, 1 + 6);
        atlas.glyphs['x']->size = QSizeF(4, 5);
        renderer.generateCoordsForString(QStringLiteral("x"), QPointF(0, 0), count, rect);
        QCOMPARE(count, 1 + 9);
    }

    void textLabelLiesFivePointsBelowItsMarker()
    {
        setLabelContent(PlaneLabelContent::flightNumber);
        auto plane = planeOf(QStringLiteral("aa0001"), QStringLiteral("SVA"), QPointF(100, 200));
        const unsigned indices = m_labels.generateLabelsForAnnotations({ plane }, QSizeF(320, 240), 1.0);
        const int quads = plane->numCachedLabelQuads();
        QCOMPARE(indices, unsigned(6 * quads - 2));
        QRectF label;
        for (const GLQuad& quad : m_labels.frameQuads())
            label |= quadBounds(quad);
        QCOMPARE(label.top(), std::floor(240 - (200 - (15 + 5.0))));
        QVERIFY(std::abs(label.center().x() - 100) <= 1); // floored to whole points
        // Background pieces first, so that the glyphs are drawn over them.
        QCOMPARE(m_labels.frameQuads().front().bl.color.a, 0.7f);
        QCOMPARE(m_labels.frameQuads().back().bl.color.a, 1.0f);
        QVERIFY(!plane->shouldUpdateLabelVertices());
    }

    void logoIsScaledIntoItsBox_data()
    {
        QTest::addColumn<QSize>("logoSize");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSizeF>("drawn");
        QTest::newRow("80 x 20 at scale 1") << QSize(80, 20) << 1.0 << QSizeF(60, 15);
        QTest::newRow("80 x 20 at scale 2") << QSize(80, 20) << 2.0 << QSizeF(40, 10);
        QTest::newRow("10 x 10 grows") << QSize(10, 10) << 1.0 << QSizeF(20, 20);
    }

    void logoIsScaledIntoItsBox()
    {
        QFETCH(QSize, logoSize);
        QFETCH(double, scale);
        QFETCH(QSizeF, drawn);
        setLabelContent(PlaneLabelContent::airlineLogo);
        const QString airline = QStringLiteral("L%1%2").arg(logoSize.width()).arg(int(scale));
        TARNTextureManager::sharedInstance().setImage(logo(logoSize.width(), logoSize.height()), airline);
        auto plane = planeOf(QStringLiteral("bb0001"), airline, QPointF(160, 120));
        const unsigned indices = m_labels.generateLabelsForAnnotations({ plane }, QSizeF(320, 240), scale);
        QCOMPARE(indices, unsigned(6 * 10 - 2));
        QCOMPARE(quadBounds(m_labels.frameQuads().back()).size(), drawn);
        setLabelContent(PlaneLabelContent::flightNumber);
    }

    void aircraftOfOneAirlineShareOneAtlasEntry()
    {
        setLabelContent(PlaneLabelContent::airlineLogo);
        TARNTextureManager::sharedInstance().setImage(logo(40, 20), QStringLiteral("SHR"));
        TARNTextureManager::sharedInstance().setImage(logo(40, 20), QStringLiteral("OTH"));
        auto first = planeOf(QStringLiteral("cc0001"), QStringLiteral("SHR"), QPointF(50, 50));
        auto second = planeOf(QStringLiteral("cc0002"), QStringLiteral("SHR"), QPointF(150, 50));
        const int builds = m_labels.logoAtlasBuilds();
        QCOMPARE(m_labels.generateLabelsForAnnotations({ first, second }, QSizeF(320, 240), 1.0), unsigned(6 * 20 - 2));
        QCOMPARE(m_labels.logoAtlasBuilds(), builds + 1);
        QCOMPARE(m_labels.cachedImageLabels().size(), 1);
        QCOMPARE(m_labels.imageLabelAtlasCoords().size(), 1 + 9);
        // The same airlines again: no new atlas. A new airline: a new one.
        m_labels.generateLabelsForAnnotations({ first, second }, QSizeF(320, 240), 1.0);
        QCOMPARE(m_labels.logoAtlasBuilds(), builds + 1);
        auto third = planeOf(QStringLiteral("cc0003"), QStringLiteral("OTH"), QPointF(250, 50));
        m_labels.generateLabelsForAnnotations({ first, third }, QSizeF(320, 240), 1.0);
        QCOMPARE(m_labels.logoAtlasBuilds(), builds + 2);
        setLabelContent(PlaneLabelContent::flightNumber);
    }

    void markerWithoutALogoYetDrawsNoLabel()
    {
        setLabelContent(PlaneLabelContent::airlineLogo);
        TARNTextureManager::sharedInstance().setFlightStatusHost(QUrl(QStringLiteral("http://127.0.0.1:9")));
        auto plane = planeOf(QStringLiteral("dd0001"), QStringLiteral("NEW"), QPointF(50, 50));
        QCOMPARE(m_labels.generateLabelsForAnnotations({ plane }, QSizeF(320, 240), 1.0), 0u);
        setLabelContent(PlaneLabelContent::flightNumber);
    }

private:
    QTemporaryDir m_root;
    GLTestContext m_gl;
    TARNGLLabelRenderer m_labels;
};

QTEST_MAIN(LabelRendererTest)
#include "tst_labelrenderer.moc"
