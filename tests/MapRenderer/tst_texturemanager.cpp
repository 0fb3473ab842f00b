#include "GLTestContext.h"

#include <MapRenderer/TARNTextureManager.h>

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QTest>

#include <atomic>

namespace {

QByteArray pngOfSize(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TextureManagerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_gl.isValid());
        m_server.route(QStringLiteral("/flightstatus/v2/getLogo3x.php"), [this](const QHttpServerRequest& request) {
            ++m_requests;
            m_lastQuery = request.url().query(QUrl::FullyEncoded);
            const QString code = QUrlQuery(request.url()).queryItemValue(QStringLiteral("airlineCode"));
            if (code == QLatin1String("ONE"))
                return QHttpServerResponse("image/png", pngOfSize(1, 1));
            return QHttpServerResponse("image/png", pngOfSize(40, 20));
        });
        const quint16 port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        m_base = QUrl(QStringLiteral("http://127.0.0.1:%1/flightstatus").arg(port));
    }

    void registeringUnderAUsedNameDeletesTheOldTexture()
    {
        TARNTextureManager manager;
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const TARNTextureInfo first = manager.setGLTexture(image, QStringLiteral("name"));
        QVERIFY(first.isValid());
        QVERIFY(m_gl.functions()->glIsTexture(first.name));
        const TARNTextureInfo second = manager.setGLTexture(image, QStringLiteral("name"));
        QVERIFY(second.isValid());
        QCOMPARE(manager.glTextureWithName(QStringLiteral("name")).name, second.name);
        QVERIFY(!m_gl.functions()->glIsTexture(first.name));
    }

    void nullImageRegistersNothing()
    {
        TARNTextureManager manager;
        QVERIFY(!manager.setGLTexture(QImage(), QStringLiteral("nothing")).isValid());
        QVERIFY(!manager.glTextureWithName(QStringLiteral("nothing")).isValid());
    }

    void removeAllTexturesForgetsEveryName()
    {
        TARNTextureManager manager;
        QImage image(2, 2, QImage::Format_ARGB32);
        image.fill(Qt::green);
        manager.setGLTexture(image, QStringLiteral("a"));
        manager.setGLTexture(image, QStringLiteral("b"));
        manager.removeAllTextures();
        QVERIFY(!manager.glTextureWithName(QStringLiteral("a")).isValid());
        QVERIFY(!manager.glTextureWithName(QStringLiteral("b")).isValid());
    }

    void bundleImageLoadsByFileName()
    {
        TARNTextureManager manager;
        const TARNTextureInfo dash = manager.glTextureWithFileName(QStringLiteral("dash"));
        QVERIFY(dash.isValid());
        QCOMPARE(dash.width, 32);
        QVERIFY(!manager.glTextureWithFileName(QStringLiteral("no-such-image")).isValid());
    }

    void logoAskedTwiceSendsOneRequest()
    {
        TARNTextureManager manager;
        manager.setFlightStatusHost(m_base);
        m_requests = 0;
        QVERIFY(manager.fetchAirlineLogoImageWithICAO(QStringLiteral("SVA"), QStringLiteral("abc123")).isNull());
        QVERIFY(manager.fetchAirlineLogoImageWithICAO(QStringLiteral("SVA"), QStringLiteral("abc123")).isNull());
        QTRY_VERIFY(!manager.fetchAirlineLogoImageWithICAO(QStringLiteral("SVA"), QStringLiteral("abc123")).isNull());
        QCOMPARE(m_requests.load(), 1);
        QCOMPARE(manager.imageWithName(QStringLiteral("SVA")).size(), QSize(40, 20));
        QCOMPARE(m_lastQuery, QStringLiteral("airlineCode=SVA&requestThumb=1&hex=abc123"));
    }

    void onePixelReplyMeansNoLogo()
    {
        TARNTextureManager manager;
        manager.setFlightStatusHost(m_base);
        m_requests = 0;
        QVERIFY(manager.fetchAirlineLogoImageWithICAO(QStringLiteral("ONE"), QStringLiteral("a1")).isNull());
        QTRY_COMPARE(m_requests.load(), 1);
        QTRY_COMPARE(manager.logoRequestsInFlight(), 0);
        QVERIFY(manager.fetchAirlineLogoImageWithICAO(QStringLiteral("ONE"), QStringLiteral("a1")).isNull());
        QCOMPARE(m_requests.load(), 1);
    }

    void logoUrlValuesArePercentEncoded()
    {
        TARNTextureManager manager;
        manager.setFlightStatusHost(QUrl(QStringLiteral("http://127.0.0.1:1/flightstatus/")));
        const QUrl url = manager.airlineLogoUrl(QStringLiteral("A&B"), QStringLiteral("x y#1"));
        QCOMPARE(url.toEncoded(),
            QByteArray(
                "http://127.0.0.1:1/flightstatus/v2/getLogo3x.php?airlineCode=A%26B&requestThumb=1&hex=x%20y%231"));
    }

private:
    GLTestContext m_gl;
    QHttpServer m_server;
    QUrl m_base;
    std::atomic<int> m_requests { 0 };
    QString m_lastQuery;
};

QTEST_MAIN(TextureManagerTest)
#include "tst_texturemanager.moc"
