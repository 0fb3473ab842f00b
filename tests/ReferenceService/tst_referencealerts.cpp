#include "FlightIndex.h"
#include "ServiceTestSupport.h"

#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace refsvctest;

// The alert server: device registration, synchronisation and deletion, one-shot alerts, the
// editor's suggestions, and the notifications that fall due when simulated aircraft match.
class TestReferenceAlerts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void synchronisingStoresNewAlertsAndReturnsTheirIds();
    void anAlertIsMatchedByItsIdOrItsUuid();
    void alertsWithoutAValueAreLeftOut();
    void deletingRemovesTheAlert();
    void changingTheTokenKeepsTheAlerts();
    void anAlertFiresWhenItsAircraftComesOnTheMap();
    void anAlertForFlyingAircraftFiresAtOnceAndOnce();
    void anAreaAlertFiresOnlyInsideItsArea();
    void aOneShotAlertFiresForTheNextFlightOnly();
    void aMatchIsToldOnceHoweverTheDeviceAsks();
    void suggestionsFollowTheAlertKind_data();
    void suggestionsFollowTheAlertKind();
    void badAlertRequestsAreRefused_data();
    void badAlertRequestsAreRefused();

private:
    QUrl url(const QString& path) const { return m_service->baseUrl().resolved(QUrl(path)); }
    Fetched postForm(const QString& path, const QList<std::pair<QString, QString>>& fields);
    QJsonArray sync(const QString& token, const QJsonArray& alerts);
    QJsonArray due(const QString& token, qint64 lastId);
    // A slot whose next flight leaves between `from` and `to`, with that flight.
    std::pair<int, refsvc::FlightLeg> aircraftLeavingBetween(qint64 from, qint64 to, bool airline);

    // The service again on the same store, as after a restart.
    void restartService();

    QTemporaryDir m_storeFolder;
    std::unique_ptr<refsvc::ReferenceService> m_service;
    QNetworkAccessManager m_network;
    QString m_token;
    int m_tokens = 0;
};

namespace {

QJsonObject localAlert(
    int type, const QString& value, const QString& uuid, QJsonValue id = QJsonValue(QJsonValue::Null))
{
    // As the application uploads it: every attribute, null where absent.
    return QJsonObject { { QStringLiteral("alertID"), id }, { QStringLiteral("alertType"), type },
        { QStringLiteral("alertValue"), value }, { QStringLiteral("alertName"), value },
        { QStringLiteral("alertuuid"), uuid }, { QStringLiteral("alertIsOneShot"), QJsonValue(QJsonValue::Null) },
        { QStringLiteral("alertMaxLat"), 180 }, { QStringLiteral("alertMinLat"), -180 },
        { QStringLiteral("alertMaxLon"), 180 }, { QStringLiteral("alertMinLon"), -180 },
        { QStringLiteral("lastUpdated"), QJsonValue(QJsonValue::Null) },
        { QStringLiteral("alertTimesRun"), QJsonValue(QJsonValue::Null) } };
}

} // namespace

void TestReferenceAlerts::initTestCase()
{
    restartService();
}

void TestReferenceAlerts::restartService()
{
    refsvc::ServiceOptions options = fixtureOptions();
    options.passwordIterations = 1000;
    options.dataFile = m_storeFolder.filePath(QStringLiteral("reference-service.sqlite"));
    const std::optional<qint64> time = m_service ? std::optional<qint64>(m_service->now()) : std::nullopt;
    m_service.reset();
    m_service = std::make_unique<refsvc::ReferenceService>(fixtureData(), options);
    if (time)
        m_service->setFixedTime(time);
    QVERIFY(m_service->listen());
}

void TestReferenceAlerts::init()
{
    // A device of its own for every test, registered as the application registers it.
    m_service->setFixedTime(fixedNow);
    m_token = QStringLiteral("%1").arg(++m_tokens, 64, 16, QLatin1Char('a'));
    const Fetched registered = postForm(QStringLiteral("APNS/apns_new_device.php"),
        { { "cmd", "reg" }, { "token", m_token }, { "name", "net.skyvane.app" }, { "appversion", "1.0" },
            { "deviceversion", "12" }, { "debugDevice", "0" } });
    QCOMPARE(registered.status, 200);
    QCOMPARE(registered.json().object().value(QStringLiteral("success")).toInt(), 1);
}

Fetched TestReferenceAlerts::postForm(const QString& path, const QList<std::pair<QString, QString>>& fields)
{
    // Multipart form data of plain text parts, as the application's alert manager sends it.
    const Form form = multipartForm(fields);
    return fetch(m_network, url(path), "POST", form.body, form.contentType);
}

QJsonArray TestReferenceAlerts::sync(const QString& token, const QJsonArray& alerts)
{
    QList<std::pair<QString, QString>> fields { { "devicetoken", token } };
    if (!alerts.isEmpty()) {
        fields.append(std::pair<QString, QString>(
            QStringLiteral("deviceAlerts"), QString::fromUtf8(QJsonDocument(alerts).toJson(QJsonDocument::Indented))));
        fields.append(std::pair<QString, QString>(QStringLiteral("alertMode"), QStringLiteral("0")));
    }
    const Fetched fetched = postForm(QStringLiteral("APNS/sync_user_alerts.php"), fields);
    if (fetched.status != 200)
        qWarning("sync failed: %s", fetched.body.constData());
    return fetched.json().object().value(QStringLiteral("alerts")).toArray();
}

QJsonArray TestReferenceAlerts::due(const QString& token, qint64 lastId)
{
    // Asked as the application asks: a form POST with the last id it has shown.
    const Fetched fetched = postForm(QStringLiteral("APNS/due_notifications.php"),
        { { "devicetoken", token }, { "lastid", QString::number(lastId) } });
    if (fetched.status != 200)
        qWarning("notifications failed: %s", fetched.body.constData());
    return fetched.json().object().value(QStringLiteral("notifications")).toArray();
}

std::pair<int, refsvc::FlightLeg> TestReferenceAlerts::aircraftLeavingBetween(qint64 from, qint64 to, bool airline)
{
    const refsvc::TrafficSimulation& simulation = m_service->simulation();
    for (int slot = 0; slot < simulation.slotCount(); ++slot) {
        if ((simulation.identity(slot).airline >= 0) != airline || !simulation.identity(slot).hasRegistration)
            continue;
        if (simulation.exactStateAt(slot, double(from)))
            continue; // on the map already
        for (const refsvc::FlightLeg& leg : simulation.legsBetween(slot, double(from), double(to))) {
            if (leg.flies && leg.taxiOutStart > double(from) && leg.taxiOutStart < double(to)
                && leg.texts.hasFlightNumber)
                return { slot, leg };
        }
    }
    return { -1, {} };
}

void TestReferenceAlerts::synchronisingStoresNewAlertsAndReturnsTheirIds()
{
    QCOMPARE(sync(m_token, {}).size(), 0);
    const QJsonArray reply = sync(m_token,
        { localAlert(5, QStringLiteral("BAW"), QStringLiteral("UUID-ONE")),
            localAlert(3, QStringLiteral("7700"), QStringLiteral("UUID-TWO")) });
    QCOMPARE(reply.size(), 2);
    QSet<qint64> ids;
    for (const QJsonValue& value : reply) {
        const QJsonObject alert = value.toObject();
        QVERIFY(alert.value(QStringLiteral("alertid")).toDouble() > 0);
        ids.insert(qint64(alert.value(QStringLiteral("alertid")).toDouble()));
        for (const char* key : { "maxlat", "minlat", "maxlon", "minlon", "alerttype" })
            QVERIFY2(alert.value(QLatin1String(key)).isDouble(), key);
        QVERIFY(alert.value(QStringLiteral("alertUUID")).toString().startsWith(QLatin1String("UUID-")));
    }
    QCOMPARE(ids.size(), 2);
    // The server keeps them: a synchronise with nothing to upload returns them again.
    QCOMPARE(sync(m_token, {}), reply);
}

void TestReferenceAlerts::anAlertIsMatchedByItsIdOrItsUuid()
{
    const QJsonArray first = sync(m_token, { localAlert(0, QStringLiteral("G-ABCD"), QStringLiteral("UUID-R")) });
    const double id = first.first().toObject().value(QStringLiteral("alertid")).toDouble();
    // Known by its id now, with a new value.
    QJsonArray again = sync(m_token, { localAlert(0, QStringLiteral("G-ABCE"), QStringLiteral("UUID-R"), id) });
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.first().toObject().value(QStringLiteral("alertvalue")).toString(), QStringLiteral("G-ABCE"));
    // Known by its uuid alone, as an alert uploaded again before its id came back.
    again = sync(m_token, { localAlert(0, QStringLiteral("G-ABCF"), QStringLiteral("UUID-R")) });
    QCOMPARE(again.size(), 1);
    QCOMPARE(again.first().toObject().value(QStringLiteral("alertid")).toDouble(), id);
    QCOMPARE(again.first().toObject().value(QStringLiteral("alertvalue")).toString(), QStringLiteral("G-ABCF"));
    // Another device's id changes nothing here.
    QJsonObject foreign = localAlert(4, QStringLiteral("A320"), QStringLiteral("UUID-F"), id + 1000);
    QCOMPARE(sync(m_token, { foreign }).size(), 2);
}

void TestReferenceAlerts::alertsWithoutAValueAreLeftOut()
{
    QJsonObject empty = localAlert(5, QString(), QStringLiteral("UUID-E"));
    QJsonObject untyped = localAlert(5, QStringLiteral("DLH"), QStringLiteral("UUID-U"));
    untyped.insert(QStringLiteral("alertType"), QJsonValue(QJsonValue::Null));
    QJsonObject textType = localAlert(5, QStringLiteral("KLM"), QStringLiteral("UUID-T"));
    textType.insert(QStringLiteral("alertType"), QStringLiteral("5")); // numbers may come as text
    const QJsonArray reply = sync(m_token, { empty, untyped, textType });
    QCOMPARE(reply.size(), 1);
    QCOMPARE(reply.first().toObject().value(QStringLiteral("alertvalue")).toString(), QStringLiteral("KLM"));
}

void TestReferenceAlerts::deletingRemovesTheAlert()
{
    const QJsonArray stored = sync(m_token,
        { localAlert(5, QStringLiteral("UAL"), QStringLiteral("UUID-1")),
            localAlert(5, QStringLiteral("DAL"), QStringLiteral("UUID-2")) });
    const QString id = QString::number(qint64(stored.first().toObject().value(QStringLiteral("alertid")).toDouble()));
    const Fetched fetched = postForm(QStringLiteral("APNS/sync_user_alerts.php"),
        { { "devicetoken", m_token }, { "alertID", id }, { "alertMode", "1" } });
    QCOMPARE(fetched.status, 200);
    const QJsonArray left = fetched.json().object().value(QStringLiteral("alerts")).toArray();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first(), stored.last());
    // One never synchronised goes by its uuid, with the id 0.
    const Fetched byUuid = postForm(QStringLiteral("APNS/sync_user_alerts.php"),
        { { "devicetoken", m_token }, { "alertID", "0" }, { "alertMode", "1" }, { "alertUUID", "UUID-2" } });
    QCOMPARE(byUuid.status, 200);
    QCOMPARE(byUuid.json().object().value(QStringLiteral("alerts")).toArray().size(), 0);
}

void TestReferenceAlerts::changingTheTokenKeepsTheAlerts()
{
    const QJsonArray stored = sync(m_token, { localAlert(2, QStringLiteral("4CA87D"), QStringLiteral("UUID-H")) });
    const QString newToken = QString(64, QLatin1Char('f'));
    const Fetched changed = postForm(QStringLiteral("APNS/apns_change_device.php"),
        { { "cmd", "change" }, { "oldtoken", m_token }, { "newtoken", newToken }, { "name", "net.skyvane.app" } });
    QCOMPARE(changed.status, 200);
    QCOMPARE(sync(newToken, {}), stored);
    // The old token is no device any more.
    QCOMPARE(postForm(QStringLiteral("APNS/sync_user_alerts.php"), { { "devicetoken", m_token } }).status, 400);
}

void TestReferenceAlerts::anAlertFiresWhenItsAircraftComesOnTheMap()
{
    const auto [slot, leg] = aircraftLeavingBetween(fixedNow + 600, fixedNow + 3000, true);
    QVERIFY(slot >= 0);
    const QString hex = QLatin1String(m_service->simulation().identity(slot).hexText);
    const QJsonArray stored = sync(m_token, { localAlert(2, hex.toLower(), QStringLiteral("UUID-X")) });
    QCOMPARE(due(m_token, 0).size(), 0); // not on the map yet

    m_service->setFixedTime(fixedNow + 3600);
    const QJsonArray notifications = due(m_token, 0);
    QCOMPARE(notifications.size(), 1);
    const QJsonObject notification = notifications.first().toObject();
    QCOMPARE(qint64(notification.value(QStringLiteral("time")).toDouble()), qint64(std::floor(leg.taxiOutStart)));
    QCOMPARE(notification.value(QStringLiteral("alertid")), stored.first().toObject().value(QStringLiteral("alertid")));
    const QJsonObject payload = notification.value(QStringLiteral("payload")).toObject();
    const QJsonObject alert = payload.value(QStringLiteral("aps")).toObject().value(QStringLiteral("alert")).toObject();
    QCOMPARE(
        alert.value(QStringLiteral("loc-args")).toArray().first().toString(), QLatin1String(leg.texts.flightNumber));
    QVERIFY(alert.value(QStringLiteral("loc-key")).toString().contains(QLatin1String("%1$@")));
    QCOMPARE(payload.value(QStringLiteral("custom")).toObject().value(QStringLiteral("adshex")).toString(), hex);
    QCOMPARE(payload.value(QStringLiteral("custom")).toObject().value(QStringLiteral("flightno")).toString(),
        QLatin1String(leg.texts.flightNumber));
    // Once shown, it is not due again.
    const qint64 id = qint64(notification.value(QStringLiteral("id")).toDouble());
    QCOMPARE(due(m_token, id).size(), 0);
}

void TestReferenceAlerts::anAlertForFlyingAircraftFiresAtOnceAndOnce()
{
    // An airline's code names every flight of the airline (the beginning of their callsigns); the
    // ones under way when the alert is made are told at once, each once.
    const QJsonObject rows = liveRows(m_network, *m_service);
    QString hex;
    QString airline;
    for (auto it = rows.begin(); it != rows.end() && hex.isEmpty(); ++it) {
        const QJsonArray row = it.value().toArray();
        if (row.at(3).isString() && row.at(11).isString()) {
            hex = it.key();
            airline = row.at(3).toString().left(3);
        }
    }
    QVERIFY(!hex.isEmpty());
    sync(m_token, { localAlert(5, airline.toLower(), QStringLiteral("UUID-A")) });
    const QJsonArray notifications = due(m_token, 0);
    QVERIFY(!notifications.isEmpty());
    bool found = false;
    qint64 lastId = 0;
    for (const QJsonValue& value : notifications) {
        const QJsonObject notification = value.toObject();
        QCOMPARE(qint64(notification.value(QStringLiteral("time")).toDouble()), fixedNow);
        QVERIFY(qint64(notification.value(QStringLiteral("id")).toDouble()) > lastId); // in id order
        lastId = qint64(notification.value(QStringLiteral("id")).toDouble());
        found = found
            || notification.value(QStringLiteral("payload"))
                    .toObject()
                    .value(QStringLiteral("custom"))
                    .toObject()
                    .value(QStringLiteral("adshex"))
                == hex;
    }
    QVERIFY(found);
    QCOMPARE(due(m_token, lastId).size(), 0);
    // A minute on, still nothing new for the flights already told.
    m_service->setFixedTime(fixedNow + 60);
    for (const QJsonValue& value : due(m_token, lastId))
        QVERIFY(value.toObject().value(QStringLiteral("time")).toDouble() > double(fixedNow));
}

void TestReferenceAlerts::anAreaAlertFiresOnlyInsideItsArea()
{
    const auto [slot, leg] = aircraftLeavingBetween(fixedNow + 600, fixedNow + 3000, true);
    QVERIFY(slot >= 0);
    const refsvc::Airport& departure = fixtureData().airports()[size_t(leg.departure)];
    const QString hex = QLatin1String(m_service->simulation().identity(slot).hexText);
    QJsonObject around = localAlert(2, hex, QStringLiteral("UUID-IN"));
    around.insert(QStringLiteral("alertMaxLat"), departure.lat + 1);
    around.insert(QStringLiteral("alertMinLat"), departure.lat - 1);
    around.insert(QStringLiteral("alertMaxLon"), departure.lon + 1);
    around.insert(QStringLiteral("alertMinLon"), departure.lon - 1);
    QJsonObject elsewhere = around;
    elsewhere.insert(QStringLiteral("alertuuid"), QStringLiteral("UUID-OUT"));
    elsewhere.insert(QStringLiteral("alertMaxLat"), -departure.lat + 1);
    elsewhere.insert(QStringLiteral("alertMinLat"), -departure.lat - 1);
    sync(m_token, { around, elsewhere });
    m_service->setFixedTime(fixedNow + 3600);
    const QJsonArray notifications = due(m_token, 0);
    QCOMPARE(notifications.size(), 1);
    const QJsonArray stored = sync(m_token, {});
    QJsonValue insideId;
    for (const QJsonValue& alert : stored) {
        if (alert.toObject().value(QStringLiteral("alertUUID")).toString() == QLatin1String("UUID-IN"))
            insideId = alert.toObject().value(QStringLiteral("alertid"));
    }
    QCOMPARE(notifications.first().toObject().value(QStringLiteral("alertid")), insideId);
}

void TestReferenceAlerts::aOneShotAlertFiresForTheNextFlightOnly()
{
    const auto [slot, leg] = aircraftLeavingBetween(fixedNow + 600, fixedNow + 3000, true);
    QVERIFY(slot >= 0);
    const QString flightNumber = QLatin1String(leg.texts.flightNumber);
    const Fetched created = postForm(
        QStringLiteral("APNS/create_oneshot_alert.php"), { { "devicetoken", m_token }, { "flightno", flightNumber } });
    QCOMPARE(created.status, 200);
    QCOMPARE(created.json().object().value(QStringLiteral("success")).toInt(), 1);
    QCOMPARE(sync(m_token, {}).size(), 0); // not one of the device's standing alerts

    // Later that day the flight number has flown again; only its first flight is told.
    m_service->setFixedTime(fixedNow + 20 * 3600);
    const QJsonArray notifications = due(m_token, 0);
    QCOMPARE(notifications.size(), 1);
    const QJsonObject payload = notifications.first().toObject().value(QStringLiteral("payload")).toObject();
    QCOMPARE(
        payload.value(QStringLiteral("custom")).toObject().value(QStringLiteral("flightno")).toString(), flightNumber);
    QCOMPARE(payload.value(QStringLiteral("aps"))
                 .toObject()
                 .value(QStringLiteral("alert"))
                 .toObject()
                 .value(QStringLiteral("loc-key")),
        QStringLiteral("%@ is now being tracked"));
    // Its first flight after the request (another aircraft may fly the same number earlier).
    const double time = notifications.first().toObject().value(QStringLiteral("time")).toDouble();
    QVERIFY(time >= double(fixedNow) && time <= std::floor(leg.taxiOutStart));
}

void TestReferenceAlerts::aMatchIsToldOnceHoweverTheDeviceAsks()
{
    QJsonObject types = localAlert(4, QStringLiteral("B77"), QStringLiteral("UUID-T1"));
    sync(m_token, { types, localAlert(3, QStringLiteral("7"), QStringLiteral("UUID-T2")) });
    m_service->setFixedTime(fixedNow + 2 * 3600);
    // Asked again and again as if nothing had been shown, each flight is told once (a reply
    // holds at most 100), then nothing more: a push goes out once.
    QSet<qint64> told;
    qsizetype replies = 0;
    for (QJsonArray notifications = due(m_token, 0); !notifications.isEmpty(); notifications = due(m_token, 0)) {
        QVERIFY(++replies < 20);
        for (const QJsonValue& value : notifications) {
            const qint64 id = qint64(value.toObject().value(QStringLiteral("id")).toDouble());
            QVERIFY2(!told.contains(id), qPrintable(QString::number(id)));
            told.insert(id);
        }
    }
    QVERIFY(replies > 0);
    const qsizetype first = told.size();
    // Nor when the alert is saved again under a new name, nor after the service restarts.
    types.insert(QStringLiteral("alertName"), QStringLiteral("Triple sevens"));
    sync(m_token, { types });
    QCOMPARE(due(m_token, 0).size(), 0);
    restartService();
    QCOMPARE(due(m_token, 0).size(), 0);

    // Later flights are new matches, each told once, whenever the device asks.
    for (qint64 minutes = 10; minutes <= 120; minutes += 10) {
        m_service->setFixedTime(fixedNow + 2 * 3600 + minutes * 60);
        for (const QJsonValue& value : due(m_token, 0)) {
            const qint64 id = qint64(value.toObject().value(QStringLiteral("id")).toDouble());
            QVERIFY2(!told.contains(id), qPrintable(QString::number(id)));
            told.insert(id);
        }
        QCOMPARE(due(m_token, 0).size(), 0);
    }
    QVERIFY(told.size() > first);

    // A device the service does not know is refused.
    const Fetched unknown
        = postForm(QStringLiteral("APNS/due_notifications.php"), { { "devicetoken", QString(64, QLatin1Char('0')) } });
    QCOMPARE(unknown.status, 400);
}

void TestReferenceAlerts::suggestionsFollowTheAlertKind_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("data");
    QTest::newRow("squawk") << QStringLiteral("77") << 3 << QStringLiteral("7700");
    QTest::newRow("aircraft type") << QStringLiteral("a32") << 4 << QStringLiteral("A320");
    QTest::newRow("airline") << QStringLiteral("Lufthansa") << 5 << QStringLiteral("DLH");
    QTest::newRow("registration") << QStringLiteral("{reg}") << 0 << QStringLiteral("{reg}");
    QTest::newRow("hex code") << QStringLiteral("{hex}") << 2 << QStringLiteral("{hex}");
}

void TestReferenceAlerts::suggestionsFollowTheAlertKind()
{
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, data);
    const refsvc::AircraftIdentity& id = m_service->simulation().identity(3);
    for (QString* value : { &text, &data }) {
        value->replace(QStringLiteral("{reg}"), QLatin1String(id.registration));
        value->replace(QStringLiteral("{hex}"), QLatin1String(id.hexText));
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("text"), text);
    query.addQueryItem(QStringLiteral("type"), QString::number(type));
    const Fetched fetched
        = fetch(m_network, url(QStringLiteral("APPAPIv3/alertAutocomplete.php?") + query.toString(QUrl::FullyEncoded)));
    QCOMPARE(fetched.status, 200);
    const QJsonArray suggestions = fetched.json().array();
    QVERIFY(suggestions.size() <= 10);
    bool found = false;
    for (const QJsonValue& value : suggestions) {
        QVERIFY(value.toObject().value(QStringLiteral("title")).isString());
        found = found || value.toObject().value(QStringLiteral("data")).toString() == data;
    }
    QVERIFY2(found, fetched.body.constData());
}

void TestReferenceAlerts::badAlertRequestsAreRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("status");
    QTest::newRow("register without a token")
        << QStringLiteral("APNS/apns_new_device.php") << QStringList { "cmd", "reg" } << 400;
    QTest::newRow("register with another command")
        << QStringLiteral("APNS/apns_new_device.php")
        << QStringList { "cmd", "drop", "token", QString(64, QLatin1Char('a')) } << 400;
    QTest::newRow("register with a token that is no hex")
        << QStringLiteral("APNS/apns_new_device.php")
        << QStringList { "cmd", "reg", "token", "<script>alert(1)</script>" } << 400;
    QTest::newRow("synchronise without a token")
        << QStringLiteral("APNS/sync_user_alerts.php") << QStringList {} << 400;
    QTest::newRow("synchronise with broken JSON")
        << QStringLiteral("APNS/sync_user_alerts.php")
        << QStringList { "devicetoken", QString(64, QLatin1Char('b')), "deviceAlerts", "[{", "alertMode", "0" } << 400;
    QTest::newRow("synchronise with an object")
        << QStringLiteral("APNS/sync_user_alerts.php")
        << QStringList { "devicetoken", QString(64, QLatin1Char('b')), "deviceAlerts", "{}", "alertMode", "0" } << 400;
    QTest::newRow("delete without an id")
        << QStringLiteral("APNS/sync_user_alerts.php")
        << QStringList { "devicetoken", QString(64, QLatin1Char('b')), "alertMode", "1" } << 400;
    QTest::newRow("synchronise for an unknown device")
        << QStringLiteral("APNS/sync_user_alerts.php") << QStringList { "devicetoken", QString(64, QLatin1Char('c')) }
        << 400;
    QTest::newRow("one-shot for an unknown device")
        << QStringLiteral("APNS/create_oneshot_alert.php")
        << QStringList { "devicetoken", QString(64, QLatin1Char('c')), "flightno", "BA1" } << 400;
    QTest::newRow("one-shot without a flight") << QStringLiteral("APNS/create_oneshot_alert.php")
                                               << QStringList { "devicetoken", QString(64, QLatin1Char('b')) } << 400;
    QTest::newRow("one-shot with a quote")
        << QStringLiteral("APNS/create_oneshot_alert.php")
        << QStringList { "devicetoken", QString(64, QLatin1Char('b')), "flightno", "BA1'--" } << 400;
}

void TestReferenceAlerts::badAlertRequestsAreRefused()
{
    QFETCH(QString, path);
    QFETCH(QStringList, fields);
    QFETCH(int, status);
    QList<std::pair<QString, QString>> pairs;
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2)
        pairs.append({ fields[i], fields[i + 1] });
    const Fetched fetched = postForm(path, pairs);
    QCOMPARE(fetched.status, status);
    QCOMPARE(fetched.json().object().value(QStringLiteral("success")), QJsonValue(false));
    // The alert server takes posts only.
    QCOMPARE(fetch(m_network, url(path)).status, 405);
}

QTEST_MAIN(TestReferenceAlerts)
#include "tst_referencealerts.moc"
