#include "WaitFor.h"

#include <Networking/UIImageViewNetworkExtensions.h>
#include <Platform/Foundation/ApplicationPaths.h>

#include <Platform/UI/ImageView.h>

#include <QBuffer>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {
QByteArray png(QColor colour)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small HTTP server on its own thread, so that it answers while the test holds the main
// thread: /red, /green and /blue are pictures, /notfound a 404, /text a body that is no picture.
class PictureServer : public QThread {
public:
    PictureServer()
    {
        start();
        while (m_port.load() == 0)
            QThread::msleep(1);
    }
    ~PictureServer() override
    {
        m_stop = true;
        wait();
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port.load()).arg(path);
    }
    int requests() const { return m_requests.load(); }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        while (!m_stop) {
            if (!server.waitForNewConnection(20))
                continue;
            QTcpSocket* socket = server.nextPendingConnection();
            QByteArray request;
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(1000))
                request += socket->readAll();
            ++m_requests;
            const QByteArray path = request.split(' ').value(1);
            int status = 200;
            QByteArray body;
            if (path == "/red")
                body = png(Qt::red);
            else if (path == "/green")
                body = png(Qt::green);
            else if (path == "/blue")
                body = png(Qt::blue);
            else if (path == "/text")
                body = "not a picture";
            else
                status = 404;
            socket->write("HTTP/1.1 " + QByteArray::number(status)
                + " X\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->waitForBytesWritten(1000);
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(1000);
            delete socket;
        }
    }

private:
    std::atomic<int> m_port { 0 };
    std::atomic<int> m_requests { 0 };
    std::atomic<bool> m_stop { false };
};

QColor shown(const sv::ImageView& view)
{
    return view.image().isNull() ? QColor() : view.image().pixelColor(2, 2);
}
} // namespace

class TestImageViewLoading : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_root.path()); }

    void replyShowsThePictureThenRunsTheCompletion()
    {
        PictureServer server;
        sv::ImageView view;
        int completions = 0;
        setImageWithURL(&view, server.url("/red"), {}, nullptr, [&] { ++completions; });
        QVERIFY(imageOperation(&view));
        QTRY_COMPARE(completions, 1);
        QCOMPARE(shown(view), QColor(Qt::red));
    }

    void failedRepliesClearThePicture_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("404") << "/notfound";
        QTest::newRow("not a picture") << "/text";
    }

    void failedRepliesClearThePicture()
    {
        QFETCH(QString, path);
        PictureServer server;
        sv::ImageView view(QImage(8, 8, QImage::Format_ARGB32));
        int completions = 0;
        setImageWithURL(&view, server.url(path), {}, nullptr, [&] { ++completions; });
        QTRY_COMPARE(completions, 1);
        QVERIFY(view.image().isNull());
    }

    void lateReplyForAReusedViewPaintsNothing()
    {
        PictureServer server;
        QImage old(8, 8, QImage::Format_ARGB32);
        old.fill(Qt::white);
        sv::ImageView view(old);
        int redCompletions = 0, blueCompletions = 0;
        setImageWithURL(&view, server.url("/red"), {}, nullptr, [&] { ++redCompletions; });
        // Hold the main thread while the red reply arrives, as a busy frame would: its painting
        // waits on the main queue when the cell is reused for another row.
        const QDeadlineTimer deadline(waitfor::kTimeout);
        while (!imageReplyAwaitsPainting(&view) && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QVERIFY(imageReplyAwaitsPainting(&view));
        setImageWithURL(&view, server.url("/blue"), {}, nullptr, [&] { ++blueCompletions; });
        QCoreApplication::processEvents();
        // The blue reply may already have come back on a fast loader; the red one never shows.
        QVERIFY(shown(view) != QColor(Qt::red));
        QTRY_COMPARE(blueCompletions, 1);
        QCOMPARE(shown(view), QColor(Qt::blue));
        QCOMPARE(redCompletions, 0);
    }

    void goneViewGetsNothingAndCancelForgetsTheRequest()
    {
        PictureServer server;
        int completions = 0;
        std::shared_ptr<NetworkOperation> operation;
        {
            sv::ImageView view;
            setImageWithURL(&view, server.url("/green"), {}, nullptr, [&] { ++completions; });
            operation = imageOperation(&view);
        }
        // The reply has been handed to the main queue before the operation finishes.
        QTRY_VERIFY_WITH_TIMEOUT(operation->isFinished(), waitfor::kTimeout);
        QVERIFY(waitfor::mainQueueDrained());
        QCOMPARE(server.requests(), 1);
        QCOMPARE(completions, 0);

        sv::ImageView idle;
        cancelImageRequest(&idle);
        QVERIFY(!imageOperation(&idle));
        // An empty URL clears the picture and completes at once, with no operation.
        sv::ImageView bad(QImage(8, 8, QImage::Format_ARGB32));
        int badCompletions = 0;
        setImageWithURL(&bad, QString(), {}, nullptr, [&] { ++badCompletions; });
        QVERIFY(!imageOperation(&bad));
        QTRY_COMPARE(badCompletions, 1);
        QVERIFY(bad.image().isNull());
    }

private:
    QTemporaryDir m_root;
};

QTEST_MAIN(TestImageViewLoading)
#include "tst_imageviewloading.moc"
