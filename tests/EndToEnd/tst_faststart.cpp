#include "AppHarness.h"

#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Platform/Map/MapView.h>

#include <QApplication>
#include <QHttpServer>
#include <QMutex>
#include <QSurfaceFormat>

// A service that answers every live poll with a failure, so that no full poll ever arrives.
class TestFastStart : public QObject {
    Q_OBJECT

private:
    QHttpServer server;
    QMutex mutex;
    QStringList polls; // the query of each live poll, in arrival order

private slots:
    void noFullPollWithinThreeSecondsSendsADeltaThenAFullPoll()
    {
        MessageRecorder::start();
        server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            if (request.url().path().endsWith(QLatin1String("planeUpdate.php"))) {
                QMutexLocker lock(&mutex);
                polls.append(request.url().query());
            }
            responder.write(QHttpServerResponder::StatusCode::InternalServerError);
        });
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        AppHarness app(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(app.launch());

        QTRY_VERIFY_WITH_TIMEOUT(MessageRecorder::messages().contains(QStringLiteral("Performing fast start")), 10000);
        QVERIFY(clock.elapsed() >= TARNAppDelegate::kFastPollDelayMilliseconds - 100);
        QCOMPARE(MessageRecorder::messages().count(QStringLiteral("Performing fast start")), 1);
        // After the fast start: a delta poll of the visible area, then a full poll.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QMutexLocker lock(&mutex);
                for (qsizetype i = 0; i + 1 < polls.size(); ++i)
                    if (polls.at(i).contains(QLatin1String("bounds=")) && !polls.at(i + 1).contains(QLatin1String("bounds=")))
                        return true;
                return false;
            }(),
            10000);
        QVERIFY(!TARNPlaneDataManager::sharedInstance().hasReceivedFullPoll());
        MessageRecorder::stop();
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestFastStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_faststart.moc"
