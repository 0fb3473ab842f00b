#include "FeedWriter.h"
#include "GeoMath.h"
#include "TrafficSimulation.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace refsvc;

namespace {

constexpr qint64 noon = 1765627200; // 2025-12-13 12:00 UTC

const ReferenceData& fixtureData()
{
    static const ReferenceData data = [] {
        ReferenceData loaded;
        if (!loaded.loadAirports(QStringLiteral(SKYVANE_FIXTURES_DIR "/ReferenceService/airports.json")))
            qFatal("airports fixture missing");
        return loaded;
    }();
    return data;
}

// The airports the application ships with, which the end-to-end tests' sky flies between.
const ReferenceData& bundledData()
{
    static const ReferenceData data = [] {
        ReferenceData loaded;
        if (!loaded.loadAirports(qEnvironmentVariable("SKYVANE_RESOURCES_DIR") + QStringLiteral("/airports.json")))
            qFatal("resources/airports.json missing");
        return loaded;
    }();
    return data;
}

SimulationOptions options(int aircraft, quint64 seed)
{
    SimulationOptions result;
    result.aircraftCount = aircraft;
    result.seed = seed;
    return result;
}

} // namespace

class TestReferenceSimulation : public QObject {
    Q_OBJECT

private slots:
    void airportsFileSkipsRowsThatCannotBeFlown();
    void listsAboutTheAskedNumberOfAircraft_data();
    void listsAboutTheAskedNumberOfAircraft();
    void sameSeedAndTimeGiveSameStates();
    void otherSeedGivesOtherTraffic();
    void positionFifteenSecondsLaterFollowsSpeedAndHeading();
    void climbAndDescentChangeAltitudeTheWayTheyReport();
    void hexAddressesAreUniqueAndFindTheirAircraft();
    void aFullPollCarriesEachFlightNumberCallsignAndRegistrationOnce_data();
    void aFullPollCarriesEachFlightNumberCallsignAndRegistrationOnce();
    void registrationsKeepTheMarkOfTheAircraftsCountry_data();
    void registrationsKeepTheMarkOfTheAircraftsCountry();
    void coverageGapHidesTheAircraftForAWhile();
    void someRowsCarryTheFaaFlagAndNullFields();
    void boundsAcrossTheAntimeridianContainBothSides_data();
    void boundsAcrossTheAntimeridianContainBothSides();
};

void TestReferenceSimulation::airportsFileSkipsRowsThatCannotBeFlown()
{
    // The fixture ends with a row without an IATA code, a short row and a text.
    QCOMPARE(fixtureData().airports().size(), size_t(48));
    ReferenceData missing;
    QString problem;
    QVERIFY(!missing.loadAirports(QStringLiteral("/nonexistent/airports.json"), &problem));
    QVERIFY(!problem.isEmpty());
}

void TestReferenceSimulation::listsAboutTheAskedNumberOfAircraft_data()
{
    QTest::addColumn<int>("aircraft");
    QTest::newRow("small") << 400;
    QTest::newRow("default-sized") << 12000;
    QTest::newRow("largest asked for") << 30000;
}

void TestReferenceSimulation::listsAboutTheAskedNumberOfAircraft()
{
    QFETCH(int, aircraft);
    const TrafficSimulation simulation(fixtureData(), options(aircraft, 3));
    std::vector<AircraftState> states;
    for (qint64 t : { noon, noon + 3 * 3600 }) {
        simulation.statesAt(t, states);
        QVERIFY2(std::abs(int(states.size()) - aircraft) < aircraft / 5,
            qPrintable(QStringLiteral("%1 listed for %2 asked").arg(states.size()).arg(aircraft)));
    }
}

void TestReferenceSimulation::sameSeedAndTimeGiveSameStates()
{
    const TrafficSimulation first(fixtureData(), options(800, 11));
    const TrafficSimulation second(fixtureData(), options(800, 11));
    std::vector<AircraftState> a, b, other;
    // The first has answered other instants before, so its caches are warm with other legs.
    first.statesAt(noon - 86400, other);
    first.statesAt(noon + 40000, other);
    first.statesAt(noon, a);
    second.statesAt(noon, b);
    QCOMPARE(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        QCOMPARE(a[i].slot, b[i].slot);
        QCOMPARE(a[i].lat, b[i].lat);
        QCOMPARE(a[i].lon, b[i].lon);
        QCOMPARE(a[i].altitude, b[i].altitude);
        QCOMPARE(a[i].positionTime, b[i].positionTime);
    }
    FeedWriter writerA(first), writerB(second);
    QByteArray bodyA, bodyB;
    writerA.writeLivePoll(a, {}, bodyA);
    writerB.writeLivePoll(b, {}, bodyB);
    QCOMPARE(bodyA, bodyB);
}

void TestReferenceSimulation::otherSeedGivesOtherTraffic()
{
    const TrafficSimulation first(fixtureData(), options(300, 1));
    const TrafficSimulation second(fixtureData(), options(300, 2));
    QVERIFY(QByteArray(first.identity(0).hexText) != QByteArray(second.identity(0).hexText)
        || first.identity(0).home != second.identity(0).home);
}

void TestReferenceSimulation::positionFifteenSecondsLaterFollowsSpeedAndHeading()
{
    const TrafficSimulation simulation(fixtureData(), options(1500, 5));
    std::vector<AircraftState> states;
    simulation.statesAt(noon, states);
    int checked = 0;
    for (const AircraftState& before : states) {
        // Aircraft heard once a minute have no report 15 s later to compare with.
        if (before.phase != FlightPhase::Cruise || simulation.identity(before.slot).reportInterval != 5)
            continue;
        const std::optional<AircraftState> after = simulation.reportedStateAt(before.slot, noon + 15);
        if (!after || after->phase != FlightPhase::Cruise || after->leg != before.leg)
            continue;
        const double seconds = double(after->positionTime - before.positionTime);
        QVERIFY(seconds >= 10 && seconds <= 20);
        const double distance = before.speed * seconds / 3600.0;
        const geo::LatLon predicted = geo::destination({ before.lat, before.lon }, before.heading, distance);
        const double miss = geo::distanceNm(predicted, { after->lat, after->lon });
        QVERIFY2(miss < 0.05 + 0.03 * distance,
            qPrintable(QStringLiteral("slot %1 missed by %2 nm over %3 nm").arg(before.slot).arg(miss).arg(distance)));
        QCOMPARE(after->altitude, before.altitude);
        ++checked;
    }
    QVERIFY2(checked > 200, qPrintable(QString::number(checked)));
}

void TestReferenceSimulation::climbAndDescentChangeAltitudeTheWayTheyReport()
{
    const TrafficSimulation simulation(fixtureData(), options(1500, 5));
    std::vector<AircraftState> states;
    simulation.statesAt(noon, states);
    int climbing = 0, descending = 0;
    for (const AircraftState& state : states) {
        const std::optional<AircraftState> later = simulation.exactStateAt(state.slot, double(state.positionTime) + 60);
        if (!later || later->phase != state.phase)
            continue;
        if (state.phase == FlightPhase::Climb) {
            QVERIFY(state.verticalRate > 0);
            QVERIFY(later->altitude > state.altitude);
            ++climbing;
        } else if (state.phase == FlightPhase::Descent) {
            QVERIFY(state.verticalRate < 0);
            QVERIFY(later->altitude < state.altitude);
            ++descending;
        } else if (state.phase == FlightPhase::TaxiOut || state.phase == FlightPhase::TaxiIn) {
            QCOMPARE(state.altitude, 0);
            QVERIFY(state.speed < 40);
        }
    }
    QVERIFY(climbing > 10);
    QVERIFY(descending > 10);
}

void TestReferenceSimulation::hexAddressesAreUniqueAndFindTheirAircraft()
{
    const TrafficSimulation simulation(fixtureData(), options(5000, 9));
    QSet<quint32> seen;
    for (int slot = 0; slot < simulation.slotCount(); ++slot) {
        const AircraftIdentity& id = simulation.identity(slot);
        QVERIFY(id.hex <= 0xFFFFFF);
        QVERIFY(!seen.contains(id.hex));
        seen.insert(id.hex);
        QCOMPARE(simulation.slotWithHex(id.hex), std::optional<int>(slot));
    }
}

void TestReferenceSimulation::aFullPollCarriesEachFlightNumberCallsignAndRegistrationOnce_data()
{
    QTest::addColumn<bool>("bundledAirports");
    QTest::addColumn<int>("aircraft");
    QTest::addColumn<quint64>("seed");
    QTest::addColumn<qint64>("time");
    // The instant the end-to-end tests' service is pinned to: 20 March 2026, 22:40 UTC.
    const qint64 endToEnd = 1774046400;
    QTest::newRow("end-to-end sky at its instant") << true << 12000 << quint64(1) << endToEnd;
    QTest::newRow("end-to-end sky 13 h later") << true << 12000 << quint64(1) << endToEnd + 13 * 3600 + 17 * 60;
    QTest::newRow("30,000 aircraft") << true << 30000 << quint64(1) << noon;
    QTest::newRow("other airports and seed") << false << 8000 << quint64(4) << noon - 5 * 86400;
    // More aircraft than the largest airlines have flight numbers for.
    QTest::newRow("airlines out of numbers") << false << 50000 << quint64(2) << noon;
}

void TestReferenceSimulation::aFullPollCarriesEachFlightNumberCallsignAndRegistrationOnce()
{
    QFETCH(bool, bundledAirports);
    QFETCH(int, aircraft);
    QFETCH(quint64, seed);
    QFETCH(qint64, time);
    const TrafficSimulation simulation(bundledAirports ? bundledData() : fixtureData(), options(aircraft, seed));
    std::vector<AircraftState> states;
    simulation.statesAt(time, states);
    QByteArray body;
    FeedWriter(simulation).writeLivePoll(states, {}, body);
    const QJsonObject planes = QJsonDocument::fromJson(body).object().value(QStringLiteral("planes")).toObject();
    QHash<QString, QString> flightNumbers, callsigns, registrations; // to the hex address that carries it
    // Four digits at most, below the block of cancelled flights.
    static const QRegularExpression plausible(QStringLiteral("^[A-Z0-9]{2}([1-9][0-9]{0,3})$"));
    int rows = 0;
    for (const QJsonValue& group : planes) {
        const QJsonObject byHex = group.toObject();
        for (auto it = byHex.begin(); it != byHex.end(); ++it) {
            ++rows;
            const QJsonArray row = it.value().toArray();
            const QString callsign = row.at(3).toString();
            const QString flightNumber = row.at(11).toString();
            // Alerts and searches ignore the dashes, so "B-HAB" and "BH-AB" would name one aircraft.
            const QString registration = row.at(2).toString().remove(QLatin1Char('-'));
            QVERIFY2(row.at(2).isNull() || (!registration.isEmpty() && !registrations.contains(registration)),
                qPrintable(QStringLiteral("%1 on %2 and %3")
                               .arg(row.at(2).toString(), registrations.value(registration), it.key())));
            if (!registration.isEmpty())
                registrations.insert(registration, it.key());
            QVERIFY2(callsign.isEmpty() || !callsigns.contains(callsign),
                qPrintable(QStringLiteral("%1 on %2 and %3").arg(callsign, callsigns.value(callsign), it.key())));
            QVERIFY2(flightNumber.isEmpty() || !flightNumbers.contains(flightNumber),
                qPrintable(
                    QStringLiteral("%1 on %2 and %3").arg(flightNumber, flightNumbers.value(flightNumber), it.key())));
            if (!callsign.isEmpty())
                callsigns.insert(callsign, it.key());
            if (flightNumber.isEmpty())
                continue;
            flightNumbers.insert(flightNumber, it.key());
            const QRegularExpressionMatch match = plausible.match(flightNumber);
            QVERIFY2(match.hasMatch() && match.captured(1).toInt() < 9000, qPrintable(flightNumber));
        }
    }
    QCOMPARE(rows, int(states.size()));
    QVERIFY(flightNumbers.size() > rows * 3 / 4);
    QVERIFY(registrations.size() > rows * 9 / 10);
}

void TestReferenceSimulation::registrationsKeepTheMarkOfTheAircraftsCountry_data()
{
    QTest::addColumn<bool>("bundledAirports");
    QTest::addColumn<int>("aircraft");
    QTest::addColumn<quint64>("seed");
    // Fleets larger than their country's usual series of registrations ("TC-J@@", "B-H@@" …).
    QTest::newRow("30,000 aircraft") << true << 30000 << quint64(1);
    QTest::newRow("50,000 aircraft") << false << 50000 << quint64(2);
}

void TestReferenceSimulation::registrationsKeepTheMarkOfTheAircraftsCountry()
{
    QFETCH(bool, bundledAirports);
    QFETCH(int, aircraft);
    QFETCH(quint64, seed);
    const ReferenceData& data = bundledAirports ? bundledData() : fixtureData();
    const TrafficSimulation simulation(data, options(aircraft, seed));
    // The nationality mark: what comes before the dash, or the letters before the first digit.
    static const QRegularExpression markPattern(QStringLiteral("^([A-Z0-9]{1,2})-[A-Z0-9]{3,}$|^([A-Z]{1,2})[0-9]"));
    // An airline's aircraft are registered in its country, a private one in its home airport's.
    QHash<QString, QString> markOf;
    for (int slot = 0; slot < simulation.slotCount(); ++slot) {
        const AircraftIdentity& id = simulation.identity(slot);
        const QString registration = QLatin1String(id.registration);
        const QRegularExpressionMatch match = markPattern.match(registration);
        QVERIFY2(match.hasMatch(), qPrintable(registration));
        const QString mark = match.captured(1) + match.captured(2);
        const QString country = id.airline >= 0
            ? QLatin1String(ReferenceData::airlines()[size_t(id.airline)].isoCountry)
            : QString::fromStdString(data.airports()[size_t(id.home)].country);
        const QString key = QString::number(id.airline >= 0) + country;
        QVERIFY2(markOf.value(key, mark) == mark,
            qPrintable(QStringLiteral("%1 of %2 beside %3").arg(registration, country, markOf.value(key))));
        markOf.insert(key, mark);
    }
}

void TestReferenceSimulation::coverageGapHidesTheAircraftForAWhile()
{
    const TrafficSimulation simulation(fixtureData(), options(1500, 5));
    for (int slot = 0; slot < simulation.slotCount(); ++slot) {
        const FlightLeg leg = simulation.legAt(slot, double(noon));
        if (!leg.flies || leg.gapEnd <= leg.gapStart || leg.gapStart > leg.taxiInEnd)
            continue;
        const qint64 inside = qint64(leg.gapStart) + 30;
        QVERIFY(!simulation.reportedStateAt(slot, inside));
        QVERIFY(simulation.exactStateAt(slot, double(inside)));
        QVERIFY(simulation.reportedStateAt(slot, qint64(leg.gapStart) - 120));
        QVERIFY(simulation.reportedStateAt(slot, qint64(leg.gapEnd) + 120));
        return;
    }
    QFAIL("no leg with a coverage gap");
}

void TestReferenceSimulation::someRowsCarryTheFaaFlagAndNullFields()
{
    const TrafficSimulation simulation(fixtureData(), options(3000, 5));
    std::vector<AircraftState> states;
    simulation.statesAt(noon, states);
    FeedWriter writer(simulation);
    QByteArray body;
    writer.writeLivePoll(states, {}, body);
    QVERIFY(body.contains("\"12\":{"));
    QVERIFY(body.contains(",null,"));
    QByteArray withoutFaa;
    writer.writeLivePoll(states, { nullptr, false, 0 }, withoutFaa);
    QVERIFY(!withoutFaa.contains("\"12\":{"));
}

void TestReferenceSimulation::boundsAcrossTheAntimeridianContainBothSides_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("unwrapped east beyond 180") << QByteArray("10,-40,190,170");
    QTest::newRow("wrapped west beyond east") << QByteArray("10,-40,-170,170");
    QTest::newRow("unwrapped west below -180") << QByteArray("10,-40,-170,-190");
}

void TestReferenceSimulation::boundsAcrossTheAntimeridianContainBothSides()
{
    QFETCH(QByteArray, text);
    QString problem;
    const std::optional<Bounds> bounds = Bounds::parse(text, &problem);
    QVERIFY2(bounds, qPrintable(problem));
    QVERIFY(bounds->contains(-17.7, 177.4));
    QVERIFY(bounds->contains(-21.2, -175.1));
    QVERIFY(bounds->contains(0, 180));
    QVERIFY(!bounds->contains(0, 160));
    QVERIFY(!bounds->contains(0, -160));
    QVERIFY(!bounds->contains(20, 175));
}

QTEST_GUILESS_MAIN(TestReferenceSimulation)
#include "tst_referencesimulation.moc"
