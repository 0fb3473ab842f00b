/*
 * Checks the service's searches and airport boards against the simulation behind them. A service
 * runs inside the test process, an index is built over its simulation, and a snapshot of the live
 * rows is taken once; the tests then ask over HTTP and compare the replies with those sources and
 * with each other. Damaged items that the service mixes into its replies are counted as expected
 * content. One test leaves HTTP aside and checks the uniqueness of names on larger simulations,
 * and another compares reply bytes between two services in this process and one in a process of
 * its own.
 */
#include "FlightIndex.h"
#include "ServiceTestSupport.h"

#include <QUrlQuery>

using namespace refsvctest;

// The search's historic request ("r=historicSearch") and the airports' boards ("r=airport").
class TestReferenceSearch : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other slots, which are skipped if it fails. It sets the service, the index
    // and the live rows that they read.
    void initTestCase();
    void historicSearchFindsAircraftThatAreNotFlyingNow();
    void historicSearchFindsAFlightUnderItsNumbersWithTheRouteItFlies();
    void historicSearchFindsTheFlightsPartnersSell();
    void historicSearchOfAShortTermFindsNothing();
    void everyFlightNumberCallsignAndRegistrationNamesOneAircraft_data();
    void everyFlightNumberCallsignAndRegistrationNamesOneAircraft();
    void boardItemsHaveTheShapeTheClientReads();
    void boardsAgreeWithTheLiveFlights();
    void boardsCarryCancelledAndDamagedItemsOnSomeAirports();
    void boardOfAnUnknownAirportIsNotFound();
    void badSearchAndBoardRequestsAreRefused_data();
    void badSearchAndBoardRequestsAreRefused();
    void repliesAreTheSameForTheSameSeedAndTime();
    void filterSearchFindsAirlinesFlightNumbersAndTypes_data();
    void filterSearchFindsAirlinesFlightNumbersAndTypes();
    void filterSearchCarriesItemsTheClientSkips();

private:
    QUrl url(const QString& pathAndQuery) const { return m_service->baseUrl().resolved(QUrl(pathAndQuery)); }
    // Gives the payload of a successful reply, and an empty object for a failed one. A payload
    // that is an array also comes out empty, which is why the filter search tests call fetch
    // themselves.
    QJsonObject payload(const QString& pathAndQuery);
    QJsonObject search(const QString& term);
    QJsonObject board(const QString& code);

    // The index is built over this service's simulation. Being declared first, the service is
    // destroyed after the index.
    std::unique_ptr<refsvc::ReferenceService> m_service;
    std::unique_ptr<refsvc::FlightIndex> m_index;
    QNetworkAccessManager m_network;
    // Live rows keyed by the aircraft's hex address. In a row, index 1 is the route, 3 the
    // callsign and 11 the flight number.
    QJsonObject m_rows;
};

// The order matters: the index needs the service's simulation, and the live rows can be fetched
// after listen() has succeeded. The rows are taken once and later replies are compared with them,
// so both have to describe the same moment.
void TestReferenceSearch::initTestCase()
{
    m_service = std::make_unique<refsvc::ReferenceService>(fixtureData(), fixtureOptions());
    QVERIFY(m_service->listen());
    m_index = std::make_unique<refsvc::FlightIndex>(m_service->simulation());
    m_rows = liveRows(m_network, *m_service);
}

QJsonObject TestReferenceSearch::payload(const QString& pathAndQuery)
{
    const Fetched fetched = fetch(m_network, url(pathAndQuery));
    // Status and success flag must both be right. Callers that have to tell an empty answer from a
    // failure look for a key in the result.
    if (fetched.status != 200 || fetched.json().object().value(QStringLiteral("success")) != QJsonValue(true))
        return {};
    return fetched.json().object().value(QStringLiteral("payload")).toObject();
}

QJsonObject TestReferenceSearch::search(const QString& term)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("r"), QStringLiteral("historicSearch"));
    // QUrlQuery leaves a "+" as it is, and a server may read it as a space. Encoding it beforehand
    // sends "QQ+Q" as "QQ%2BQ". The copy is needed because replace() changes the string it is
    // called on.
    query.addQueryItem(QStringLiteral("term"), QString(term).replace(QLatin1Char('+'), QStringLiteral("%2B")));
    return payload(QStringLiteral("api.php?") + query.toString(QUrl::FullyEncoded));
}

QJsonObject TestReferenceSearch::board(const QString& code)
{
    // The code is appended without encoding, so it must hold plain letters; the malformed codes
    // are tested through complete paths instead.
    return payload(QStringLiteral("api.php?r=airport&airportCode=") + code);
}

void TestReferenceSearch::historicSearchFindsAircraftThatAreNotFlyingNow()
{
    const refsvc::TrafficSimulation& simulation = m_service->simulation();
    int slot = 0;
    // Stops at the first aircraft whose hex address is missing from the live rows. The bound is
    // tested first so that identity() is not asked for a slot past the end; if all are flying, the
    // check below fails.
    while (slot < simulation.slotCount() && m_rows.contains(QLatin1String(simulation.identity(slot).hexText)))
        ++slot;
    QVERIFY(slot < simulation.slotCount());
    const refsvc::AircraftIdentity& id = simulation.identity(slot);
    const QString registration = QLatin1String(id.registration);
    // Found by part of its registration, dashes and case ignored, and by its hex address.
    for (const QString& term :
        { registration, registration.toLower().remove(QLatin1Char('-')).right(4), QString::fromLatin1(id.hexText) }) {
        const QJsonArray aircraft = search(term).value(QStringLiteral("aircraft")).toArray();
        bool found = false;
        for (const QJsonValue& value : aircraft) {
            const QJsonObject element = value.toObject();
            // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing
            // whole lists also rejects an additional key.
            QCOMPARE(element.keys(),
                QStringList({ QStringLiteral("adshex"), QStringLiteral("reg"), QStringLiteral("type") }));
            for (const QJsonValue& field : element)
                QVERIFY(field.isString());
            // A part of a registration may match several aircraft, so the wanted one is picked out
            // by its hex address before its fields are compared.
            if (element.value(QStringLiteral("adshex")).toString() == QLatin1String(id.hexText)) {
                found = true;
                QCOMPARE(element.value(QStringLiteral("reg")).toString(), registration);
                QCOMPARE(element.value(QStringLiteral("type")).toString(),
                    QLatin1String(refsvc::ReferenceData::aircraftTypes()[size_t(id.type)].designator));
            }
        }
        QVERIFY2(found, qPrintable(term));
    }
}

void TestReferenceSearch::historicSearchFindsAFlightUnderItsNumbersWithTheRouteItFlies()
{
    // A flight in the air now: its flight number leads to it, with the route the live row shows.
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const QJsonArray row = it.value().toArray();
        // The comparison needs flight number, route and callsign together, so a row lacking one of
        // them as text is passed over.
        if (!row.at(11).isString() || !row.at(1).isString() || !row.at(3).isString())
            continue;
        const QString flightNumber = row.at(11).toString();
        // "LHR-JFK" becomes the list "LHR", "JFK", compared below with departure and arrival
        // airport.
        const QStringList route = row.at(1).toString().split(QLatin1Char('-'));
        const QJsonArray flights = search(flightNumber).value(QStringLiteral("flights")).toArray();
        bool found = false;
        for (const QJsonValue& value : flights) {
            const QJsonObject element = value.toObject();
            for (const char* key : { "flightNo", "callsign", "carrier", "depApt", "arrApt" })
                QVERIFY2(element.value(QLatin1String(key)).isString(), key);
            // The reply may also list flights under other numbers, such as a partner's. Their
            // fields are checked for being text, but just the number asked for is compared with
            // the live row.
            if (element.value(QStringLiteral("flightNo")).toString() != flightNumber)
                continue;
            found = true;
            // The codeShare field marks a flight sold by a partner, so it must be absent under the
            // operating flight's own number.
            QVERIFY(!element.contains(QStringLiteral("codeShare")));
            QCOMPARE(element.value(QStringLiteral("callsign")).toString(), row.at(3).toString());
            // The carrier is the airline's three-letter ICAO code, with which the callsign begins:
            // "BAW123" gives "BAW".
            QCOMPARE(element.value(QStringLiteral("carrier")).toString(), row.at(3).toString().left(3));
            QCOMPARE(element.value(QStringLiteral("depApt")).toString(), route.value(0));
            QCOMPARE(element.value(QStringLiteral("arrApt")).toString(), route.value(1));
        }
        // Without this check a reply that lacks the flight would pass, since the comparisons above
        // run for a matching element alone.
        QVERIFY2(found, qPrintable(flightNumber));
        // Its callsign finds it too.
        bool byCallsign = false;
        for (const QJsonValue& value : search(row.at(3).toString()).value(QStringLiteral("flights")).toArray())
            byCallsign = byCallsign || value.toObject().value(QStringLiteral("flightNo")).toString() == flightNumber;
        QVERIFY(byCallsign);
        return;
    }
    QFAIL("no live flight with a number and a route");
}

void TestReferenceSearch::historicSearchFindsTheFlightsPartnersSell()
{
    const refsvc::TrafficSimulation& simulation = m_service->simulation();
    for (int slot = 0; slot < simulation.slotCount(); ++slot) {
        // An empty codeshareNumber means that no partner sells this flight. The search goes on to
        // the first slot that has one and ends the test there.
        const refsvc::FlightIndex::Designators names = m_index->designatorsOf({ slot, true });
        if (names.codeshareNumber.isEmpty())
            continue;
        const QJsonArray flights = search(names.codeshareNumber).value(QStringLiteral("flights")).toArray();
        bool found = false;
        for (const QJsonValue& value : flights) {
            const QJsonObject element = value.toObject();
            // In a partner's element codeShare names the operating flight, and flightNo is the
            // partner's own number. Matching on codeShare therefore picks the element that links
            // the two.
            if (element.value(QStringLiteral("codeShare")).toString() != names.flightNumber)
                continue;
            found = true;
            QCOMPARE(element.value(QStringLiteral("flightNo")).toString(), names.codeshareNumber);
            QCOMPARE(element.value(QStringLiteral("callsign")).toString(), names.codeshareCallsign);
            // The partner pointer is followed only here, after codeshareNumber was found not to be
            // empty.
            QCOMPARE(element.value(QStringLiteral("carrier")).toString(), QLatin1String(names.codesharePartner->icao));
        }
        QVERIFY2(found, qPrintable(names.codeshareNumber));
        // The operating flight's own number finds the partner's too.
        bool partnerListed = false;
        for (const QJsonValue& value : search(names.flightNumber).value(QStringLiteral("flights")).toArray())
            partnerListed = partnerListed
                || value.toObject().value(QStringLiteral("flightNo")).toString() == names.codeshareNumber;
        QVERIFY(partnerListed);
        return;
    }
    QFAIL("no codeshare in the fleet");
}

// An empty term, a single letter and two spaces are valid requests with empty results. They differ
// from a request that has no term parameter, which the table of bad requests expects to be
// refused.
void TestReferenceSearch::historicSearchOfAShortTermFindsNothing()
{
    for (const QString& term : { QStringLiteral("B"), QStringLiteral("  "), QString() }) {
        const QJsonObject reply = search(term);
        QCOMPARE(reply.value(QStringLiteral("aircraft")).toArray().size(), 0);
        QCOMPARE(reply.value(QStringLiteral("flights")).toArray().size(), 0);
        // payload() returns an empty object on failure, whose missing arrays also count as size 0.
        // The key proves that the service really answered.
        QVERIFY(reply.contains(QStringLiteral("flights")));
    }
    // A plus sign inside a term is accepted: the reply has its aircraft array, whatever that
    // holds.
    QVERIFY(search(QStringLiteral("QQ+Q")).value(QStringLiteral("aircraft")).isArray());
}

// The sizes are chosen by what runs out: at 30,000 the partners' codeshare numbers, at 50,000 the
// usual registrations of some countries. Names have to stay unique beyond both points.
void TestReferenceSearch::everyFlightNumberCallsignAndRegistrationNamesOneAircraft_data()
{
    QTest::addColumn<int>("aircraft");
    QTest::newRow("the service's sky") << 1500;
    // More flights than the partners have codeshare numbers for.
    QTest::newRow("30,000 aircraft") << 30000;
    // More aircraft than some countries' usual series of registrations hold.
    QTest::newRow("50,000 aircraft") << 50000;
}

void TestReferenceSearch::everyFlightNumberCallsignAndRegistrationNamesOneAircraft()
{
    // The search, the histories, the boards and the flight pages find flights through the index,
    // and the pictures and the replays of earlier flights find the aircraft by its registration.
    QFETCH(int, aircraft);
    // A simulation of its own with the row's number of aircraft, used directly without a service.
    // It is declared before the index built over it and so outlives it.
    const refsvc::TrafficSimulation simulation(fixtureData(), fixtureOptions(aircraft).simulation);
    const refsvc::FlightIndex index(simulation);
    QHash<QString, int> registrations; // dashes left out, as alerts and searches compare them
    for (int slot = 0; slot < simulation.slotCount(); ++slot) {
        const QString registration = QLatin1String(simulation.identity(slot).registration);
        // "G-ABCD" and "GA-BCD" differ as written but both become "GABCD", so uniqueness has to be
        // tested without dashes.
        const QString spoken = QString(registration).remove(QLatin1Char('-'));
        QVERIFY2(!spoken.isEmpty() && !registrations.contains(spoken),
            qPrintable(
                QStringLiteral("%1 on slots %2 and %3").arg(registration).arg(registrations.value(spoken)).arg(slot)));
        // Inserted after the check, so that a clash can still report the slot that took the name
        // first.
        registrations.insert(spoken, slot);
        // The index must lead from the registration, as written with its dashes, back to the same
        // slot.
        QCOMPARE(index.slotWithRegistration(registration), std::optional<int>(slot));
    }
    // An empty prefix matches every designator and the largest int lifts the limit, so this lists
    // all names in the index. There must be more of them than aircraft, since a flight can be
    // found under its number as well as its callsign.
    const QStringList designators = index.designatorsBeginningWith(QString(), std::numeric_limits<int>::max());
    QVERIFY(designators.size() > simulation.slotCount());
    for (const QString& designator : designators) {
        // Slots are gathered in a set because one aircraft may fly several flights under the same
        // designator. Two flights of slot 7 give size 1 and pass; slots 7 and 9 give size 2 and
        // fail, as does a designator that leads to no flight.
        QSet<int> carriers;
        for (const refsvc::FlightIndex::Flight& flight : index.flightsWithDesignator(designator, true))
            carriers.insert(flight.slot);
        QVERIFY2(
            carriers.size() == 1, qPrintable(QStringLiteral("%1 on %2 aircraft").arg(designator).arg(carriers.size())));
    }
}

// Walks both lists of one board with the same checks. The key names are built from the side, so
// "scheduled%1Time" becomes "scheduledArrivalTime" or "scheduledDepartureTime".
void TestReferenceSearch::boardItemsHaveTheShapeTheClientReads()
{
    const QJsonObject reply = board(QStringLiteral("LHR"));
    for (const bool arrivals : { true, false }) {
        const QString side = arrivals ? QStringLiteral("Arrival") : QStringLiteral("Departure");
        const QJsonArray items
            = reply.value(arrivals ? QStringLiteral("arrivals") : QStringLiteral("departures")).toArray();
        QVERIFY(items.size() >= 5);
        int wellFormed = 0;
        for (const QJsonValue& value : items) {
            const QJsonObject item = value.toObject();
            const QJsonValue scheduled = item.value(QStringLiteral("scheduled%1Time").arg(side));
            // Either kind of damage, a missing flight number or a scheduled time that is not a
            // number, takes the item out of the checks. The count below makes sure that enough
            // sound items remain.
            if (!item.value(QStringLiteral("flightNumber")).isString() || !scheduled.isDouble())
                continue; // a damaged item, which the client skips
            ++wellFormed;
            // The board's own airport is the arrival airport of arrivals and the departure airport
            // of departures; the other end just has to be given as text.
            QCOMPARE(item.value(arrivals ? QStringLiteral("arrApt") : QStringLiteral("depApt")).toString(),
                QStringLiteral("LHR"));
            QVERIFY(item.value(arrivals ? QStringLiteral("depApt") : QStringLiteral("arrApt")).isString());
            QVERIFY(item.value(QStringLiteral("cancelled")).isBool());
            // toInt() gives 0 for a number with a fraction, so 1800.5 would be compared with 0 and
            // fail. This holds the offset to whole numbers.
            QCOMPARE(
                item.value(QStringLiteral("offset")).toDouble(), item.value(QStringLiteral("offset")).toInt() * 1.0);
            QVERIFY(std::abs(item.value(QStringLiteral("offset")).toInt()) <= 3600);
            // Estimated and actual times may be absent, but when present they must be numbers.
            for (const QString& key : { QStringLiteral("estimated%1Time"), QStringLiteral("actual%1Time") }) {
                const QJsonValue time = item.value(key.arg(side));
                QVERIFY(time.isUndefined() || time.isDouble());
            }
            // These keys begin in lower case, as in "arrivalTerminal" and "departureGate", hence
            // toLower() on the side.
            for (const QString& key : { QStringLiteral("%1Terminal"), QStringLiteral("%1Gate") }) {
                const QJsonValue text = item.value(key.arg(side.toLower()));
                QVERIFY(text.isUndefined() || text.isString());
            }
            // Within the board's window: three hours back, six ahead.
            const double best
                = item.value(QStringLiteral("actual%1Time").arg(side))
                      .toDouble(item.value(QStringLiteral("estimated%1Time").arg(side)).toDouble(scheduled.toDouble()));
            // The window is widened by 1800 seconds at both ends: the time may lie from 12600
            // seconds before fixedNow to 23400 seconds after it.
            QVERIFY(best >= double(fixedNow - 3 * 3600 - 1800) && best <= double(fixedNow + 6 * 3600 + 1800));
            // Something that has happened cannot lie in the future, so an actual time is at most
            // fixedNow.
            if (item.contains(QStringLiteral("actual%1Time").arg(side)))
                QVERIFY(item.value(QStringLiteral("actual%1Time").arg(side)).toDouble() <= double(fixedNow));
        }
        QVERIFY(wellFormed >= 5);
    }
}

// Links three replies: the live row gives flight number and route, the aircraft's detail gives the
// times, and the boards at both ends must repeat them. One flight can count for both boards.
void TestReferenceSearch::boardsAgreeWithTheLiveFlights()
{
    // A flight in the air is on its departure board as departed (while it left less than three
    // hours ago) and on its arrival board as due (while it lands within six hours), at the times
    // the aircraft's detail gives.
    int departures = 0;
    int arrivals = 0;
    // Each aircraft costs several requests, so the loop ends once five departures and five
    // arrivals have been compared.
    for (auto it = m_rows.begin(); it != m_rows.end() && (departures < 5 || arrivals < 5); ++it) {
        const QJsonArray row = it.value().toArray();
        if (!row.at(11).isString() || !row.at(1).isString())
            continue;
        const QJsonObject status
            = payload(QStringLiteral("api.php?r=aircraftMetadata&adshex=%1&type=0&isPoll=1").arg(it.key()))
                  .value(QStringLiteral("statusData"))
                  .toObject();
        // Without a scheduled departure in the detail there is nothing to compare the boards with.
        if (!status.contains(QStringLiteral("depSchdUTC")))
            continue;
        const QStringList route = row.at(1).toString().split(QLatin1Char('-'));
        const QString flightNumber = row.at(11).toString();
        // Fetches the board and returns the item with this flight number, or an empty object. The
        // scheduled time must be a number, so an item whose time was damaged into text is not
        // taken for the flight.
        const auto findOn = [&](const QString& code, const QString& list, const QString& scheduledKey) {
            for (const QJsonValue& value : board(code).value(list).toArray()) {
                const QJsonObject item = value.toObject();
                if (item.value(QStringLiteral("flightNumber")).toString() == flightNumber
                    && item.value(scheduledKey).isDouble())
                    return item;
            }
            return QJsonObject();
        };
        const double departed = status.value(QStringLiteral("depActUTC")).toDouble();
        // The limit lies 60 seconds inside the three-hour window, so a flight at its very edge is
        // not demanded. One that left 10770 seconds ago is passed over, since the limit is 10740.
        if (departed > double(fixedNow - 3 * 3600 + 60)) {
            const QJsonObject item
                = findOn(route.value(0), QStringLiteral("departures"), QStringLiteral("scheduledDepartureTime"));
            QVERIFY2(!item.isEmpty(), qPrintable(flightNumber));
            QCOMPARE(item.value(QStringLiteral("actualDepartureTime")).toDouble(), departed);
            // Compared as JSON values, so type and number must both agree with the detail.
            QCOMPARE(item.value(QStringLiteral("scheduledDepartureTime")), status.value(QStringLiteral("depSchdUTC")));
            QCOMPARE(item.value(QStringLiteral("arrApt")).toString(), route.value(1));
            ++departures;
        }
        const double due = status.value(QStringLiteral("arrEstUTC")).toDouble();
        // The same margin at the far end: flights due within 21540 seconds are expected on the
        // arrival board.
        if (due < double(fixedNow + 6 * 3600 - 60)) {
            const QJsonObject item
                = findOn(route.value(1), QStringLiteral("arrivals"), QStringLiteral("scheduledArrivalTime"));
            QVERIFY2(!item.isEmpty(), qPrintable(flightNumber));
            // The aircraft is still in the air, so its arrival is estimated and must not be
            // reported as having happened.
            QVERIFY(!item.contains(QStringLiteral("actualArrivalTime")));
            QCOMPARE(item.value(QStringLiteral("estimatedArrivalTime")).toDouble(), due);
            QCOMPARE(item.value(QStringLiteral("scheduledArrivalTime")), status.value(QStringLiteral("arrSchdUTC")));
            ++arrivals;
        }
    }
    QVERIFY(departures >= 5);
    QVERIFY(arrivals >= 5);
}

// Damage and cancellations occur on some boards only, so the counts are summed over a list of
// airports and judged at the end.
void TestReferenceSearch::boardsCarryCancelledAndDamagedItemsOnSomeAirports()
{
    int cancelled = 0;
    int withoutNumber = 0;
    int timeAsText = 0;
    int clean = 0;
    for (const char* code :
        { "LHR", "FRA", "CDG", "AMS", "JFK", "LAX", "ORD", "ATL", "DXB", "SIN", "HND", "SYD", "MAN", "OME" }) {
        const QJsonObject reply = board(QLatin1String(code));
        // Counts the damage on one airport's two boards together; an airport adds to clean only if
        // both have none.
        int damaged = 0;
        for (const QJsonValue& value : reply.value(QStringLiteral("arrivals")).toArray()) {
            cancelled += value.toObject().value(QStringLiteral("cancelled")).toBool() ? 1 : 0;
            // On arrival boards the damage looked for is a missing flight number.
            damaged += value.toObject().contains(QStringLiteral("flightNumber")) ? 0 : 1;
        }
        // Has to stand before the departures loop: up to here damaged holds the arrivals' missing
        // numbers alone, and the loop below adds a different kind.
        withoutNumber += damaged;
        for (const QJsonValue& value : reply.value(QStringLiteral("departures")).toArray()) {
            cancelled += value.toObject().value(QStringLiteral("cancelled")).toBool() ? 1 : 0;
            // On departure boards the damage looked for is a scheduled time sent as text instead
            // of a number.
            const bool text = value.toObject().value(QStringLiteral("scheduledDepartureTime")).isString();
            timeAsText += text ? 1 : 0;
            damaged += text ? 1 : 0;
        }
        clean += damaged == 0 ? 1 : 0;
    }
    QVERIFY(cancelled > 0);
    QVERIFY(withoutNumber > 0);
    QVERIFY(timeAsText > 0);
    QVERIFY(clean > 0);
    // An ICAO code names the same airport.
    QCOMPARE(board(QStringLiteral("EGLL")), board(QStringLiteral("LHR")));
}

void TestReferenceSearch::boardOfAnUnknownAirportIsNotFound()
{
    // Fetched directly because payload() would hide the status. The code is well formed but
    // unknown, hence 404 and not the 400 that malformed codes get.
    const Fetched fetched = fetch(m_network, url(QStringLiteral("api.php?r=airport&airportCode=QQQ")));
    QCOMPARE(fetched.status, 404);
    QCOMPARE(fetched.json().object().value(QStringLiteral("success")), QJsonValue(false));
}

// All of these are expected to give 400. They cover missing, repeated, overlong and malformed
// parameters.
void TestReferenceSearch::badSearchAndBoardRequestsAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("search without term") << QStringLiteral("api.php?r=historicSearch");
    // 65 characters, built by repetition so that the length can be read from the code.
    QTest::newRow("search with a long term")
        << QStringLiteral("api.php?r=historicSearch&term=") + QString(65, QLatin1Char('A'));
    // %0A is a line feed inside the term.
    QTest::newRow("search with a control character") << QStringLiteral("api.php?r=historicSearch&term=BA%0A1");
    QTest::newRow("search with two terms") << QStringLiteral("api.php?r=historicSearch&term=BA&term=LH");
    QTest::newRow("board without code") << QStringLiteral("api.php?r=airport");
    QTest::newRow("board with a long code") << QStringLiteral("api.php?r=airport&airportCode=EGLLX");
    QTest::newRow("board with a quote") << QStringLiteral("api.php?r=airport&airportCode=LH%27");
    QTest::newRow("filter search without type") << QStringLiteral("api.php?r=filterSearch&term=BA");
    QTest::newRow("filter search of type 2") << QStringLiteral("api.php?r=filterSearch&term=BA&type=2");
    QTest::newRow("filter search without term") << QStringLiteral("api.php?r=filterSearch&type=0");
}

void TestReferenceSearch::badSearchAndBoardRequestsAreRefused()
{
    QFETCH(QString, path);
    const Fetched fetched = fetch(m_network, url(path));
    QCOMPARE(fetched.status, 400);
    QCOMPARE(fetched.json().object().value(QStringLiteral("success")), QJsonValue(false));
    // On a refusal the payload is a text instead of an object, and it must not be empty.
    QVERIFY(!fetched.json().object().value(QStringLiteral("payload")).toString().isEmpty());
}

void TestReferenceSearch::repliesAreTheSameForTheSameSeedAndTime()
{
    // Another service in this process, and the executable in another one.
    refsvc::ReferenceService twin(fixtureData(), fixtureOptions());
    // The twin is built from the same data and options as the shared service but has a state of
    // its own, so equal replies cannot come from shared objects.
    QVERIFY(twin.listen());
    ReferenceServiceProcess process;
    // The arguments must describe the same world as fixtureOptions(), or the bytes will differ. An
    // empty address means that the process did not start.
    const QUrl processUrl(process.start(fixtureWorldArguments()));
    QVERIFY(!processUrl.isEmpty());
    for (const QString& path : { QStringLiteral("api.php?r=airport&airportCode=FRA"),
             QStringLiteral("api.php?r=airport&airportCode=LHR"), QStringLiteral("api.php?r=historicSearch&term=LH"),
             QStringLiteral("api.php?r=filterSearch&term=Air&type=0") }) {
        // Whole bodies are compared byte for byte, so the order of items and the way numbers are
        // written have to match as well as the values.
        const QByteArray mine = fetch(m_network, url(path)).body;
        QCOMPARE(fetch(m_network, twin.baseUrl().resolved(QUrl(path))).body, mine);
        QCOMPARE(fetch(m_network, processUrl.resolved(QUrl(path))).body, mine);
    }
}

// Type 0 searches airlines and type 1 aircraft types. The title shows the name with its codes, and
// data carries the ICAO code or the type designator. Terms in lower case or cut short, such as
// "b73" for B738, must match too.
void TestReferenceSearch::filterSearchFindsAirlinesFlightNumbersAndTypes_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("data");
    QTest::newRow("airline by name") << QStringLiteral("lufthansa") << 0 << QStringLiteral("Lufthansa (LH / DLH)")
                                     << QStringLiteral("DLH");
    QTest::newRow("airline by IATA code")
        << QStringLiteral("BA") << 0 << QStringLiteral("British Airways (BA / BAW)") << QStringLiteral("BAW");
    QTest::newRow("airline by ICAO code")
        << QStringLiteral("klm") << 0 << QStringLiteral("KLM Royal Dutch Airlines (KL / KLM)") << QStringLiteral("KLM");
    QTest::newRow("type by designator") << QStringLiteral("b73") << 1 << QStringLiteral("Boeing 737-800 (B738)")
                                        << QStringLiteral("B738");
    QTest::newRow("type by name") << QStringLiteral("Dash 8") << 1
                                  << QStringLiteral("De Havilland Canada Dash 8-400 (DH8D)") << QStringLiteral("DH8D");
}

void TestReferenceSearch::filterSearchFindsAirlinesFlightNumbersAndTypes()
{
    QFETCH(QString, term);
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, data);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("r"), QStringLiteral("filterSearch"));
    query.addQueryItem(QStringLiteral("term"), term);
    query.addQueryItem(QStringLiteral("type"), QString::number(type));
    const Fetched fetched = fetch(m_network, url(QStringLiteral("api.php?") + query.toString(QUrl::FullyEncoded)));
    QCOMPARE(fetched.status, 200);
    // The payload is an array here, so the payload() helper, which returns an object, cannot be
    // used.
    const QJsonArray items = fetched.json().object().value(QStringLiteral("payload")).toArray();
    bool found = false;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        // Title and data must belong to the same item; other matches may surround it.
        found = found || (item.value(QStringLiteral("title")) == title && item.value(QStringLiteral("data")) == data);
    }
    QVERIFY2(found, qPrintable(QString::fromUtf8(fetched.body)));
    // The limit counts whatever the array holds, damaged items included.
    QVERIFY(items.size() <= 22);
}

void TestReferenceSearch::filterSearchCarriesItemsTheClientSkips()
{
    // Flight numbers of the timetable, and two damaged items.
    int slot = 0;
    // A negative airline index marks an aircraft without an airline. The loop relies on the
    // fixture's fleet holding at least one aircraft that has one.
    while (m_service->simulation().identity(slot).airline < 0)
        ++slot;
    // The first three characters of a real flight number, so "BA123" gives "BA1", and at least
    // that flight must be found.
    const QString prefix = m_index->designatorsOf({ slot, true }).flightNumber.left(3);
    QVERIFY(!prefix.isEmpty());
    const QJsonArray items = fetch(m_network, url(QStringLiteral("api.php?r=filterSearch&term=%1&type=0").arg(prefix)))
                                 .json()
                                 .object()
                                 .value(QStringLiteral("payload"))
                                 .toArray();
    int flightNumbers = 0;
    int numeric = 0;
    int withoutData = 0;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        // The order of the tests sorts an item into one group at most: first those without data,
        // then those with a field that is not text, then flight numbers with the prefix. Other
        // sound items are not counted.
        bool allText = true;
        for (const QJsonValue& field : item)
            allText = allText && field.isString();
        if (!item.contains(QStringLiteral("data")))
            ++withoutData;
        else if (!allText)
            ++numeric;
        else if (item.value(QStringLiteral("data")).toString().startsWith(prefix))
            ++flightNumbers;
    }
    QVERIFY(flightNumbers >= 1);
    // Exactly one damaged item of each kind is expected, so a change in how the service adds them
    // shows up here.
    QCOMPARE(numeric, 1);
    QCOMPARE(withoutData, 1);
    // Too short a term, and a term of spaces, find nothing.
    for (const QString& term : { QStringLiteral("B"), QStringLiteral("%20%20") }) {
        const Fetched fetched = fetch(m_network, url(QStringLiteral("api.php?r=filterSearch&type=1&term=") + term));
        QCOMPARE(fetched.status, 200);
        QCOMPARE(fetched.json().object().value(QStringLiteral("payload")).toArray().size(), 0);
    }
}

// Supplies main(); the .moc file follows because the Q_OBJECT class is defined in this source
// file.
QTEST_MAIN(TestReferenceSearch)
#include "tst_referencesearch.moc"
