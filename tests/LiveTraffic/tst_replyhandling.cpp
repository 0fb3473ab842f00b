// When the manager polls, and how it judges what comes back: the tick's 15 s and 120 s rules,
// the request URLs, replies that must not be taken up, and the server-time header.

#include "LiveTrafficTestSupport.h"

#include <Platform/Foundation/MediaTime.h>

#include <Application/TARNSettingsManager.h>

#include <Platform/Foundation/NotificationCenter.h>

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QScopeGuard>
#include <QTcpServer>
#include <QUrlQuery>

using namespace livetest;

// Lets the enum travel in a QVariant, which the State column of the last test's data table and its
// QFETCH need.
Q_DECLARE_METATYPE(TARNPlaneDataManager::LiveDataState)

namespace {

// Builds a reply by hand for the tests that call handleResponse() directly, with no request sent.
// A null serverTime leaves the clock header out altogether, while an empty but non-null one would
// still be added as an empty header.
sv::HTTPURLResponse responseWith(int status, const QByteArray& serverTime = {})
{
    sv::HTTPURLResponse::HeaderList headers;
    if (!serverTime.isNull())
        headers.append({ QByteArray("X-SV-S-TIME"), serverTime });
    return sv::HTTPURLResponse(QUrl(QStringLiteral("http://127.0.0.1/")), status, headers);
}

} // namespace

// The manager, the quad tree and the settings are shared instances that outlive each test, so what
// one test leaves in them is what the next one starts from. The HTTP server lives in the test's
// own thread and answers only while the event loop runs. A test therefore has to wait with
// qWaitFor() or a QTRY macro, since a plain blocking loop would never see a request arrive.
class TestReplyHandling : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void tickPollsOnItsThresholds_data();
    void tickPollsOnItsThresholds();
    void pollURLsCarryWholeTimesAndEncodedBounds();
    void flightPathURLEncodesItsTextsAndLeavesOutAMissingFlight_data();
    void flightPathURLEncodesItsTextsAndLeavesOutAMissingFlight();
    void fullReplyWithoutPlanesKeepsAircraft_data();
    void fullReplyWithoutPlanesKeepsAircraft();
    void seasonalMarkerSurvivesTheFullReplyThatAddsIt();
    void statusOutsideTheAcceptedPairReachesFailure_data();
    void statusOutsideTheAcceptedPairReachesFailure();
    void serverTimeHeaderMustBeAFiniteNumber_data();
    void serverTimeHeaderMustBeAFiniteNumber();
    void aircraftAreReckonedByTheServerClockOfTheReplyThatBringsThem_data();
    void aircraftAreReckonedByTheServerClockOfTheReplyThatBringsThem();
    void aFailedPollTellsWhetherTheServiceWasReached_data();
    void aFailedPollTellsWhetherTheServiceWasReached();

private:
    // Spins the event loop until the planeUpdate handler has logged enough requests, for 10 s at
    // the longest. The count is the total since init() emptied the list, so a test's second poll
    // waits for 2. It returns as soon as the count is reached or passed, so a test that allows no
    // extra request must compare the size as well.
    [[nodiscard]] bool waitForRequests(int count)
    {
        return QTest::qWaitFor([&] { return m_queries.size() >= count; }, 10000);
    }

    QTemporaryDir m_root;
    QHttpServer m_server;
    QList<QUrlQuery> m_queries;
    QStringList m_pathQueries;
    // By default the service reports an empty sky. init() does not reset the body, the status or
    // the clock shift, so a test that changes one of them has to put it back.
    QByteArray m_replyBody = R"({"planes":{}})";
    QHttpServerResponder::StatusCode m_replyStatus = QHttpServerResponder::StatusCode::Ok;
    QUrl m_serverURL;
    double m_serverClockBehind = 0; // seconds the service's clock is behind this machine's
    FixedDataSource m_dataSource { sv::CoordinateRegion { { 51.5, -0.1 }, { 0.4, 0.6 } } };
};

void TestReplyHandling::initTestCase()
{
    QVERIFY(m_root.isValid());
    useTemporaryRoot(m_root);
    // Full and delta polls both come to this path and are told apart by their query. The handler
    // reads the body, status and clock shift when the request arrives, not when the poll is
    // started, so a test must leave them alone until its request has been answered.
    m_server.route(QStringLiteral("/APPAPIv5/planeUpdate.php"), [this](const QHttpServerRequest& request) {
        m_queries.append(QUrlQuery(request.url()));
        QHttpServerResponse response("application/json", m_replyBody, m_replyStatus);
        // The clock goes out in whole seconds, so it may lag the intended time by up to one
        // second.
        response.addHeader("X-SV-S-TIME", QByteArray::number(qint64(sv::currentUnixTime() - m_serverClockBehind)));
        return response;
    });
    m_server.route(QStringLiteral("/APPAPIv4/planeFlightPath.php"), [this](const QHttpServerRequest& request) {
        // Kept in encoded form, so that the test can compare the escapes themselves and not just
        // the decoded values.
        m_pathQueries.append(request.url().query(QUrl::FullyEncoded));
        return QHttpServerResponse("application/json", QByteArray("{\"path\":[]}"));
    });
    // Port 0 lets the system pick a free one, so test runs side by side do not collide. listen()
    // gives back 0 when it fails.
    const quint16 port = m_server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    m_serverURL = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    TARNPlaneDataManager::sharedInstance().setApplicationAPIBaseURL(m_serverURL);
}

void TestReplyHandling::init()
{
    TARNPlaneDataManager::sharedInstance().setDataSource(&m_dataSource);
    // m_pathQueries is not emptied here. The flight path test does that itself.
    m_queries.clear();
}

void TestReplyHandling::cleanup()
{
    TARNPlaneDataManager::sharedInstance().setDataSource(nullptr);
    // Polls still under way are taken up before the tree is emptied. The other way round, a late
    // reply could put its aircraft into the next test's tree.
    drainCollection();
    TARNQuadTreeManager::sharedInstance().removeAllObjects();
}

// Each row gives the seconds counted so far and the length of the tick that is added to them. For
// example 14.0 + 0.5 = 14.5 stays under 15 and sends nothing, while 14.8 + 0.5 = 15.3 passes it.
// Likewise 119.0 + 0.5 = 119.5 waits and 119.8 + 0.5 = 120.3 polls. A full poll restarts the delta
// count too, even where that count had reached just 1.5.
void TestReplyHandling::tickPollsOnItsThresholds_data()
{
    QTest::addColumn<double>("fullBefore");
    QTest::addColumn<double>("deltaBefore");
    QTest::addColumn<double>("interval");
    QTest::addColumn<QString>("poll"); // "", "full" or "delta"
    QTest::addColumn<bool>("fullRestarts");
    QTest::addColumn<bool>("deltaRestarts");
    QTest::newRow("nothing due") << 10.0 << 10.0 << 0.5 << "" << false << false;
    QTest::newRow("delta just short of 15 s") << 10.0 << 14.0 << 0.5 << "" << false << false;
    QTest::newRow("delta past 15 s") << 10.0 << 14.8 << 0.5 << "delta" << false << true;
    QTest::newRow("full just short of 120 s") << 119.0 << 1.0 << 0.5 << "" << false << false;
    QTest::newRow("full past 120 s") << 119.8 << 1.0 << 0.5 << "full" << true << true;
    QTest::newRow("both due: only the full poll") << 119.8 << 14.8 << 0.5 << "full" << true << true;
}

void TestReplyHandling::tickPollsOnItsThresholds()
{
    QFETCH(double, fullBefore);
    QFETCH(double, deltaBefore);
    QFETCH(double, interval);
    QFETCH(QString, poll);
    QFETCH(bool, fullRestarts);
    QFETCH(bool, deltaRestarts);
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.setFullPollTS(fullBefore);
    manager.setDeltaPollTS(deltaBefore);
    // The previous tick is dated back instead of waited for, so the test takes no real time to
    // reach a threshold.
    const double previousTick = sv::currentUnixTime() - interval;
    manager.setLastTimerUpdateTS(previousTick);
    const double before = sv::currentUnixTime();
    manager.updateTimer();
    const double after = sv::currentUnixTime();

    // The tick stamps its own time; a loaded machine may add any delay before it.
    QVERIFY(manager.lastTimerUpdateTS() >= before && manager.lastTimerUpdateTS() <= after);
    // The tick's own stamp gives the time it really added. Using the nominal interval here would
    // fail whenever the machine paused between the lines above.
    const double elapsed = manager.lastTimerUpdateTS() - previousTick;
    // A count that restarts goes to exactly zero and does not carry over what exceeded the
    // threshold. One that does not restart must have grown by the elapsed time, within a
    // millisecond.
    if (fullRestarts)
        QCOMPARE(manager.fullPollTS(), 0.0);
    else
        QVERIFY(std::abs(manager.fullPollTS() - (fullBefore + elapsed)) < 1e-3);
    if (deltaRestarts)
        QCOMPARE(manager.deltaPollTS(), 0.0);
    else
        QVERIFY(std::abs(manager.deltaPollTS() - (deltaBefore + elapsed)) < 1e-3);

    // The tick sends its polls at once: once whatever it sent has been taken up, the service
    // has seen every one of them.
    drainCollection();
    if (poll.isEmpty()) {
        QCOMPARE(m_queries.size(), 0);
        return;
    }
    QVERIFY(waitForRequests(1));
    // The wait is content with one or more, so this is what catches a delta poll sent beside the
    // full one when both were due.
    QCOMPARE(m_queries.size(), 1);
    // The bounds parameter marks a delta poll. A full poll asks for no area.
    QCOMPARE(m_queries.first().hasQueryItem(QStringLiteral("bounds")), poll == QLatin1String("delta"));
}

void TestReplyHandling::pollURLsCarryWholeTimesAndEncodedBounds()
{
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    // Far beyond 32 bits: "ts" goes out whole.
    manager.setLastFetchTS(4102444800.75);
    manager.performFullPollInBackground(false);
    QVERIFY(waitForRequests(1));
    // The fraction is cut off, not rounded: 4102444800.75 would otherwise end in 801. The value
    // also exceeds 2147483647, so passing it through a signed 32-bit integer would spoil it.
    QCOMPARE(m_queries[0].queryItemValue(QStringLiteral("ts")), QStringLiteral("4102444800"));
    QCOMPARE(m_queries[0].queryItemValue(QStringLiteral("FAA")), QStringLiteral("1"));
    QCOMPARE(m_queries[0].queryItemValue(QStringLiteral("background")), QStringLiteral("0"));

    manager.setLastFetchTS(0);
    FixedDataSource london(sv::CoordinateRegion { { 51.5, -0.1 }, { 0.4, 0.6 } });
    manager.setDataSource(&london);
    manager.performDeltaPollInBackground(false);
    QVERIFY(waitForRequests(2));
    // A last fetch time of zero is still sent, as "0", and not left out.
    QCOMPARE(m_queries[1].queryItemValue(QStringLiteral("ts")), QStringLiteral("0"));
    // The commas between the bounds must be percent-encoded on the wire. The next line decodes
    // them again before splitting.
    QVERIFY(m_queries[1].query(QUrl::FullyEncoded).contains(QLatin1String("%2C")));
    const QStringList bounds = m_queries[1].queryItemValue(QStringLiteral("bounds"), QUrl::FullyDecoded).split(u',');
    QCOMPARE(bounds.size(), 4);
    // North, south, east, west, six decimals each, padded by 20 statute miles.
    const sv::MapRect rect = london.visibleMapRectWithMetersPadding(TARNPlaneDataManager::kDeltaPollPaddingMeters);
    // The rectangle's origin is its north-west corner and y grows southwards, so the far corner
    // gives south and east.
    const sv::Coordinate2D nw = sv::coordinateForMapPoint(rect.origin);
    const sv::Coordinate2D se = sv::coordinateForMapPoint({ rect.maxX(), rect.maxY() });
    QCOMPARE(bounds[0], QString::number(nw.latitude, 'f', 6));
    QCOMPARE(bounds[1], QString::number(se.latitude, 'f', 6));
    QCOMPARE(bounds[2], QString::number(se.longitude, 'f', 6));
    QCOMPARE(bounds[3], QString::number(nw.longitude, 'f', 6));
    // Checks the padding without the helper used for the expected values. The bare region spans
    // 51.5 ± 0.2, that is 51.3 to 51.7, and 20 miles add about 0.29 degrees at either end, so
    // unpadded bounds would fail both comparisons.
    QVERIFY(bounds[0].toDouble() > 51.7 && bounds[1].toDouble() < 51.3);
}

// The second callsign holds a space, an ampersand and an equals sign. Unescaped, its "&x=2" would
// become a parameter of its own. The rows also depend on QByteArray("") being empty but not null,
// whereas QByteArray() is null: the first falls back to the callsign, the second drops flightno
// even though a callsign is there.
void TestReplyHandling::flightPathURLEncodesItsTextsAndLeavesOutAMissingFlight_data()
{
    QTest::addColumn<QByteArray>("fltno");
    QTest::addColumn<QByteArray>("callsign");
    QTest::addColumn<QString>("query");
    QTest::newRow("flight number") << QByteArray("BA123") << QByteArray("BAW123")
                                   << "adshex=4CA87D&timestamp=1700000000&flightno=BA123";
    QTest::newRow("an empty flight number gives the callsign")
        << QByteArray("") << QByteArray("BAW 1&x=2") << "adshex=4CA87D&timestamp=1700000000&flightno=BAW%201%26x%3D2";
    QTest::newRow("no flight at all is left out, not sent as a placeholder")
        << QByteArray() << QByteArray("BAW1") << "adshex=4CA87D&timestamp=1700000000";
}

void TestReplyHandling::flightPathURLEncodesItsTextsAndLeavesOutAMissingFlight()
{
    QFETCH(QByteArray, fltno);
    QFETCH(QByteArray, callsign);
    QFETCH(QString, query);
    TARNPlaneRow row = rowAt(51.5, -0.1);
    // The flight number is passed on as a view, so its bytes need a named string that lives until
    // the plane has been built.
    const std::string flight = fltno.toStdString();
    const std::string sign = callsign.toStdString();
    row.callsign = sign;
    row.fltno = fltno.isNull() ? std::string_view() : std::string_view(flight);
    auto plane = std::make_shared<TARNPlane>(
        TARNPlaneDataManager::sharedInstance().context(), QStringLiteral("4CA87D"), "0", row);
    // Sets a null flight number explicitly, so this case does not hang on what the constructor
    // makes of an empty view.
    if (fltno.isNull())
        plane->setFltno(QString());
    m_pathQueries.clear();
    // The half second in the time must not show up in the query, which expects 1700000000.
    TARNPlaneDataManager::sharedInstance().performFlightPathFetch(plane, 1700000000.5);
    QTRY_COMPARE(m_pathQueries.size(), 1);
    QCOMPARE(m_pathQueries.first(), query);
}

// Each reply is valid JSON yet yields no usable aircraft. The rows off the globe hold ordinary
// finite numbers in the latitude and longitude places, 999999999 and -1e300, so a check for
// finiteness alone would let them through.
void TestReplyHandling::fullReplyWithoutPlanesKeepsAircraft_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("skippedRows");
    QTest::newRow("no planes") << QByteArray(R"({"other":1})") << 0;
    QTest::newRow("only unreadable rows")
        << QByteArray(R"({"planes":{"0":{"ZZ0011":[[],[],[],[],1,2,3,4,5,6,[],[]]}}})") << 1;
    QTest::newRow("only rows off the globe")
        << QByteArray(R"({"planes":{"0":{"ZZ0012":["B738",null,null,null,999999999,2,3,4,5,6,null,null],)"
                      R"("ZZ0013":["B738",null,null,null,51.5,-1e300,3,4,5,6,null,null]}}})")
        << 2;
}

// Places one aircraft on the map and shows that a reply without usable planes neither removes it,
// nor counts as a full poll, nor is announced. A second poll with an empty list then does all
// three, which proves that the first result was a refusal and not a poll that had no effect.
void TestReplyHandling::fullReplyWithoutPlanesKeepsAircraft()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, skippedRows);
    drainCollection();
    addMarkers({ std::make_shared<TARNPlane>(
        TARNPlaneDataManager::sharedInstance().context(), QStringLiteral("ZZ0010"), "0", rowAt(51.5, -0.1)) });
    NotificationRecorder recorder;
    m_replyBody = reply;
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    manager.setHasReceivedFullPoll(false);
    // An expected message must be registered before it is logged, and each registration covers one
    // message. One that never comes fails the test, so the loop also checks that the bad rows are
    // reported one by one.
    for (int i = 0; i < skippedRows; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Skipping the row of")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error: .*The full live reply holds no")));
    manager.performFullPollInBackground(false);
    QVERIFY(waitForRequests(1));
    // The request having arrived does not mean that its reply has been handled. Without this wait
    // the checks below would pass simply by running too early.
    drainCollection();
    // Put back before the checks, because a failing QVERIFY leaves the function at once and later
    // tests would get the bad body. The second poll needs the empty list as well.
    m_replyBody = R"({"planes":{}})";
    QVERIFY(aircraftIdentifiers().count(QStringLiteral("ZZ0010")));
    QVERIFY(!manager.hasReceivedFullPoll());
    QCOMPARE(recorder.liveDataCount(), 0);

    // An empty list, on the other hand, is an empty sky.
    manager.performFullPollInBackground(false);
    QVERIFY(QTest::qWaitFor([&] { return recorder.liveDataCount() == 1; }, 10000));
    QVERIFY(aircraftIdentifiers().empty());
    QVERIFY(manager.hasReceivedFullPoll());
}

// Both polls bring an empty list, which by itself clears the map. The first shows that the marker
// is added and not swept away by the same reply, the second that it is still there after another
// one.
void TestReplyHandling::seasonalMarkerSurvivesTheFullReplyThatAddsIt()
{
    drainCollection();
    TARNSettingsManager::sharedInstance().setInjectSanta(true);
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    NotificationRecorder recorder;
    for (int poll = 1; poll <= 2; ++poll) {
        manager.performFullPollInBackground(false);
        QVERIFY(QTest::qWaitFor([&] { return recorder.liveDataCount() == poll; }, 10000));
        const TARNAnnotationPtr santa
            = TARNQuadTreeManager::sharedInstance().fetchAnnotationWithIdentifier(QStringLiteral("S4NTA1"));
        QVERIFY(santa);
        QCOMPARE(santa->className(), QStringLiteral("TARNSantaPlane"));
    }
    TARNSettingsManager::sharedInstance().setInjectSanta(false);
}

// A refused status becomes the error's code, as with 202, even when the body could be read. Where
// the status is fine but the body is empty or no JSON, the code is 0.
void TestReplyHandling::statusOutsideTheAcceptedPairReachesFailure_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<qint64>("errorCode");
    QTest::newRow("200") << 200 << QByteArray("{}") << true << qint64(0);
    QTest::newRow("201") << 201 << QByteArray("{}") << true << qint64(0);
    QTest::newRow("202 with a body") << 202 << QByteArray("{}") << false << qint64(202);
    QTest::newRow("empty body") << 200 << QByteArray() << false << qint64(0);
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << false << qint64(0);
}

// Calls handleResponse() directly, and reads the results straight afterwards, so it relies on the
// callbacks having run by the time the call returns. Successes are counted, not just flagged, so
// that a callback run twice would show.
void TestReplyHandling::statusOutsideTheAcceptedPairReachesFailure()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, succeeds);
    QFETCH(qint64, errorCode);
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    TARNLiveReplyParser parser;
    int successes = 0;
    std::optional<sv::Error> failure;
    manager.handleResponse(
        responseWith(status), body, std::nullopt,
        [&](QString* error) { return parser.parseLiveReply(body, error) != nullptr; }, [&] { ++successes; },
        [&](const sv::Error& error) { failure = error; });
    QCOMPARE(successes, succeeds ? 1 : 0);
    // Exactly one of the two outcomes may be reported for a reply.
    QCOMPARE(failure.has_value(), !succeeds);
    if (failure) {
        QCOMPARE(failure->domain, QStringLiteral("com.tarnwick.error"));
        QCOMPARE(failure->code, errorCode);
        if (body.isEmpty())
            QCOMPARE(failure->localizedDescription, QStringLiteral("Empty response returned from webservice"));
    }
}

// The offset is device time minus service time, cut to whole seconds towards zero. A header 2.7 s
// behind gives 2, and one 2.7 s ahead gives -2, not -3. The fractions leave some room for the time
// that passes during the test: 2.7 may grow to just under 3 and still give 2.
void TestReplyHandling::serverTimeHeaderMustBeAFiniteNumber_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<double>("deviceAhead"); // seconds; NaN: the offset stays
    QTest::newRow("device 2.7 s ahead") << QByteArray("-2.7") << 2.0;
    QTest::newRow("device 2.7 s behind") << QByteArray("+2.7") << -2.0;
    QTest::newRow("a minute ahead") << QByteArray("-60.5") << 60.0;
    QTest::newRow("text") << QByteArray("soon") << qQNaN();
    QTest::newRow("number then text") << QByteArray("12abc") << qQNaN();
    QTest::newRow("not a number") << QByteArray("nan") << qQNaN();
    QTest::newRow("infinite") << QByteArray("inf") << qQNaN();
    QTest::newRow("too large") << QByteArray("1e400") << qQNaN();
}

void TestReplyHandling::serverTimeHeaderMustBeAFiniteNumber()
{
    QFETCH(QByteArray, header);
    QFETCH(double, deviceAhead);
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    // An unlikely value, so that an offset left alone can be told from one reset to zero.
    manager.setServerTimeDiff(1234);
    // The header's value is relative here: it is turned into a time around now.
    QByteArray value = header;
    const double now = sv::currentUnixTime();
    bool ok = false;
    const double offset = header.toDouble(&ok);
    if (ok && std::isfinite(offset))
        value = QByteArray::number(now + offset, 'f', 3);
    TARNLiveReplyParser parser;
    // A refused header must also be logged, since an expected warning that does not come fails the
    // test.
    if (std::isnan(deviceAhead))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("X-SV-S-TIME")));
    manager.handleResponse(
        responseWith(200, value), "{}", std::nullopt,
        [&](QString* error) { return parser.parseLiveReply("{}", error) != nullptr; }, [] {}, [](const sv::Error&) {});
    if (std::isnan(deviceAhead))
        QCOMPARE(manager.serverTimeDiff(), 1234.0);
    else
        QCOMPARE(manager.serverTimeDiff(), deviceAhead);
    // The offset belongs to the shared manager and would shift the reckoning in later tests.
    manager.setServerTimeDiff(0);
}

// The first reply that tells the service's clock also brings aircraft: they are moved on from
// their reports by that clock, not by this machine's, however far apart the two are.
void TestReplyHandling::aircraftAreReckonedByTheServerClockOfTheReplyThatBringsThem_data()
{
    QTest::addColumn<double>("serverClockBehind");
    QTest::newRow("the same clock") << 0.0;
    QTest::newRow("a minute behind") << 60.0;
    QTest::newRow("a year behind") << 365.0 * 86400;
    QTest::newRow("an hour ahead") << -3600.0;
}

// The service's clock arrives in the header of the very reply that carries the aircraft, so the
// offset has to be in place before they are moved on. With the old offset of zero, the row a
// minute behind would give an age of 80 s instead of 20 s, about 16 km instead of 4.
void TestReplyHandling::aircraftAreReckonedByTheServerClockOfTheReplyThatBringsThem()
{
    QFETCH(double, serverClockBehind);
    drainCollection();
    TARNSettingsManager::sharedInstance().setMovePlanes(true);
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    // Nothing told of the service's clock yet: this machine's clock is all there is.
    manager.setServerTimeDiff(0);
    manager.setCachedCurrentServerTS(sv::currentUnixTime());
    m_serverClockBehind = serverClockBehind;
    // Reported 20 s before the service's now, at 400 kn eastwards.
    const auto reported = qint64(sv::currentUnixTime() - serverClockBehind) - 20;
    m_replyBody = QByteArray(R"({"planes":{"0":{"ZZ0020":["B738",null,null,null,51.5,-0.1,30000,90,400,)")
        + QByteArray::number(reported) + R"(,null,null]}}})";
    NotificationRecorder recorder;
    manager.performFullPollInBackground(false);
    QVERIFY(QTest::qWaitFor([&] { return recorder.liveDataCount() == 1; }, 10000));
    drainCollection();
    m_replyBody = R"({"planes":{}})";
    m_serverClockBehind = 0;
    const TARNAnnotationPtr marker
        = TARNQuadTreeManager::sharedInstance().fetchAnnotationWithIdentifier(QStringLiteral("ZZ0020"));
    QVERIFY(marker);
    sv::Coordinate2D position;
    TARNQuadTreeManager::sharedInstance().performWithMarkers([&] { position = marker->position(); });
    // 20 s (and the few a loaded machine adds) at 206 m/s: about 4 km east, on the same parallel.
    QVERIFY2(std::abs(position.latitude - 51.5) < 0.01, qPrintable(QString::number(position.latitude)));
    // A degree of longitude shrinks with the cosine of the latitude, to about 69.3 km at 51.5. At
    // 400 kn, or 205.8 m/s, the limits of 3500 m and 8000 m stand for ages of roughly 17 s and 39
    // s, so an aircraft that was not moved at all fails too.
    const double eastMetres = (position.longitude + 0.1) * 111320 * std::cos(51.5 * M_PI / 180);
    QVERIFY2(eastMetres > 3500 && eastMetres < 8000, qPrintable(QString::number(eastMetres)));
    manager.setServerTimeDiff(0);
}

// With nobody listening, the status and body in that row are never served. The other two rows do
// get an answer, so both count as failing and not as unreachable, whether the status or the
// content is at fault.
void TestReplyHandling::aFailedPollTellsWhetherTheServiceWasReached_data()
{
    using State = TARNPlaneDataManager::LiveDataState;
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<State>("state");
    QTest::newRow("nobody listening") << false << 200 << QByteArray(R"({"planes":{}})") << State::Unreachable;
    QTest::newRow("a server error") << true << 503 << QByteArray("busy") << State::Failing;
    QTest::newRow("a page that is no live reply") << true << 200 << QByteArray("<html></html>") << State::Failing;
}

// The map tells its user why it shows no aircraft: the service out of reach, or answering
// without live data. Each change is announced once, and the next good reply ends it.
void TestReplyHandling::aFailedPollTellsWhetherTheServiceWasReached()
{
    using State = TARNPlaneDataManager::LiveDataState;
    QFETCH(bool, listening);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(State, state);
    TARNPlaneDataManager& manager = TARNPlaneDataManager::sharedInstance();
    // The count of announcements below holds only if the test starts from the good state, which
    // the shared manager carries over from earlier polls.
    QCOMPARE(manager.liveDataState(), State::Receiving);
    int announced = 0;
    const sv::NotificationObserver observer = sv::NotificationCenter::defaultCenter().addObserverForName(
        QString::fromLatin1(TARNPlaneDataManager::kLiveDataStateChangedNotification), nullptr,
        &sv::DispatchQueue::main(), [&announced](const sv::Notification&) { ++announced; });
    // The checks return from the function when they fail. The guard resets the server and the
    // address on that way out too, or later polls would go to the dead port.
    const auto restore = qScopeGuard([&] {
        m_replyStatus = QHttpServerResponder::StatusCode::Ok;
        m_replyBody = R"({"planes":{}})";
        manager.setApplicationAPIBaseURL(m_serverURL);
    });

    // Opens and closes a listener to learn a port that was free a moment ago, so that a connection
    // to it is refused. The port must be read before close(), after which it is reported as 0.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl nobody(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    if (!listening)
        manager.setApplicationAPIBaseURL(nobody);
    m_replyStatus = QHttpServerResponder::StatusCode(status);
    m_replyBody = body;
    // Two failures in a row are one change.
    manager.performFullPollInBackground(false);
    manager.performFullPollInBackground(false);
    QTRY_COMPARE_WITH_TIMEOUT(manager.liveDataState(), state, 20000);

    manager.setApplicationAPIBaseURL(m_serverURL);
    m_replyStatus = QHttpServerResponder::StatusCode::Ok;
    m_replyBody = R"({"planes":{}})";
    manager.performFullPollInBackground(false);
    QTRY_COMPARE_WITH_TIMEOUT(manager.liveDataState(), State::Receiving, 20000);
    // One announcement for leaving the receiving state and one for coming back to it. A third
    // would mean that the second failure had been announced as well. They are delivered on the
    // main queue, so the last may come after the state has changed, hence the retry.
    QTRY_COMPARE(announced, 2);
}

// Runs under a QCoreApplication, which gives the server and the waits their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestReplyHandling)
#include "tst_replyhandling.moc"
