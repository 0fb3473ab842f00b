// The application against a service that answers its live polls badly in every way the
// reference service's fault mode knows: it lives, keeps drawing, keeps the aircraft of the
// last good poll, never has two polls under way at once, and catches up once the faults stop.
// CI runs one round of polls per mode (seconds); SKYVANE_HOSTILE_MINUTES=N runs each mode for N
// minutes of rounds and also holds the process's memory flat after the first quarter.

#include "AppHarness.h"
#include "LiveTraffic/LiveTrafficTestSupport.h"

#include <LiveTraffic/TARNPlaneDataManager.h>
#include <MapRenderer/TARNGLMapView.h>
#include <Platform/Map/MapView.h>
#include <TARNUI/MapLabelView.h>
#include <ViewControllers/MapView/TARNMapContainerViewController.h>
#include <ViewControllers/MapView/TARNMapKitViewController.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSurfaceFormat>

#include <cstdio>

namespace {

constexpr int kTimeout = 60000;
const QString kLivePoll = QStringLiteral("/APPAPIv5/planeUpdate.php");

// The total of "1,234 of 5,678 visible", or -1 when the label shows no count.
qint64 totalAircraft(const MapLabelView* label)
{
    static const QRegularExpression counts(QStringLiteral("^[0-9,]+ of ([0-9,]+) visible"));
    const QRegularExpressionMatch match = counts.match(label->text());
    return match.hasMatch() ? match.captured(1).remove(QLatin1Char(',')).toLongLong() : -1;
}

// The label's lines after the count, or the empty text when there are none.
QString labelMessage(const MapLabelView* label)
{
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    return lines.mid(1).join(QLatin1Char(' '));
}

// Minutes of rounds per mode; 0 (the default) runs a single round.
double minutesPerMode()
{
    return qEnvironmentVariable("SKYVANE_HOSTILE_MINUTES").toDouble();
}

// The process's resident memory in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// After the warm-up the resident memory may wander by this much, not grow beyond it.
constexpr double kRSSGrowthShare = 0.10;
constexpr qint64 kRSSGrowthSlackKiB = 32 * 1024;

} // namespace

class TestHostileService : public QObject {
    Q_OBJECT

private:
    ReferenceServiceProcess service;
    QString baseURL;
    std::unique_ptr<AppHarness> app;
    QNetworkAccessManager network;
    qint64 goodTotal = 0;

    TARNMapContainerViewController* container() const { return app->delegate->mapContainerVC(); }
    TARNPlaneDataManager& planes() const { return TARNPlaneDataManager::sharedInstance(); }

    // Sets the service's fault list (empty: none) and answers its state.
    QJsonObject faults(const std::optional<QString>& list = std::nullopt)
    {
        QUrl url(baseURL + QStringLiteral("reference/faults"));
        if (list)
            url.setQuery(QStringLiteral("list=") + QString::fromLatin1(QUrl::toPercentEncoding(*list)));
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        if (!finished.wait(10000))
            return {};
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    qint64 faultsServed() { return faults().value(QStringLiteral("served")).toInteger(); }

private slots:
    void initTestCase()
    {
        // A fixed instant: every good full poll lists the same aircraft.
        baseURL = service.start({ QStringLiteral("--time"), QStringLiteral("1765000000"), QStringLiteral("--aircraft"),
            QStringLiteral("400") });
        QVERIFY2(!baseURL.isEmpty(), "the reference service did not start");
        app = std::make_unique<AppHarness>(baseURL);
        QVERIFY(app->launch());
        QTRY_VERIFY_WITH_TIMEOUT(planes().hasReceivedFullPoll(), kTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(totalAircraft(container()->mapLabelView()) > 0, kTimeout);
        goodTotal = totalAircraft(container()->mapLabelView());
    }

    void cleanupTestCase() { app.reset(); }

    void faultyLivePollsKeepTheLastGoodAircraftAndTheMapDrawing_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("polls");
        // What the map label says of the last faulty poll; null where the poll's kind varies.
        QTest::addColumn<QString>("outage");
        const QString unreachable = QStringLiteral("Unable to reach the Skyvane service");
        const QString failing = QStringLiteral("The Skyvane service returned an error");
        // Malformed replies come in eleven kinds, one per poll.
        QTest::newRow("malformed") << QStringLiteral("malformed") << 22 << QString();
        QTest::newRow("slow") << QStringLiteral("slow") << 3 << QStringLiteral("");
        QTest::newRow("huge") << QStringLiteral("huge") << 2 << QString();
        QTest::newRow("refused") << QStringLiteral("refused") << 4 << unreachable;
        // Cut off after its headers, the reply came from the service.
        QTest::newRow("reset mid-body") << QStringLiteral("reset") << 4 << failing;
        QTest::newRow("500 and 503 with odd headers") << QStringLiteral("status") << 4 << failing;
    }
    void faultyLivePollsKeepTheLastGoodAircraftAndTheMapDrawing()
    {
        QFETCH(QString, mode);
        QFETCH(int, polls);
        QFETCH(QString, outage);
        QCOMPARE(faults(mode + QStringLiteral(",slow=2,path=") + kLivePoll).value(QStringLiteral("faults")).toString(),
            mode + QStringLiteral(",slow=2,path=") + kLivePoll);
        const double minutes = minutesPerMode();
        const QDeadlineTimer end(qint64(minutes * 60000));
        QElapsedTimer clock;
        clock.start();
        int rounds = 0;
        // The service counts every fault it served since it started: wait for this mode's own.
        qint64 served = faultsServed();
        const qint64 servedBefore = served;
        qint64 warmKiB = 0;
        qint64 highestKiB = 0;
        do {
            for (int i = 0; i < polls; ++i) {
                // Full and delta polls in turn, as fast as the user could ask for them.
                if (i % 2)
                    planes().performDeltaPollInBackground(false);
                else
                    planes().performFullPollInBackground(false);
                QTRY_VERIFY_WITH_TIMEOUT(faultsServed() > served + i, kTimeout);
            }
            // Let the last answer be taken up (or dropped) before looking.
            livetest::drainCollection();
            served = faultsServed();
            QCOMPARE(totalAircraft(container()->mapLabelView()), goodTotal);
            // The label says why nothing changes, under the count of the last good poll.
            if (!outage.isNull())
                WAITFOR_COMPARE(labelMessage(container()->mapLabelView()), outage);
            if (rounds == 0 && mode == QLatin1String("refused"))
                QVERIFY(app->delegate->window()->grab().save(
                    screenshotPath(QStringLiteral("skyvane-service-unreachable.png"))));
            const QJsonObject state = faults();
            QVERIFY2(state.value(QStringLiteral("mostOutstanding")).toObject().value(kLivePoll).toInt() <= 1,
                QJsonDocument(state).toJson().constData());

            // The map still draws what changes.
            TARNGLMapView* map = app->delegate->mapVC()->glMapView();
            const qint64 frames = map->drawnFrameCount();
            app->delegate->mapVC()->setMapRegion({ { 20.0 + polls + rounds % 7, 10.0 }, { 40.0, 40.0 } });
            QTRY_VERIFY_WITH_TIMEOUT(map->drawnFrameCount() > frames, kTimeout);
            ++rounds;

            const qint64 kib = residentKiB();
            if (clock.elapsed() < minutes * 60000 / 4)
                warmKiB = std::max(warmKiB, kib);
            else
                highestKiB = std::max(highestKiB, kib);
        } while (!end.hasExpired());
        if (minutes > 0) {
            // Straight to the output: Qt Test stops passing messages on after its warning limit,
            // which the malformed replies' skipped rows reach in seconds.
            std::fprintf(stderr,
                "%s: %d rounds, %lld faulty replies in %.1f min; resident memory %.0f MiB after warm-up, at most %.0f "
                "MiB after\n",
                qPrintable(mode), rounds, served - servedBefore, clock.elapsed() / 60000.0, warmKiB / 1024.0,
                highestKiB / 1024.0);
            QVERIFY2(highestKiB <= qint64(warmKiB * (1 + kRSSGrowthShare)) + kRSSGrowthSlackKiB,
                qPrintable(QStringLiteral("memory grew from %1 to %2 KiB").arg(warmKiB).arg(highestKiB)));
        }

        // Once the service mends, the next poll is taken up again.
        faults(QString());
        planes().setLastFetchTS(0);
        planes().performFullPollInBackground(false);
        QTRY_VERIFY_WITH_TIMEOUT(planes().lastFetchTS() > 0, kTimeout);
        QCOMPARE(totalAircraft(container()->mapLabelView()), goodTotal);
        WAITFOR_COMPARE(labelMessage(container()->mapLabelView()), QString());
    }
};

int main(int argc, char* argv[])
{
    QSurfaceFormat::setDefaultFormat(sv::MapView::defaultSurfaceFormat());
    QApplication app(argc, argv);
    TestHostileService test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostileservice.moc"
