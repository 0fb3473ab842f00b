/*
 * Drives a live-poll HTTP service over loopback and checks the JSON rows, headers, status codes
 * and exact bytes it sends back. One service object, built from fixture data with its clock held
 * at fixedNow, answers nearly all the tests, so a test that changes its time or metadata version
 * has to put it back. Requests go through fetch, and planesOf reduces a reply to its map of flag
 * to hex address to row array. Two tests bring their own service: one compares twin instances, the
 * last one runs the executable as a separate process.
 */
#include "GeoMath.h"
#include "ServiceTestSupport.h"

#include <QCryptographicHash>
#include <QTcpSocket>

using namespace refsvctest;

// Qt Test runs the private slots in declaration order, with initTestCase first. A slot ending in
// _data fills the table for the test of the same name, which then runs once per row. The helpers
// sit under plain private so that they are not taken for tests.
class TestReferenceLivePolls : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fullPollListsRowsByFlagAndHexAddress();
    void everyReplyCarriesServerTimeAndMetadataVersions_data();
    void everyReplyCarriesServerTimeAndMetadataVersions();
    void sameSeedAndTimeGiveIdenticalBodies();
    void liveRepliesKeepTheirBytes_data();
    void liveRepliesKeepTheirBytes();
    void aircraftFifteenSecondsLaterMovedBySpeedAndHeading();
    void deltaPollKeepsToItsBounds_data();
    void deltaPollKeepsToItsBounds();
    void deltaPollLeavesOutRowsOlderThanTs();
    void faaZeroLeavesOutTheFaaClass();
    void malformedParametersGetBadRequest_data();
    void malformedParametersGetBadRequest();
    void oversizedRequestIsRefusedAndServiceGoesOn();
    void executablePrintsBaseUrlAndStopsOnSigterm();

private:
    // Paths are given without a leading slash, so they resolve relative to the service's base URL
    // rather than replacing its whole path.
    QUrl url(const QString& pathAndQuery) const { return m_service->baseUrl().resolved(QUrl(pathAndQuery)); }
    QJsonObject planesOf(const Fetched& fetched);

    // Shared by the tests and therefore mutable state between them: the fixed time and metadata
    // version must be back at their fixture values when a test ends.
    std::unique_ptr<refsvc::ReferenceService> m_service;
    QNetworkAccessManager m_network;
};

void TestReferenceLivePolls::initTestCase()
{
    m_service = std::make_unique<refsvc::ReferenceService>(fixtureData(), fixtureOptions());
    QVERIFY(m_service->listen());
    // A nonzero port shows that the listener is really bound; the raw socket test connects to this
    // number directly.
    QVERIFY(m_service->port() != 0);
}

// Gives an empty object both for a body that isn't a JSON object and for one whose "planes" is
// missing or of another type. A loop over the result then checks nothing, so callers need a count
// or a non-empty check as well.
QJsonObject TestReferenceLivePolls::planesOf(const Fetched& fetched)
{
    const QJsonDocument document = fetched.json();
    if (!document.isObject() || !document.object().value(QStringLiteral("planes")).isObject())
        return {};
    return document.object().value(QStringLiteral("planes")).toObject();
}

void TestReferenceLivePolls::fullPollListsRowsByFlagAndHexAddress()
{
    // With ts=0 and no bounds, this is the full poll that other tests use as their reference for
    // the whole world.
    const Fetched full = fetch(m_network, url(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0")));
    QCOMPARE(full.status, 200);
    QCOMPARE(full.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject planes = planesOf(full);
    QVERIFY(!planes.isEmpty());
    int rows = 0;
    for (auto flag = planes.begin(); flag != planes.end(); ++flag) {
        // The outer keys are flags written as strings, and the fixture may yield only these two.
        // Flag 12 is the class that FAA=0 removes.
        QVERIFY2(flag.key() == QLatin1String("0") || flag.key() == QLatin1String("12"), qPrintable(flag.key()));
        const QJsonObject byHex = flag.value().toObject();
        for (auto row = byHex.begin(); row != byHex.end(); ++row) {
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{6}$")).match(row.key()).hasMatch());
            const QString problem = rowProblem(row.value().toArray(), false);
            QVERIFY2(problem.isEmpty(), qPrintable(row.key() + QLatin1String(": ") + problem));
            // Column 9 is the row's report time in seconds. Together the two checks allow an age
            // of 0 to 60 seconds: a report at fixedNow - 60 passes, one at fixedNow - 61 fails.
            QVERIFY(row.value().toArray().at(9).toInteger() <= fixedNow);
            QVERIFY(row.value().toArray().at(9).toInteger() > fixedNow - 61);
            ++rows;
        }
    }
    // The row count keeps the loops above from passing on a nearly empty reply, and catches a
    // simulation that lists far too many aircraft.
    QVERIFY2(rows > 1000 && rows < 2000, qPrintable(QString::number(rows)));
}

void TestReferenceLivePolls::everyReplyCarriesServerTimeAndMetadataVersions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("full poll") << QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0") << 200;
    QTest::newRow("bad request") << QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1") << 400;
    QTest::newRow("unknown path") << QStringLiteral("APPAPIv9/nothing.php") << 404;
    QTest::newRow("root") << QStringLiteral("") << 404;
}

void TestReferenceLivePolls::everyReplyCarriesServerTimeAndMetadataVersions()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    // A version other than the usual 0 proves that the headers follow the setting. It is reset
    // straight after the fetch and before any check, because a failing QCOMPARE returns from the
    // function and would leave 5 in place for later tests.
    m_service->setMetadataVersion(5);
    const Fetched fetched = fetch(m_network, url(path));
    m_service->setMetadataVersion(0);
    QCOMPARE(fetched.status, status);
    QCOMPARE(fetched.header("X-SV-S-TIME"), QByteArray::number(fixedNow));
    QCOMPARE(fetched.header("X-SV-AIRPORTS-METADATA-VERSION"), QByteArray("5"));
    QCOMPARE(fetched.header("X-SV-MARKERS-METADATA-VERSION"), QByteArray("5"));
    // Errors share one JSON envelope, success false plus a text payload, whether the status is 400
    // or 404.
    if (status != 200) {
        const QJsonObject error = fetched.json().object();
        QCOMPARE(error.value(QStringLiteral("success")), QJsonValue(false));
        QVERIFY(error.value(QStringLiteral("payload")).isString());
    }
}

void TestReferenceLivePolls::sameSeedAndTimeGiveIdenticalBodies()
{
    // The twin has the same data and options as m_service but is a separate instance, so equal
    // bodies mean the output doesn't depend on instance state such as how many requests were
    // served before.
    refsvc::ReferenceService twin(fixtureData(), fixtureOptions());
    QVERIFY(twin.listen());
    const QString path = QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=1");
    const Fetched mine = fetch(m_network, url(path));
    const Fetched theirs = fetch(m_network, twin.baseUrl().resolved(QUrl(path)));
    QCOMPARE(mine.status, 200);
    QCOMPARE(mine.body, theirs.body);

    // The counterpart: different option values must change the body, otherwise the equality above
    // could come from a constant reply.
    refsvc::ReferenceService otherSeed(fixtureData(), fixtureOptions(1500, 8));
    QVERIFY(otherSeed.listen());
    QVERIFY(fetch(m_network, otherSeed.baseUrl().resolved(QUrl(path))).body != mine.body);
}

void TestReferenceLivePolls::liveRepliesKeepTheirBytes_data()
{
    // Other areas' tests were written against these replies; a change of the simulation or of the
    // writer that moves a byte must be deliberate, and must come with new digests here.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("sha1");
    QTest::newRow("full poll") << QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0")
                               << QByteArray("c82b750329b4a638edcf6a6a4631a193722817d7");
    QTest::newRow("delta poll") << QStringLiteral(
        "APPAPIv5/planeUpdate.php?FAA=1&ts=1765649990&bounds=60,40,20,-10&background=1")
                                << QByteArray("92c5e78962b5e084963168c11c907853de1b72ba");
    QTest::newRow("playback chunk") << QStringLiteral("APPAPIv4/playback/planeUpdate.php?utc=1765640000&firstPoll=1")
                                    << QByteArray("0f99634a9d17e946b15cebeef6ad3084a798fac7");
}

void TestReferenceLivePolls::liveRepliesKeepTheirBytes()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, sha1);
    const Fetched fetched = fetch(m_network, url(path));
    // The status is checked first so that an error reply shows up as such and not merely as a
    // digest mismatch.
    QCOMPARE(fetched.status, 200);
    // toHex writes lower-case digits, so the digests in the table must be lower case too. The hash
    // covers the body only; headers may change without failing this test.
    QCOMPARE(QCryptographicHash::hash(fetched.body, QCryptographicHash::Sha1).toHex(), sha1);
}

void TestReferenceLivePolls::aircraftFifteenSecondsLaterMovedBySpeedAndHeading()
{
    const QString poll = QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0");
    // Only flag 0 is tracked. Its rows are matched by hex address between the two polls.
    const QJsonObject before = planesOf(fetch(m_network, url(poll))).value(QStringLiteral("0")).toObject();
    // Moves the shared service's clock forward and restores it right after the fetch, ahead of the
    // checks, so that a failure here can't shift the time for the following tests.
    m_service->setFixedTime(fixedNow + 15);
    const Fetched later = fetch(m_network, url(poll));
    m_service->setFixedTime(fixedNow);
    QCOMPARE(later.header("X-SV-S-TIME"), QByteArray::number(fixedNow + 15));
    const QJsonObject after = planesOf(later).value(QStringLiteral("0")).toObject();
    int checked = 0;
    for (auto it = before.begin(); it != before.end(); ++it) {
        const QJsonArray first = it.value().toArray();
        const QJsonArray second = after.value(it.key()).toArray();
        // Level flight only: climbs and descents change speed and level between the reports.
        if (second.isEmpty() || first.at(6).toInt() < 10000 || first.at(6) != second.at(6))
            continue;
        // The elapsed time comes from the two report times, not from the 15 seconds of clock
        // change, since each row has its own report age. Reports 3 seconds old before and 1 second
        // old after are 17 seconds apart; a row not reported again gives 0 and is skipped.
        const double seconds = second.at(9).toDouble() - first.at(9).toDouble();
        if (seconds < 10 || seconds > 20)
            continue; // heard once a minute
        // Speed in column 8 is in knots, so dividing by 3600 gives nautical miles: 480 knots over
        // 15 seconds is 2 nm.
        const double distance = first.at(8).toDouble() * seconds / 3600.0;
        // Columns 4 and 5 are latitude and longitude, column 7 the heading. The position is
        // projected from the first report along that heading.
        const refsvc::geo::LatLon predicted = refsvc::geo::destination(
            { first.at(4).toDouble(), first.at(5).toDouble() }, first.at(7).toDouble(), distance);
        const double miss = refsvc::geo::distanceNm(predicted, { second.at(4).toDouble(), second.at(5).toDouble() });
        // The tolerance has a fixed part and one that grows with distance: after 2 nm a miss of up
        // to 0.11 nm passes.
        QVERIFY2(
            miss < 0.05 + 0.03 * distance, qPrintable(QStringLiteral("%1 missed by %2 nm").arg(it.key()).arg(miss)));
        ++checked;
    }
    // The filters above skip many rows without complaint, so a minimum number of real comparisons
    // is required.
    QVERIFY2(checked > 100, qPrintable(QString::number(checked)));
}

void TestReferenceLivePolls::deltaPollKeepsToItsBounds_data()
{
    QTest::addColumn<QString>("bounds");
    QTest::addColumn<double>("north");
    QTest::addColumn<double>("south");
    QTest::addColumn<double>("west");
    // Width of the box going east from its west edge, which stays positive across the date line.
    // The bounds text is ordered north, south, east, west, so Europe spans 20 - (-12) = 32
    // degrees, and both Pacific rows, with east as 200 or as -160, describe the same 40 degrees.
    QTest::addColumn<double>("spanEast");
    QTest::newRow("Europe") << QStringLiteral("60.000000,35.000000,20.000000,-12.000000") << 60.0 << 35.0 << -12.0
                            << 32.0;
    QTest::newRow("Pacific, east beyond 180")
        << QStringLiteral("10.000000,-50.000000,200.000000,160.000000") << 10.0 << -50.0 << 160.0 << 40.0;
    QTest::newRow("Pacific, wrapped") << QStringLiteral("10.000000,-50.000000,-160.000000,160.000000") << 10.0 << -50.0
                                      << 160.0 << 40.0;
}

void TestReferenceLivePolls::deltaPollKeepsToItsBounds()
{
    QFETCH(QString, bounds);
    QFETCH(double, north);
    QFETCH(double, south);
    QFETCH(double, west);
    QFETCH(double, spanEast);
    // Measures longitude as degrees east of the west edge, brought into 0 to 360, so one
    // comparison works on both sides of the date line. With west 160 and span 40, longitude -170
    // gives -330, then 30, and is inside; longitude 150 gives -10, then 350, and is outside. Edges
    // count as inside.
    const auto inside = [&](const QJsonArray& row) {
        const double lat = row.at(4).toDouble();
        double offset = std::fmod(row.at(5).toDouble() - west, 360.0);
        if (offset < 0)
            offset += 360;
        return lat <= north && lat >= south && offset <= spanEast;
    };
    const Fetched delta = fetch(
        m_network, url(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&bounds=%1&background=0").arg(bounds)));
    QCOMPARE(delta.status, 200);
    QSet<QString> listed;
    const QJsonObject planes = planesOf(delta);
    for (auto flag = planes.begin(); flag != planes.end(); ++flag) {
        const QJsonObject byHex = flag.value().toObject();
        for (auto row = byHex.begin(); row != byHex.end(); ++row) {
            QVERIFY2(rowProblem(row.value().toArray(), false).isEmpty(), qPrintable(row.key()));
            QVERIFY2(inside(row.value().toArray()), qPrintable(row.key()));
            listed.insert(row.key());
        }
    }
    // Nothing the full poll has inside the box is missing from the delta.
    const QJsonObject world
        = planesOf(fetch(m_network, url(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0"))));
    int expected = 0;
    for (auto flag = world.begin(); flag != world.end(); ++flag) {
        const QJsonObject byHex = flag.value().toObject();
        for (auto row = byHex.begin(); row != byHex.end(); ++row) {
            if (inside(row.value().toArray())) {
                QVERIFY2(listed.contains(row.key()), qPrintable(row.key()));
                ++expected;
            }
        }
    }
    // With each expected row already found in the list, equal counts rule out extras. An address
    // listed under two flags would also fail here, as the set holds it once while the loop counts
    // it twice.
    QCOMPARE(listed.size(), expected);
    // Keeps the test from passing on a box with hardly any traffic in it.
    QVERIFY(expected > 5);
}

void TestReferenceLivePolls::deltaPollLeavesOutRowsOlderThanTs()
{
    // The box covers the whole globe, so only ts can decide which rows are left out.
    const QString box = QStringLiteral("90.000000,-90.000000,180.000000,-180.000000");
    const auto rowsOf = [&](qint64 ts) {
        QList<QJsonArray> rows;
        const QJsonObject planes = planesOf(fetch(m_network,
            url(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=%1&bounds=%2&background=0").arg(ts).arg(box))));
        for (const QJsonValue& flag : planes) {
            for (const QJsonValue& row : flag.toObject())
                rows.append(row.toArray());
        }
        return rows;
    };
    const QList<QJsonArray> all = rowsOf(0);
    // The limit is inclusive: a row reported exactly 4 seconds before fixedNow may still be
    // listed. Requiring a smaller yet non-empty result shows that the filter drops some rows and
    // keeps others.
    const QList<QJsonArray> recent = rowsOf(fixedNow - 4);
    QVERIFY(recent.size() < all.size());
    QVERIFY(!recent.isEmpty());
    for (const QJsonArray& row : recent)
        QVERIFY(row.at(9).toInteger() >= fixedNow - 4);
    // A client clock ahead of ours must not hide everything.
    QCOMPARE(rowsOf(fixedNow + 600).size(), all.size());
}

void TestReferenceLivePolls::faaZeroLeavesOutTheFaaClass()
{
    const QJsonObject withFaa
        = planesOf(fetch(m_network, url(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0"))));
    const QJsonObject withoutFaa
        = planesOf(fetch(m_network, url(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=0&ts=0&background=0"))));
    QVERIFY(withFaa.contains(QStringLiteral("12")));
    QVERIFY(!withoutFaa.contains(QStringLiteral("12")));
    // Compares the whole flag 0 object, so FAA=0 may remove the other class but must not alter a
    // single value in the rows that stay.
    QCOMPARE(withoutFaa.value(QStringLiteral("0")), withFaa.value(QStringLiteral("0")));
}

// Each row has one fault in an otherwise valid query, so a 400 can be put down to that fault. The
// huge ts has 23 digits and overflows 64 bits, 1e999 overflows a double, and "10,20,5,1" puts
// north at 10 below south at 20. A bounds parameter that is present but empty is refused, although
// leaving it out altogether is valid.
void TestReferenceLivePolls::malformedParametersGetBadRequest_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("missing FAA") << QStringLiteral("ts=0&background=0");
    QTest::newRow("missing ts") << QStringLiteral("FAA=1&background=0");
    QTest::newRow("missing background") << QStringLiteral("FAA=1&ts=0");
    QTest::newRow("FAA out of range") << QStringLiteral("FAA=2&ts=0&background=0");
    QTest::newRow("ts not a number") << QStringLiteral("FAA=1&ts=12a&background=0");
    QTest::newRow("ts negative") << QStringLiteral("FAA=1&ts=-5&background=0");
    QTest::newRow("ts fractional") << QStringLiteral("FAA=1&ts=1.5&background=0");
    QTest::newRow("ts huge") << QStringLiteral("FAA=1&ts=99999999999999999999999&background=0");
    QTest::newRow("ts twice") << QStringLiteral("FAA=1&ts=0&ts=1&background=0");
    QTest::newRow("bounds of three") << QStringLiteral("FAA=1&ts=0&bounds=1,2,3&background=0");
    QTest::newRow("bounds with text") << QStringLiteral("FAA=1&ts=0&bounds=a,b,c,d&background=0");
    QTest::newRow("bounds south above north") << QStringLiteral("FAA=1&ts=0&bounds=10,20,5,1&background=0");
    QTest::newRow("bounds latitude beyond pole") << QStringLiteral("FAA=1&ts=0&bounds=95,20,5,1&background=0");
    QTest::newRow("bounds not finite") << QStringLiteral("FAA=1&ts=0&bounds=1e999,0,5,1&background=0");
    QTest::newRow("bounds empty") << QStringLiteral("FAA=1&ts=0&bounds=&background=0");
}

void TestReferenceLivePolls::malformedParametersGetBadRequest()
{
    QFETCH(QString, query);
    const Fetched fetched = fetch(m_network, url(QStringLiteral("APPAPIv5/planeUpdate.php?") + query));
    QCOMPARE(fetched.status, 400);
    const QJsonObject error = fetched.json().object();
    QCOMPARE(error.value(QStringLiteral("success")), QJsonValue(false));
    QVERIFY(!error.value(QStringLiteral("payload")).toString().isEmpty());
}

void TestReferenceLivePolls::oversizedRequestIsRefusedAndServiceGoesOn()
{
    // A raw socket gives control over the request bytes and lets the test read an answer that may
    // arrive before the body has been fully sent.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_service->port());
    QVERIFY(socket.waitForConnected(5000));
    // 512 * 1024 is 524288 bytes, and Content-Length states that same size, so the request is well
    // formed and only its size is at issue.
    const QByteArray body(512 * 1024, 'x');
    socket.write("POST /APPAPIv2/TARNPoll/tarnPOLL.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    QByteArray answer;
    // The expression runs again on each try and appends whatever has newly arrived, so a split
    // answer is put together. Between tries the macro runs the event loop, which the socket needs
    // to send its buffered body. Waiting ends at the blank line after the headers or when the
    // connection closes.
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll(),
                                 socket.state() == QAbstractSocket::UnconnectedState || answer.contains("\r\n\r\n")),
        10000);
    QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.left(80).constData());
    QVERIFY(answer.contains("\r\nX-SV-S-TIME: " + QByteArray::number(fixedNow) + "\r\n"));
    // An ordinary poll on the same instance shows that the refusal affected just that one request.
    const Fetched after = fetch(m_network, url(QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0")));
    QCOMPARE(after.status, 200);
}

void TestReferenceLivePolls::executablePrintsBaseUrlAndStopsOnSigterm()
{
    ReferenceServiceProcess process;
    // Passing --time holds the child process at fixedNow, which is what makes its time header
    // predictable below.
    const QString baseUrl = process.start({ QStringLiteral("--aircraft"), QStringLiteral("300"),
        QStringLiteral("--airports"), fixtureAirports(), QStringLiteral("--time"), QString::number(fixedNow) });
    QVERIFY2(!baseUrl.isEmpty(), "the service printed no base URL");
    const Fetched fetched
        = fetch(m_network, QUrl(baseUrl + QStringLiteral("APPAPIv5/planeUpdate.php?FAA=1&ts=0&background=0")));
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.header("X-SV-S-TIME"), QByteArray::number(fixedNow));
    // stop is called explicitly because its result is part of the test: the process must end by
    // itself with status 0.
    QVERIFY2(process.stop(), "the service did not end of itself with status 0 on SIGTERM");
}

QTEST_MAIN(TestReferenceLivePolls)
#include "tst_referencelivepolls.moc"
