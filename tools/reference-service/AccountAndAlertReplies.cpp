// The account service ("auth/api/v1.php") and the alert server ("APNS/…", the suggestions of the
// alert editor, and the notifications that are due for a device).

#include "FeedWriter.h"
#include "FlightIndex.h"
#include "ReferenceService.h"
#include "ServiceParams.h"
#include "ServiceStore.h"
#include "SimulationHash.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcReferenceService)

namespace refsvc {

namespace {

constexpr int maximumAlertsPerDevice = 200;
constexpr int maximumSuggestions = 10;
// Notification ids are the time in seconds times this, plus a part that tells apart the events
// of one second.
constexpr qint64 notificationIdsPerSecond = 4096;
constexpr qint64 longestNotificationWindow = 24 * 3600;
constexpr int maximumNotifications = 100;
// Aircraft looked at per alert when a broad value (a whole airline) matches many of them.
constexpr int maximumAircraftPerAlert = 150;
constexpr int areaSampleSeconds = 120;

// The account service answers with a message the application shows: {"response": text}.
Reply accountReply(int status, const QString& message)
{
    QJsonObject body { { QStringLiteral("response"), message } };
    if (status >= 200 && status < 300)
        body.insert(QStringLiteral("success"), true);
    Reply reply = jsonReply(compact(body));
    reply.status = status;
    return reply;
}

const QRegularExpression& tokenPattern()
{
    // Push tokens are the hexadecimal text of the token's bytes.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{16,256}$"));
    return pattern;
}

bool isEmailAddress(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("^[^@\\s]{1,64}@[^@\\s.]+(\\.[^@\\s.]+)+$"));
    // Temporary accounts are named by the application: "temp_<device id>_<number>".
    static const QRegularExpression temporary(QStringLiteral("^temp_[A-Za-z0-9-]{1,64}_[0-9]{1,20}$"));
    return text.size() <= 254 && (address.match(text).hasMatch() || temporary.match(text).hasMatch());
}

// A number sent as a JSON number or as text holding one.
std::optional<double> numberIn(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(number))
            return number;
    }
    return std::nullopt;
}

QJsonObject alertRecord(const ServiceStore::Alert& alert)
{
    return QJsonObject { { QStringLiteral("alertid"), double(alert.id) },
        { QStringLiteral("alertUUID"), alert.uuid.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(alert.uuid) },
        { QStringLiteral("alertvalue"), alert.value }, { QStringLiteral("alerttype"), alert.type },
        { QStringLiteral("maxlat"), alert.maxLat }, { QStringLiteral("minlat"), alert.minLat },
        { QStringLiteral("maxlon"), alert.maxLon }, { QStringLiteral("minlon"), alert.minLon } };
}

QString withoutDashes(QString text)
{
    return text.remove(QLatin1Char('-')).toUpper();
}

} // namespace

ServiceStore& ReferenceService::store()
{
    if (!m_store)
        m_store = std::make_unique<ServiceStore>(m_options.dataFile, m_options.passwordIterations);
    return *m_store;
}

Reply ReferenceService::storeUnavailable()
{
    return accountReply(500, QStringLiteral("The service cannot reach its store. Please try again later."));
}

Reply ReferenceService::account(Params& params)
{
    static const QRegularExpression actionPattern(QStringLiteral("^(login|create|request_reset)$"));
    const std::optional<QString> action = params.text(QStringLiteral("action"), actionPattern);
    const std::optional<QString> email = params.freeText(QStringLiteral("email"), 254);
    const bool reset = action == QLatin1String("request_reset");
    const std::optional<QString> password = params.freeText(QStringLiteral("password"), 128, !reset);
    const std::optional<QString> temporaryEmail = params.freeText(QStringLiteral("tmp_email"), 254, false);
    const std::optional<QString> temporaryPassword = params.freeText(QStringLiteral("tmp_password"), 128, false);
    const std::optional<QString> device = params.freeText(QStringLiteral("uuid"), 64, false);
    for (const char* field :
        { "model", "push_token", "bundle_id", "device_version", "app_version", "language", "country" })
        params.freeText(QLatin1String(field), 256, false);
    if (params.failed())
        return accountReply(400, params.errorMessage());
    if (!isEmailAddress(*email))
        return accountReply(400, QStringLiteral("Please enter a valid e-mail address."));
    ServiceStore& accounts = store();
    if (!accounts.isOpen())
        return storeUnavailable();
    const qint64 t = now();
    try {
        // A device that held a temporary account hands it over to the account it signs in to or
        // creates: the temporary one goes.
        const auto retireTemporary = [&] {
            if (temporaryEmail && temporaryPassword && temporaryEmail->startsWith(QLatin1String("temp_"))
                && temporaryEmail->compare(*email, Qt::CaseInsensitive) != 0
                && accounts.verifyPassword(*temporaryEmail, *temporaryPassword))
                accounts.deleteAccount(*temporaryEmail);
        };
        if (*action == QLatin1String("login")) {
            if (!accounts.verifyPassword(*email, *password))
                return accountReply(401, QStringLiteral("Incorrect email address or password"));
            retireTemporary();
            return accountReply(200, QStringLiteral("Logged in."));
        }
        if (*action == QLatin1String("create")) {
            if (password->size() < 8)
                return accountReply(400, QStringLiteral("Your password must be at least 8 characters long."));
            if (accounts.createAccount(*email, *password, device.value_or(QString()), t)
                == ServiceStore::CreateResult::Exists)
                return accountReply(409, QStringLiteral("An account with this email address already exists"));
            retireTemporary();
            return accountReply(200, QStringLiteral("Your account has been created."));
        }
        // The same answer whether or not the address has an account, so that the form cannot be
        // used to find out who has one. No mail leaves this service; the request is recorded.
        if (accounts.requestPasswordReset(*email, t))
            qCInfo(lcReferenceService) << "password reset requested for an account";
        return accountReply(
            200, QStringLiteral("If an account uses this address, instructions are on their way to it."));
    } catch (const SQLite::Exception& failure) {
        qCWarning(lcReferenceService) << "account store:" << failure.what();
        return storeUnavailable();
    }
}

Reply ReferenceService::registerDevice(Params& params)
{
    static const QRegularExpression command(QStringLiteral("^reg$"));
    params.text(QStringLiteral("cmd"), command);
    const std::optional<QString> token = params.text(QStringLiteral("token"), tokenPattern());
    const std::optional<QString> name = params.freeText(QStringLiteral("name"), 200, false);
    const std::optional<QString> appVersion = params.freeText(QStringLiteral("appversion"), 64, false);
    const std::optional<QString> deviceVersion = params.freeText(QStringLiteral("deviceversion"), 64, false);
    const std::optional<bool> debug = params.flag(QStringLiteral("debugDevice"), false);
    if (params.failed())
        return params.errorReply();
    if (!store().isOpen())
        return storeUnavailable();
    try {
        store().registerDevice({ token->toLower(), name.value_or(QString()), appVersion.value_or(QString()),
                                   deviceVersion.value_or(QString()), debug.value_or(false) },
            now());
    } catch (const SQLite::Exception& failure) {
        qCWarning(lcReferenceService) << "device store:" << failure.what();
        return storeUnavailable();
    }
    return jsonReply(R"({"success":1})");
}

Reply ReferenceService::changeDevice(Params& params)
{
    static const QRegularExpression command(QStringLiteral("^change$"));
    params.text(QStringLiteral("cmd"), command);
    const std::optional<QString> oldToken = params.text(QStringLiteral("oldtoken"), tokenPattern());
    const std::optional<QString> newToken = params.text(QStringLiteral("newtoken"), tokenPattern());
    const std::optional<QString> name = params.freeText(QStringLiteral("name"), 200, false);
    if (params.failed())
        return params.errorReply();
    if (!store().isOpen())
        return storeUnavailable();
    try {
        // A token the service never saw is simply registered afresh.
        if (!store().changeDeviceToken(oldToken->toLower(), newToken->toLower(), name.value_or(QString()), now()))
            store().registerDevice({ newToken->toLower(), name.value_or(QString()), {}, {}, false }, now());
    } catch (const SQLite::Exception& failure) {
        qCWarning(lcReferenceService) << "device store:" << failure.what();
        return storeUnavailable();
    }
    return jsonReply(R"({"success":1})");
}

Reply ReferenceService::syncAlerts(Params& params)
{
    const std::optional<QString> token = params.text(QStringLiteral("devicetoken"), tokenPattern());
    const std::optional<QString> uploaded = params.freeText(QStringLiteral("deviceAlerts"), 60000, false, true);
    const std::optional<qint64> mode = params.integer(QStringLiteral("alertMode"), 0, 1, false);
    // An alert never synchronised is deleted by its uuid, with the id 0.
    const std::optional<qint64> alertId
        = params.integer(QStringLiteral("alertID"), 0, std::numeric_limits<qint64>::max(), false);
    const std::optional<QString> alertUuid = params.freeText(QStringLiteral("alertUUID"), 64, false);
    if (params.failed())
        return params.errorReply();
    if (mode.value_or(0) == 1 && (!alertId || (*alertId == 0 && alertUuid.value_or(QString()).isEmpty())))
        return error(400, QStringLiteral("Deleting an alert takes its alertID, or its alertUUID with the id 0"));
    std::vector<ServiceStore::Alert> alerts;
    if (uploaded) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(uploaded->toUtf8(), &parseError);
        if (!document.isArray())
            return error(400, QStringLiteral("deviceAlerts must be a JSON array of alerts"));
        if (document.array().size() > maximumAlertsPerDevice)
            return error(400, QStringLiteral("A device keeps at most %1 alerts").arg(maximumAlertsPerDevice));
        for (const QJsonValue& value : document.array()) {
            // An alert without a kind or a value can never fire: it is left out.
            const QJsonObject object = value.toObject();
            const QString text = object.value(QStringLiteral("alertValue")).toString().trimmed();
            const std::optional<double> type = numberIn(object.value(QStringLiteral("alertType")));
            if (text.isEmpty() || text.size() > 64 || !type || *type < 0 || *type > 99)
                continue;
            ServiceStore::Alert alert;
            alert.value = text;
            alert.type = int(*type);
            alert.name = object.value(QStringLiteral("alertName")).toString().left(128);
            alert.uuid = object.value(QStringLiteral("alertuuid")).toString().left(64);
            alert.id = qint64(numberIn(object.value(QStringLiteral("alertID"))).value_or(0));
            const auto bound = [&](const char* key, double fallback, double limit) {
                const double number = numberIn(object.value(QLatin1String(key))).value_or(fallback);
                return std::clamp(number, -limit, limit);
            };
            alert.maxLat = bound("alertMaxLat", 180, 180);
            alert.minLat = bound("alertMinLat", -180, 180);
            alert.maxLon = bound("alertMaxLon", 180, 180);
            alert.minLon = bound("alertMinLon", -180, 180);
            alerts.push_back(alert);
        }
    }
    ServiceStore& devices = store();
    if (!devices.isOpen())
        return storeUnavailable();
    try {
        const qint64 t = now();
        if (!devices.hasDevice(token->toLower()))
            return error(400, QStringLiteral("Unknown device"));
        if (mode.value_or(0) == 1 && *alertId > 0)
            devices.deleteAlert(token->toLower(), *alertId);
        else if (mode.value_or(0) == 1)
            devices.deleteAlertWithUuid(token->toLower(), *alertUuid);
        for (const ServiceStore::Alert& alert : alerts) {
            if (devices.alertCount(token->toLower()) >= maximumAlertsPerDevice && alert.id <= 0 && alert.uuid.isEmpty())
                break;
            devices.upsertAlert(token->toLower(), alert, t);
        }
        QJsonArray reply;
        for (const ServiceStore::Alert& alert : devices.alertsOf(token->toLower(), false))
            reply.append(alertRecord(alert));
        return jsonReply(compact(QJsonObject { { QStringLiteral("alerts"), reply } }));
    } catch (const SQLite::Exception& failure) {
        qCWarning(lcReferenceService) << "alert store:" << failure.what();
        return storeUnavailable();
    }
}

Reply ReferenceService::oneShotAlert(Params& params)
{
    static const QRegularExpression flightPattern(QStringLiteral("^[A-Za-z0-9]{2,12}$"));
    const std::optional<QString> token = params.text(QStringLiteral("devicetoken"), tokenPattern());
    const std::optional<QString> flightNumber = params.text(QStringLiteral("flightno"), flightPattern);
    if (params.failed())
        return params.errorReply();
    if (!store().isOpen())
        return storeUnavailable();
    try {
        if (!store().hasDevice(token->toLower()))
            return error(400, QStringLiteral("Unknown device"));
        ServiceStore::Alert alert;
        alert.type = 5;
        alert.value = flightNumber->toUpper();
        alert.name = alert.value;
        alert.oneShot = true;
        store().upsertAlert(token->toLower(), alert, now());
    } catch (const SQLite::Exception& failure) {
        qCWarning(lcReferenceService) << "alert store:" << failure.what();
        return storeUnavailable();
    }
    return jsonReply(R"({"success":1})");
}

Reply ReferenceService::alertSuggestions(Params& params)
{
    const std::optional<QString> text = params.freeText(QStringLiteral("text"), 64);
    const std::optional<qint64> type = params.integer(QStringLiteral("type"), 0, 99);
    if (params.failed())
        return params.errorReply();
    const QString wanted = text->trimmed();
    QList<std::pair<QString, QString>> suggestions;
    if (!wanted.isEmpty()) {
        switch (*type) {
        case 0: // registrations
            for (const int slot : flightIndex().aircraftMatching(wanted, maximumSuggestions)) {
                const AircraftIdentity& id = m_simulation.identity(slot);
                suggestions.append({ QStringLiteral("%1 · %2").arg(QLatin1String(id.registration),
                                         QLatin1String(ReferenceData::aircraftTypes()[size_t(id.type)].fullName)),
                    QLatin1String(id.registration) });
            }
            break;
        case 2: // hex addresses
            for (int slot = 0; slot < m_simulation.slotCount() && suggestions.size() < maximumSuggestions; ++slot) {
                const AircraftIdentity& id = m_simulation.identity(slot);
                if (QLatin1String(id.hexText).startsWith(wanted, Qt::CaseInsensitive))
                    suggestions.append(
                        { QStringLiteral("%1 · %2").arg(QLatin1String(id.hexText), QLatin1String(id.registration)),
                            QLatin1String(id.hexText) });
            }
            std::sort(suggestions.begin(), suggestions.end());
            break;
        case 3: { // squawks of note
            static const std::pair<const char*, const char*> codes[] = {
                { "7500", "Unlawful interference" },
                { "7600", "Radio failure" },
                { "7700", "General emergency" },
                { "7000", "VFR (Europe)" },
                { "1200", "VFR (North America)" },
                { "2000", "Entering controlled airspace" },
            };
            for (const auto& [code, meaning] : codes) {
                if (QLatin1String(code).startsWith(wanted))
                    suggestions.append({ QStringLiteral("%1 · %2").arg(QLatin1String(code), QLatin1String(meaning)),
                        QLatin1String(code) });
            }
            // Then the codes the aircraft in the air are squawking now.
            QStringList live;
            for (const AircraftState& state : snapshotAt(now()).states) {
                const QString code = QLatin1String(state.texts.squawk);
                if (state.texts.hasSquawk && code.startsWith(wanted) && !live.contains(code))
                    live.append(code);
            }
            live.sort();
            for (const QString& code : live) {
                if (suggestions.size() < maximumSuggestions
                    && !std::any_of(
                        suggestions.cbegin(), suggestions.cend(), [&](const auto& s) { return s.second == code; }))
                    suggestions.append({ QStringLiteral("%1 · squawked now").arg(code), code });
            }
            break;
        }
        case 4:
            suggestions = aircraftTypeTerms(wanted, maximumSuggestions);
            break;
        default: // airlines and flight numbers
            suggestions = airlineAndFlightTerms(wanted, maximumSuggestions);
            break;
        }
    }
    QJsonArray reply;
    for (const auto& [title, data] : suggestions)
        reply.append(QJsonObject { { QStringLiteral("title"), title }, { QStringLiteral("data"), data } });
    return jsonReply(compact(reply));
}

bool ReferenceService::mayMatch(const ServiceStore::Alert& alert, int slot) const
{
    // What the aircraft's identity and timetable settle, before any of its flights is looked at.
    const AircraftIdentity& id = m_simulation.identity(slot);
    const QString value = alert.value.trimmed().toUpper();
    switch (alert.type) {
    case 0:
        return id.hasRegistration && withoutDashes(QLatin1String(id.registration)) == withoutDashes(value);
    case 2:
        return QLatin1String(id.hexText) == value;
    case 3:
        return true;
    case 4:
        return QLatin1String(ReferenceData::aircraftTypes()[size_t(id.type)].designator).startsWith(value);
    case 5:
        break;
    default:
        return false; // kinds the editor does not make never fire
    }
    // An airline code or a flight number: the beginning of a flight number or callsign.
    for (const bool outbound : { true, false }) {
        const FlightIndex::Designators names = flightIndex().designatorsOf({ slot, outbound });
        if ((!names.flightNumber.isEmpty() && names.flightNumber.startsWith(value)) || names.callsign.startsWith(value))
            return true;
    }
    return false;
}

bool ReferenceService::alertMatches(const ServiceStore::Alert& alert, int slot, const FlightLeg& leg) const
{
    if (!mayMatch(alert, slot))
        return false;
    const QString value = alert.value.trimmed().toUpper();
    switch (alert.type) {
    case 3:
        return leg.texts.hasSquawk && QLatin1String(leg.texts.squawk).startsWith(value);
    case 5:
        break;
    default:
        return true;
    }
    // A flight number names one direction of the aircraft's flights; an airline code all of them.
    return (m_simulation.identity(slot).airline >= 0 && QLatin1String(leg.texts.flightNumber).startsWith(value))
        || QLatin1String(leg.texts.callsign).startsWith(value);
}

Reply ReferenceService::dueNotifications(Params& params)
{
    const std::optional<QString> token = params.text(QStringLiteral("devicetoken"), tokenPattern());
    const std::optional<qint64> lastId = params.integer(QStringLiteral("lastid"), 0, qint64(1) << 52, false);
    if (params.failed())
        return params.errorReply();
    if (!store().isOpen())
        return storeUnavailable();
    const QString device = token->toLower();
    const qint64 t = now();
    // Every match of the last day is looked for at each request; the store remembers which were
    // found and told, so that each is told once however the device asks. Nothing older than a
    // day is told.
    const qint64 from = t - longestNotificationWindow;
    QList<ServiceStore::Alert> alerts;
    try {
        if (!store().hasDevice(device))
            return error(400, QStringLiteral("Unknown device"));
        alerts = store().alertsOf(device, true);
    } catch (const SQLite::Exception& failure) {
        qCWarning(lcReferenceService) << "alert store:" << failure.what();
        return storeUnavailable();
    }

    std::vector<ServiceStore::Notification> found;
    std::vector<qint64> finishedOneShots;
    for (const ServiceStore::Alert& alert : alerts) {
        const Bounds area { alert.maxLat, alert.minLat, alert.maxLon, alert.minLon };
        const bool anywhere
            = alert.maxLat >= 180 && alert.minLat <= -180 && alert.maxLon >= 180 && alert.minLon <= -180;
        // An aircraft is seen for an alert once per flight: when the flight comes on the map (or,
        // with an area, into it), or when the alert is made if the flight is under way by then. A
        // one-shot alert is told its first such flight only, however long ago.
        const double created = double(alert.createdAt);
        std::optional<ServiceStore::Notification> firstOneShot;
        int aircraft = 0;
        for (int slot = 0; slot < m_simulation.slotCount() && aircraft < maximumAircraftPerAlert; ++slot) {
            if (!mayMatch(alert, slot))
                continue;
            bool counted = false;
            const double legsFrom = alert.oneShot ? created : std::max(created, double(from));
            for (const FlightLeg& leg : m_simulation.legsBetween(slot, legsFrom, double(t))) {
                if (!leg.flies || leg.taxiInEnd <= created || !alertMatches(alert, slot, leg))
                    continue;
                if (!counted) {
                    counted = true;
                    ++aircraft;
                }
                std::optional<double> seen;
                const double start = std::max(leg.taxiOutStart, created);
                if (anywhere) {
                    seen = start;
                } else {
                    for (double at = std::ceil(start); at < leg.taxiInEnd && at <= double(t); at += areaSampleSeconds) {
                        const std::optional<AircraftState> state = m_simulation.exactStateAt(slot, at);
                        if (state && area.contains(state->lat, state->lon)) {
                            seen = at;
                            break;
                        }
                    }
                }
                if (!seen || *seen > double(t))
                    continue;
                const qint64 time = qint64(std::floor(*seen));
                const AircraftIdentity& id = m_simulation.identity(slot);
                const bool numbered = leg.texts.hasFlightNumber && id.airline >= 0;
                const QString designator = numbered ? QString::fromLatin1(leg.texts.flightNumber)
                    : leg.texts.hasCallsign         ? QString::fromLatin1(leg.texts.callsign)
                                                    : QString::fromLatin1(id.registration);
                QJsonObject custom { { QStringLiteral("adshex"), QLatin1String(id.hexText) } };
                if (numbered)
                    custom.insert(QStringLiteral("flightno"), QLatin1String(leg.texts.flightNumber));
                const QJsonObject text = alert.oneShot
                    ? QJsonObject { { QStringLiteral("loc-key"), QStringLiteral("%@ is now being tracked") },
                          { QStringLiteral("loc-args"), QJsonArray { designator } } }
                    : QJsonObject { { QStringLiteral("loc-key"), QStringLiteral("%1$@ matches your alert %2$@") },
                          { QStringLiteral("loc-args"),
                              QJsonArray { designator, alert.name.isEmpty() ? alert.value : alert.name } } };
                const QJsonObject payload { { QStringLiteral("aps"),
                                                QJsonObject { { QStringLiteral("alert"), text },
                                                    { QStringLiteral("sound"), QStringLiteral("cabinbong.aiff") } } },
                    { QStringLiteral("custom"), custom } };
                ServiceStore::Notification event;
                event.id = time * notificationIdsPerSecond
                    + qint64(hash::mix(quint64(alert.id), quint64(leg.flightId)) % quint64(notificationIdsPerSecond));
                event.alertId = alert.id;
                event.flightId = leg.flightId;
                event.departure = qint64(std::floor(leg.taxiOutStart));
                event.time = time;
                event.payload = compact(payload);
                if (alert.oneShot) {
                    if (!firstOneShot || event.time < firstOneShot->time)
                        firstOneShot = event;
                } else {
                    found.push_back(event);
                }
            }
        }
        if (firstOneShot)
            found.push_back(*firstOneShot);
        // A one-shot alert whose flight is a day gone has nothing more to say.
        if (firstOneShot && firstOneShot->time < from)
            finishedOneShots.push_back(alert.id);
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

    found.erase(
        std::remove_if(found.begin(), found.end(), [&](const auto& event) { return event.time < from; }), found.end());
    QList<ServiceStore::Notification> untold;
    try {
        store().recordNotifications(device, found);
        for (const qint64 alertId : finishedOneShots)
            store().deleteAlert(device, alertId);
        // Kept a day longer than anything is looked for, so that no match is found twice.
        store().forgetNotificationsBefore(device, from - longestNotificationWindow);
        untold = store().takeUntoldNotifications(device, lastId.value_or(0), from, maximumNotifications);
    } catch (const SQLite::Exception& failure) {
        qCWarning(lcReferenceService) << "alert store:" << failure.what();
        return storeUnavailable();
    }
    QJsonArray notifications;
    for (const ServiceStore::Notification& event : std::as_const(untold))
        notifications.append(QJsonObject { { QStringLiteral("id"), double(event.id) },
            { QStringLiteral("time"), double(event.time) }, { QStringLiteral("alertid"), double(event.alertId) },
            { QStringLiteral("payload"), QJsonDocument::fromJson(event.payload).object() } });
    return jsonReply(compact(QJsonObject { { QStringLiteral("notifications"), notifications } }));
}

} // namespace refsvc
