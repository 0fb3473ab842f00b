#include "GLTestContext.h"

#include <MapRenderer/TARNAtlasManager.h>
#include <MapRenderer/TARNGLLineRenderer.h>
#include <MapRenderer/TARNShader.h>
#include <MapRenderer/TARNTextureManager.h>

#include <QTest>

#include <cmath>

namespace {

const QVector4D kRed(1, 0, 0, 1);
const QRectF kView(0, 0, 320, 240);

QVector2D at(const TARNLineVertex& v)
{
    return { v.x, v.y };
}

bool near(QVector2D a, QVector2D b)
{
    return (a - b).length() < 1e-4f;
}

} // namespace

class LineRendererTest : public QObject {
    Q_OBJECT

private slots:
    void repeatedPointsAreAddedOnce_data()
    {
        QTest::addColumn<QList<QVector2D>>("points");
        QTest::addColumn<int>("kept");
        QTest::newRow("same point twice") << QList<QVector2D> { { 1, 1 }, { 1, 1 } } << 1;
        QTest::newRow("A, B, A") << QList<QVector2D> { { 1, 1 }, { 5, 1 }, { 1, 1 } } << 2;
        QTest::newRow("A, B, C") << QList<QVector2D> { { 1, 1 }, { 5, 1 }, { 9, 1 } } << 3;
    }

    void repeatedPointsAreAddedOnce()
    {
        QFETCH(QList<QVector2D>, points);
        QFETCH(int, kept);
        TARNGLLineRenderer line;
        for (const QVector2D& p : points)
            line.addPoint(p, 0, kRed);
        QCOMPARE(int(line.inputPoints().size()), kept);
    }

    void twoPointsGiveAPlainRectangleOfWidthThree()
    {
        TARNGLLineRenderer line;
        line.addPoint({ 10, 50 }, 0, kRed);
        line.addPoint({ 110, 50 }, 0, kRed);
        QCOMPARE(line.recalculateWithViewport(kView), 7u); // join triangle and one quad
        const auto& v = line.triangleVertices();
        QCOMPARE(int(v.size()), 7);
        // Quad corners: P1, P0 at the start, P2, P3 at the end, 1.5 points either side.
        QVERIFY(near(at(v[3]), { 10, 51.5 }));
        QVERIFY(near(at(v[4]), { 10, 48.5 }));
        QVERIFY(near(at(v[5]), { 110, 51.5 }));
        QVERIFY(near(at(v[6]), { 110, 48.5 }));
    }

    void rightAngleIsMitred()
    {
        TARNGLLineRenderer line;
        line.addPoint({ 10, 50 }, 0, kRed);
        line.addPoint({ 110, 50 }, 0, kRed);
        line.addPoint({ 110, 150 }, 0, kRed);
        line.recalculateWithViewport(kView);
        const auto& v = line.triangleVertices();
        // The first segment's far corners lie on the miter, 1.5 / cos 45° from the corner.
        const float miter = (at(v[5]) - QVector2D(110, 50)).length();
        QVERIFY(std::abs(miter - 1.5f / std::cos(float(M_PI) / 4)) < 1e-3f);
        QVERIFY(std::abs((at(v[6]) - QVector2D(110, 50)).length() - miter) < 1e-3f);
    }

    void uTurnUsesThePlainNormal()
    {
        TARNGLLineRenderer line;
        line.addPoint({ 10, 50 }, 0, kRed);
        line.addPoint({ 110, 50 }, 0, kRed);
        line.addPoint({ 10, 60 }, 0, kRed);
        line.recalculateWithViewport(kView);
        const auto& v = line.triangleVertices();
        QVERIFY(near(at(v[5]), { 110, 51.5 }));
        QVERIFY(near(at(v[6]), { 110, 48.5 }));
    }

    void dashContinuesAcrossSegments()
    {
        TARNGLLineRenderer line;
        line.addPoint({ 0, 10 }, 1, kRed);
        line.addPoint({ 18, 10 }, 1, kRed);
        line.addPoint({ 18, 40 }, 1, kRed);
        QVector2D uv = line.calculateUVForPoints({ 0, 10 }, { 18, 10 });
        QCOMPARE(uv, QVector2D(0, 1.5f));
        uv = line.calculateUVForPoints({ 18, 10 }, { 18, 40 });
        QCOMPARE(uv, QVector2D(0.5f, 3.0f));
    }

    void offScreenSegmentsBreakTheStrip()
    {
        TARNGLLineRenderer line;
        line.addPoint({ 10, 10 }, 0, kRed);
        line.addPoint({ 100, 10 }, 0, kRed);
        line.addPoint({ 1000, 10 }, 0, kRed);
        line.addPoint({ 1000, 100 }, 0, kRed);
        line.addPoint({ 100, 100 }, 0, kRed);
        line.recalculateWithViewport(kView);
        // Only the third segment has neither end in the view: three segments of 7 vertices,
        // with a degenerate pair where the third was left out.
        QCOMPARE(int(line.triangleVertices().size()), 21);
        QCOMPARE(int(line.triangleIndices().size()), 23);
        const auto& idx = line.triangleIndices();
        QCOMPARE(idx[14], idx[13]);
        QCOMPARE(idx[15], 14u);
    }

    void solidAndDashedSegmentsDrawTheirColours()
    {
        GLTestContext gl(QSize(320, 240));
        QVERIFY(gl.isValid());
        auto* f = gl.functions();
        f->glEnable(GL_BLEND);
        f->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        TARNTextureManager textures;
        const TARNTextureInfo dash = textures.glTextureWithFileName(QStringLiteral("dash"));
        QVERIFY(dash.isValid());

        TARNGLLineRenderer line;
        line.setupGL();
        line.addPoint({ 0, 50 }, 0, kRed);
        line.addPoint({ 320, 50 }, 0, kRed);
        QVERIFY(line.recalculateWithViewport(kView) > 0);
        line.shader()->use(gl.projection().data());
        f->glActiveTexture(GL_TEXTURE0);
        f->glBindTexture(GL_TEXTURE_2D, dash.name);
        line.render();

        line.reset();
        line.addPoint({ 0, 150 }, 1, kRed);
        line.addPoint({ 320, 150 }, 1, kRed);
        QVERIFY(line.recalculateWithViewport(kView) > 0);
        line.render();
        f->glUseProgram(0);

        const QImage image = gl.image();
        QCOMPARE(image.pixelColor(100, 50), QColor(255, 0, 0));
        QCOMPARE(image.pixelColor(100, 47).alpha(), 0); // 3 points wide
        // Dashes repeat every 12 points: grey in the dash, nothing in the gap.
        int grey = 0;
        int clear = 0;
        for (int x = 20; x < 68; ++x) {
            const QColor c = image.pixelColor(x, 150);
            if (c.alpha() == 255 && std::abs(c.red() - 162) <= 2 && c.red() == c.green())
                ++grey;
            else if (c.alpha() < 10)
                ++clear;
        }
        QVERIFY2(grey >= 20 && clear >= 12, qPrintable(QStringLiteral("%1 grey, %2 clear").arg(grey).arg(clear)));
        line.teardown();
    }
};

QTEST_MAIN(LineRendererTest)
#include "tst_linerenderer.moc"
