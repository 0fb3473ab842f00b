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
    static constexpr auto kFastStartLine = "Performing fast start";

    QHttpServer server;
    QMutex mutex;
    // The query of each live poll that reached the service after the fast start was logged, in
    // arrival order. The server answers on the application's thread, after the log line when the
    // fast start sent the request; a poll sent before it and still on its way may land here too.
    QStringList pollsAfterFastStart;

    bool deltaPollThenFullPollAfterFastStart()
    {
        QMutexLocker lock(&mutex);
        qsizetype delta = -1;
        for (qsizetype i = 0; i < pollsAfterFastStart.size(); ++i) {
            const bool isDelta = pollsAfterFastStart.at(i).contains(QLatin1String("bounds="));
            if (isDelta && delta < 0)
                delta = i;
            else if (!isDelta && delta >= 0)
                return true;
        }
        return false;
    }

private slots:
    void noFullPollWithinThreeSecondsSendsADeltaThenAFullPoll()
    {
        MessageRecorder::start();
        server.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            if (request.url().path().endsWith(QLatin1String("planeUpdate.php"))
                && MessageRecorder::contains(QLatin1String(kFastStartLine))) {
                QMutexLocker lock(&mutex);
                pollsAfterFastStart.append(request.url().query());
            }
            responder.write(QHttpServerResponder::StatusCode::InternalServerError);
        });
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        AppHarness app(QStringLiteral("http://127.0.0.1:%1/").arg(port));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(app.launch());

        QTRY_VERIFY_WITH_TIMEOUT(MessageRecorder::contains(QLatin1String(kFastStartLine)), 10000);
        QVERIFY(clock.elapsed() >= TARNAppDelegate::kFastPollDelayMilliseconds - 100);
        QCOMPARE(MessageRecorder::messages().count(QLatin1String(kFastStartLine)), 1);
        // After the fast start: a delta poll of the visible area, then a full poll.
        QTRY_VERIFY2_WITH_TIMEOUT(deltaPollThenFullPollAfterFastStart(), qPrintable([&] {
            QMutexLocker lock(&mutex);
            return pollsAfterFastStart.join(QLatin1Char('\n'));
        }()),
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
