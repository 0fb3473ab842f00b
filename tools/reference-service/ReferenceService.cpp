#include "ReferenceService.h"

#include "FormBody.h"
#include "GeoMath.h"
#include "PictureFactory.h"
#include "ServiceParams.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>

#include <cmath>

Q_LOGGING_CATEGORY(lcReferenceService, "skyvane.referenceservice")

namespace refsvc {

namespace {

// Requests here are small GETs and empty form POSTs; anything larger is refused before parsing.
constexpr qint64 maximumRequestBytes = 64 * 1024;
constexpr int idleTimeoutMs = 30000;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Counts what each connection sends and refuses a request that grows past the limit, and closes
// connections that stay idle, so that no client can hold the service's memory or sockets.
class GuardedTcpServer : public QTcpServer {
public:
    GuardedTcpServer(std::function<QByteArray()> refusal, QObject* parent)
        : QTcpServer(parent)
        , m_refusal(std::move(refusal))
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(idleTimeoutMs);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle->start();
        auto received = std::make_shared<qint64>(0);
        auto refused = std::make_shared<bool>(false);
        // Connected before the HTTP server's own handler, so it sees the bytes first.
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, idle, received, refused] {
            idle->start();
            if (*refused) {
                socket->readAll();
                return;
            }
            *received += socket->bytesAvailable();
            if (*received <= maximumRequestBytes)
                return;
            *refused = true;
            socket->readAll();
            socket->write(m_refusal());
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, [received] { *received = 0; });
        addPendingConnection(socket);
    }

private:
    std::function<QByteArray()> m_refusal;
};

} // namespace

class HttpFrontEnd : public QAbstractHttpServer {
public:
    explicit HttpFrontEnd(ReferenceService& service)
        : m_service(service)
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        QByteArray method;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get:
            method = "GET";
            break;
        case QHttpServerRequest::Method::Head:
            method = "HEAD";
            break;
        case QHttpServerRequest::Method::Post:
            method = "POST";
            break;
        default:
            method = "OTHER";
            break;
        }
        const QString path = request.url().path();
        if (path == QLatin1String("/reference/faults")) {
            socket->write(m_service.serialize(faultControl(request.query()), false));
            return true;
        }
        const Reply reply
            = m_service.replyTo(method, path, request.query(), request.body(), request.value("content-type"));
        const QByteArray serialized = m_service.serialize(reply, method == "HEAD");
        if (!m_service.faults().answer(path, reply, serialized, socket))
            socket->write(serialized);
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override
    {
        Reply reply { 404, "application/json", R"({"success":false,"payload":"Not found"})", false };
        socket->write(m_service.serialize(reply, false));
    }

private:
    // GET /reference/faults[?list=…]: sets the fault mode when a list is given (an empty one
    // turns it off), and tells what is in force, how many replies went wrong and the most
    // slow replies to one path that were under way at once.
    Reply faultControl(const QUrlQuery& query)
    {
        FaultInjector& faults = m_service.faults();
        if (query.hasQueryItem(QStringLiteral("list"))) {
            if (const auto problem = faults.configure(query.queryItemValue(QStringLiteral("list"), QUrl::FullyDecoded)))
                return Reply { 400, "application/json",
                    QJsonDocument(QJsonObject { { QStringLiteral("error"), *problem } }).toJson(QJsonDocument::Compact),
                    false };
        }
        QJsonObject outstanding;
        const auto most = faults.mostOutstanding();
        for (auto it = most.cbegin(); it != most.cend(); ++it)
            outstanding.insert(it.key(), it.value());
        const QJsonObject state { { QStringLiteral("faults"), faults.description() },
            { QStringLiteral("served"), faults.faultsServed() }, { QStringLiteral("mostOutstanding"), outstanding } };
        return Reply { 200, "application/json", QJsonDocument(state).toJson(QJsonDocument::Compact), false };
    }

    ReferenceService& m_service;
};

std::optional<int> ReferenceService::slotWithHex(const QString& hex) const
{
    static const QRegularExpression address(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!address.match(hex).hasMatch())
        return std::nullopt;
    return m_simulation.slotWithHex(hex.toUInt(nullptr, 16));
}

ReferenceService::ReferenceService(const ReferenceData& data, ServiceOptions options, QObject* parent)
    : QObject(parent)
    , m_data(data)
    , m_options(std::move(options))
    , m_simulation(data, m_options.simulation)
    , m_writer(m_simulation)
{
    m_writer.setPlaceholderIdentifiers(m_options.placeholderIdentifiers);
    if (const auto problem = m_faults.configure(m_options.faults))
        qCWarning(lcReferenceService) << "fault mode off:" << *problem;
    const auto get = [](Handler handler) { return Route { handler, Methods::Get }; };
    const auto getOrPost = [](Handler handler) { return Route { handler, Methods::GetOrPost }; };
    const auto post = [](Handler handler) { return Route { handler, Methods::Post }; };
    m_routes = {
        { QStringLiteral("/APPAPIv5/planeUpdate.php"), get(&ReferenceService::livePoll) },
        { QStringLiteral("/APPAPIv4/planeFlightPath.php"), get(&ReferenceService::livePath) },
        { QStringLiteral("/APPAPIv4/playback/planeFlightPath.php"), get(&ReferenceService::playbackPath) },
        { QStringLiteral("/APPAPIv4/playback/planeUpdate.php"), get(&ReferenceService::playbackChunk) },
        { QStringLiteral("/APPAPIv2/TARNPoll/tarnPOLL.php"), getOrPost(&ReferenceService::serverMessage) },
        { QStringLiteral("/APPAPIv2/TARNPoll/page.php"), get(&ReferenceService::messagePage) },
        { QStringLiteral("/APPAPIv2/vaa.php"), get(&ReferenceService::volcanicAsh) },
        { QStringLiteral("/APPAPIv3/playback/notfoundfaq.php"), get(&ReferenceService::notFoundFaq) },
        { QStringLiteral("/APPAPIv3/playback/previousFlights.php"), get(&ReferenceService::previousFlights) },
        { QStringLiteral("/APPAPIv3/playback/singleFlight.php"), get(&ReferenceService::singleFlight) },
        { QStringLiteral("/APPAPIv3/playback/getPlaneHistory.php"), get(&ReferenceService::planeHistory) },
        { QStringLiteral("/APPAPIv3/playback/getHistoricFlightData.php"), get(&ReferenceService::historicFlightData) },
        { QStringLiteral("/APPAPIv3/charts/catalogue.php"), get(&ReferenceService::chartCatalogue) },
        { QStringLiteral("/api.php"), get(&ReferenceService::webApi) },
        { QStringLiteral("/flightstatus/v1/getImage.php"), get(&ReferenceService::aircraftTypePicture) },
        { QStringLiteral("/flightstatus/v2/getLogo3x.php"), get(&ReferenceService::airlineLogo) },
        { QStringLiteral("/photos/photo.php"), get(&ReferenceService::photo) },
        { QStringLiteral("/account/auth/api/v1.php"), post(&ReferenceService::account) },
        { QStringLiteral("/APNS/apns_new_device.php"), post(&ReferenceService::registerDevice) },
        { QStringLiteral("/APNS/apns_change_device.php"), post(&ReferenceService::changeDevice) },
        { QStringLiteral("/APNS/sync_user_alerts.php"), post(&ReferenceService::syncAlerts) },
        { QStringLiteral("/APNS/create_oneshot_alert.php"), post(&ReferenceService::oneShotAlert) },
        { QStringLiteral("/APNS/due_notifications.php"), getOrPost(&ReferenceService::dueNotifications) },
        { QStringLiteral("/APPAPIv3/alertAutocomplete.php"), get(&ReferenceService::alertSuggestions) },
        { QStringLiteral("/SVAPI/api.php"), get(&ReferenceService::svApi) },
        { QStringLiteral("/APPAPIv2/tarnAppsInfoFree.php"), get(&ReferenceService::otherApplications) },
        { QStringLiteral("/web"), get(&ReferenceService::websitePage) },
        { QStringLiteral("/web/"), get(&ReferenceService::websitePage) },
        { QStringLiteral("/forum"), get(&ReferenceService::forumPage) },
        { QStringLiteral("/forum/"), get(&ReferenceService::forumPage) },
    };
    m_prefixRoutes = {
        { QStringLiteral("/photos/full/"), get(&ReferenceService::fullPhoto) },
        { QStringLiteral("/web/photo/"), get(&ReferenceService::photoPage) },
        { QStringLiteral("/APPAPIv3/charts/"), get(&ReferenceService::chartTile) },
        { QStringLiteral("/SVAPI/help/"), get(&ReferenceService::helpPage) },
        { QStringLiteral("/APPAPIv2/appicons/"), get(&ReferenceService::otherApplicationIcon) },
        { QStringLiteral("/web/"), get(&ReferenceService::websitePage) },
    };
}

ReferenceService::~ReferenceService() = default;

bool ReferenceService::listen(const QHostAddress& address, quint16 port)
{
    auto frontEnd = std::make_unique<HttpFrontEnd>(*this);
    const auto refusal = [this] { return serialize(error(413, QStringLiteral("Request too large")), false); };
    auto* tcpServer = new GuardedTcpServer(refusal, frontEnd.get());
    if (!tcpServer->listen(address, port)) {
        qCWarning(lcReferenceService) << "cannot listen:" << tcpServer->errorString();
        return false;
    }
    frontEnd->bind(tcpServer);
    m_port = tcpServer->serverPort();
    m_frontEnd = std::move(frontEnd);
    return true;
}

void ReferenceService::warmUp()
{
    snapshotAt(now());
    [[maybe_unused]] const FlightIndex& index = flightIndex();
    if (!store().isOpen())
        qCWarning(lcReferenceService) << "accounts and alerts are unavailable:" << store().problem();
}

QUrl ReferenceService::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_port));
}

qint64 ReferenceService::now() const
{
    if (m_options.fixedTime)
        return *m_options.fixedTime;
    return QDateTime::currentSecsSinceEpoch() + m_options.clockOffset;
}

void ReferenceService::setFixedTime(std::optional<qint64> time)
{
    m_options.fixedTime = time;
}

Reply ReferenceService::error(int status, const QString& message)
{
    return errorReply(status, message);
}

Reply ReferenceService::envelope(const QByteArray& payload)
{
    return envelopeReply(payload);
}

Reply ReferenceService::replyTo(const QByteArray& method, const QString& path, const QUrlQuery& query)
{
    return replyTo(method, path, query, {}, {});
}

Reply ReferenceService::replyTo(const QByteArray& method, const QString& path, const QUrlQuery& query,
    const QByteArray& body, const QByteArray& contentType)
{
    const Route* route = nullptr;
    if (const auto exact = m_routes.constFind(path); exact != m_routes.cend()) {
        route = &exact.value();
    } else {
        // The longest prefix that fits names the route.
        qsizetype longest = 0;
        for (const auto& [prefix, prefixRoute] : m_prefixRoutes) {
            if (path.startsWith(prefix) && path.size() > prefix.size() && prefix.size() > longest) {
                route = &prefixRoute;
                longest = prefix.size();
            }
        }
    }
    if (!route)
        return error(404, QStringLiteral("Not found"));
    if (method != "GET" && method != "HEAD" && method != "POST")
        return error(405, QStringLiteral("Method not allowed"));
    if ((method == "POST") != (route->methods == Methods::Post) && route->methods != Methods::GetOrPost)
        return error(405, QStringLiteral("Method not allowed"));
    QList<std::pair<QString, QString>> fields = query.queryItems(QUrl::FullyDecoded);
    if (method == "POST" && !body.isEmpty()) {
        // Form fields join the query's; a field named in both is a parameter given twice.
        QString problem;
        const std::optional<QList<std::pair<QString, QString>>> form = parseFormBody(contentType, body, &problem);
        if (!form)
            return error(400, problem);
        fields += *form;
    }
    Params params(std::move(fields), path);
    return (this->*(route->handler))(params);
}

QByteArray ReferenceService::serialize(const Reply& reply, bool headOnly) const
{
    QByteArray out;
    out.reserve(reply.body.size() + 320);
    out.append("HTTP/1.1 ");
    out.append(QByteArray::number(reply.status));
    out.append(' ');
    out.append(reasonPhrase(reply.status));
    out.append("\r\nContent-Type: ");
    out.append(reply.contentType);
    out.append("\r\nContent-Length: ");
    out.append(QByteArray::number(reply.body.size()));
    out.append("\r\nCache-Control: ");
    out.append(reply.cacheable ? "max-age=86400" : "no-cache");
    out.append("\r\nX-SV-S-TIME: ");
    out.append(QByteArray::number(now()));
    const QByteArray version = QByteArray::number(m_options.metadataVersion);
    out.append("\r\nX-SV-AIRPORTS-METADATA-VERSION: ");
    out.append(version);
    out.append("\r\nX-SV-MARKERS-METADATA-VERSION: ");
    out.append(version);
    out.append("\r\n\r\n");
    if (!headOnly)
        out.append(reply.body);
    return out;
}

ReferenceService::Snapshot& ReferenceService::snapshotAt(qint64 t)
{
    for (Snapshot& snapshot : m_snapshots) {
        if (snapshot.time == t)
            return snapshot;
    }
    if (m_snapshots.size() >= 3)
        m_snapshots.pop_front();
    Snapshot& snapshot = m_snapshots.emplace_back();
    snapshot.time = t;
    m_simulation.statesAt(t, snapshot.states);
    return snapshot;
}

Reply ReferenceService::livePoll(Params& params)
{
    const std::optional<bool> faa = params.flag(QStringLiteral("FAA"));
    const std::optional<qint64> ts = params.integer(QStringLiteral("ts"), 0, qint64(1) << 40);
    params.flag(QStringLiteral("background"));
    static const QRegularExpression boundsPattern(QStringLiteral("^[0-9eE.,+-]{7,128}$"));
    const std::optional<QString> boundsText = params.text(QStringLiteral("bounds"), boundsPattern, false);
    if (params.failed())
        return params.errorReply();
    std::optional<Bounds> bounds;
    if (boundsText) {
        QString message;
        bounds = Bounds::parse(boundsText->toLatin1(), &message);
        if (!bounds)
            return error(400, message);
    }
    const qint64 t = now();
    Snapshot& snapshot = snapshotAt(t);
    if (!bounds) {
        QByteArray& body = snapshot.fullPoll[*faa ? 1 : 0];
        if (body.isEmpty())
            m_writer.writeLivePoll(snapshot.states, { nullptr, *faa, 0 }, body);
        return json(body);
    }
    // A delta leaves out what has not moved since the client's last reply; a "ts" ahead of our
    // clock (a client clock running fast) is ignored rather than hiding everything.
    const qint64 notBefore = *ts > 0 && *ts <= t ? *ts : 0;
    QByteArray body;
    m_writer.writeLivePoll(snapshot.states, { &*bounds, *faa, notBefore }, body);
    return json(body);
}

Reply ReferenceService::livePath(Params& params)
{
    const std::optional<QString> hex = params.text(QStringLiteral("adshex"), hexPattern());
    const std::optional<qint64> timestamp = params.integer(QStringLiteral("timestamp"), 0, qint64(1) << 40);
    params.text(QStringLiteral("flightno"), designatorPattern(), false);
    if (params.failed())
        return params.errorReply();
    QByteArray body;
    const std::optional<int> slot = slotWithHex(*hex);
    if (!slot) {
        m_writer.writePath({}, body);
        return json(body);
    }
    // The path so far of the flight the aircraft is on at the asked time, never beyond our now.
    const double until = double(std::min(*timestamp, now()));
    const FlightLeg leg = m_simulation.legAt(*slot, until);
    m_writer.writePath(m_simulation.pathOf(leg, leg.taxiOutStart, until), body);
    return json(body);
}

Reply ReferenceService::playbackPath(Params& params)
{
    const std::optional<qint64> flightId = params.integer(QStringLiteral("flight_id"), 1, qint64(1) << 60);
    params.integer(QStringLiteral("timestamp"), 0, qint64(1) << 40);
    if (params.failed())
        return params.errorReply();
    QByteArray body;
    const std::optional<FlightLeg> leg = m_simulation.legWithFlightId(*flightId);
    if (!leg) {
        m_writer.writePath({}, body);
        return json(body);
    }
    m_writer.writePath(m_simulation.pathOf(*leg, leg->taxiOutStart, std::min(leg->taxiInEnd, double(now()))), body);
    return json(body);
}

Reply ReferenceService::playbackChunk(Params& params)
{
    // Replays start in 2000 at the earliest: every leg after that carries a flight identifier.
    const std::optional<qint64> utc = params.integer(QStringLiteral("utc"), 946684800, qint64(1) << 40);
    params.flag(QStringLiteral("firstPoll"));
    if (params.failed())
        return params.errorReply();
    const qint64 latest = now();
    for (const Chunk& chunk : m_chunks) {
        if (chunk.utc == *utc && chunk.latest == latest)
            return json(chunk.body);
    }
    if (m_chunks.size() >= 3)
        m_chunks.pop_front();
    Chunk& chunk = m_chunks.emplace_back();
    chunk.utc = *utc;
    chunk.latest = latest;
    m_writer.writePlaybackChunk(*utc, latest, chunk.body);
    return json(chunk.body);
}

Reply ReferenceService::webApi(Params& params)
{
    static const QRegularExpression requestPattern(QStringLiteral("^[A-Za-z]{1,32}$"));
    const std::optional<QString> request = params.text(QStringLiteral("r"), requestPattern);
    if (params.failed())
        return params.errorReply();
    if (*request == QLatin1String("metadata"))
        return metadataFile(params);
    if (*request == QLatin1String("aircraftMetadata"))
        return aircraftMetadata(params);
    if (*request == QLatin1String("spotlight"))
        return spotlight(params);
    if (*request == QLatin1String("historicSearch"))
        return historicSearch(params);
    if (*request == QLatin1String("airport"))
        return airportBoard(params);
    if (*request == QLatin1String("singlePhoto"))
        return singlePhoto(params);
    if (*request == QLatin1String("filterSearch"))
        return filterSearch(params);
    return error(400, QStringLiteral("Unknown request %1").arg(*request));
}

Reply ReferenceService::metadataFile(Params& params)
{
    static const QRegularExpression namePattern(QStringLiteral("^[a-z0-9_-]{1,32}$"));
    const std::optional<QString> name = params.text(QStringLiteral("f"), namePattern);
    if (params.failed())
        return params.errorReply();
    // Only the files we announce are served, each from a path of our own choosing.
    QString path;
    if (*name == QLatin1String("airports"))
        path = m_data.airportsPath();
    else if (*name == QLatin1String("markers"))
        path = QDir(m_options.resourcesDir).filePath(QStringLiteral("markers.json"));
    else
        return error(404, QStringLiteral("No metadata file %1").arg(*name));
    auto cached = m_metadataFiles.constFind(*name);
    if (cached == m_metadataFiles.cend()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return error(404, QStringLiteral("No metadata file %1").arg(*name));
        const QByteArray contents = file.readAll();
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(contents, &parseError);
        if (document.isNull())
            return error(404, QStringLiteral("No metadata file %1").arg(*name));
        cached = m_metadataFiles.insert(*name, document.toJson(QJsonDocument::Compact));
    }
    return envelope(cached.value());
}

Reply ReferenceService::spotlight(Params&)
{
    constexpr int maximumFlights = 1000;
    const Snapshot& snapshot = snapshotAt(now());
    QByteArray body = "{\"activeFlights\":[";
    int listed = 0;
    for (const AircraftState& state : snapshot.states) {
        if (state.phase == FlightPhase::TaxiOut || state.phase == FlightPhase::TaxiIn)
            continue;
        const FlightLeg leg = m_simulation.legAt(state.slot, double(state.positionTime));
        if (!leg.texts.hasFlightNumber || !leg.texts.hasCallsign)
            continue;
        if (listed++ > 0)
            body.append(',');
        body.append("{\"flightno\":");
        FeedWriter::appendString(body, leg.texts.flightNumber);
        body.append(",\"callsign\":");
        FeedWriter::appendString(body, leg.texts.callsign);
        if (leg.texts.hasRoute) {
            body.append(",\"route\":");
            FeedWriter::appendString(body, leg.texts.route);
        }
        body.append('}');
        if (listed == maximumFlights)
            break;
    }
    body.append("]}");
    return envelope(body);
}

Reply ReferenceService::serverMessage(Params& params)
{
    static const QRegularExpression bundlePattern(QStringLiteral("^[A-Za-z0-9.-]{1,200}$"));
    static const QRegularExpression versionPattern(QStringLiteral("^[A-Za-z0-9.-]{1,50}$"));
    params.text(QStringLiteral("bundleID"), bundlePattern);
    params.integer(
        QStringLiteral("lastMessage"), std::numeric_limits<qint64>::min() + 1, std::numeric_limits<qint64>::max());
    params.integer(
        QStringLiteral("seenVersion"), std::numeric_limits<qint64>::min() + 1, std::numeric_limits<qint64>::max());
    params.text(QStringLiteral("currentVersion"), versionPattern);
    if (params.failed())
        return params.errorReply();
    QJsonObject reply;
    const QString pages = baseUrl().toString() + QStringLiteral("APPAPIv2/TARNPoll/page.php?kind=%1&id=%2");
    if (m_options.latestVersion > 0) {
        reply.insert(QStringLiteral("version"),
            QJsonObject { { QStringLiteral("latestVersion"), m_options.latestVersion },
                { QStringLiteral("versionURL"), pages.arg(QStringLiteral("version")).arg(m_options.latestVersion) } });
    }
    if (m_options.messageId > 0) {
        reply.insert(QStringLiteral("message"),
            QJsonObject { { QStringLiteral("messageID"), m_options.messageId },
                { QStringLiteral("messageURL"), pages.arg(QStringLiteral("message")).arg(m_options.messageId) } });
    }
    return json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

Reply ReferenceService::messagePage(Params& params)
{
    static const QRegularExpression kindPattern(QStringLiteral("^(message|version)$"));
    const std::optional<QString> kind = params.text(QStringLiteral("kind"), kindPattern);
    const std::optional<qint64> id = params.integer(QStringLiteral("id"), 0, std::numeric_limits<qint64>::max());
    if (params.failed())
        return params.errorReply();
    const QString title = *kind == QLatin1String("version") ? QStringLiteral("Skyvane %1 is available").arg(*id)
                                                            : QStringLiteral("A message from Skyvane (%1)").arg(*id);
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + htmlEscaped(title)
        + "</title></head><body><h1>" + htmlEscaped(title)
        + "</h1><p>This page is served by the Skyvane reference service.</p></body></html>";
    return Reply { 200, "text/html; charset=utf-8", page, false };
}

Reply ReferenceService::volcanicAsh(Params&)
{
    struct Volcano {
        const char* name;
        double lat;
        double lon;
    };
    static const Volcano volcanoes[] = {
        { "Etna", 37.751, 14.994 },
        { "Sakurajima", 31.593, 130.657 },
        { "Popocatepetl", 19.023, -98.622 },
        { "Sheveluch", 56.653, 161.360 },
        { "Reventador", -0.077, -77.656 },
        { "Merapi", -7.541, 110.446 },
        { "Fuego", 14.473, -90.880 },
        { "Klyuchevskoy", 56.056, 160.642 },
    };
    // The advisories change every hour, the same for everyone asking within it.
    const quint64 hour = quint64(now() / 3600);
    QJsonObject reply;
    QJsonArray positions;
    int area = 0;
    for (const Volcano& volcano : volcanoes) {
        const quint64 h = (hour * 0x9E3779B97F4A7C15ull) ^ (quint64(volcano.lat * 1000 + 91000) * 0xBF58476D1CE4E5B9ull)
            ^ m_options.simulation.seed;
        const quint64 mixed = (h ^ (h >> 29)) * 0x94D049BB133111EBull;
        if ((mixed >> 60) % 2 == 0)
            continue;
        positions.append(QJsonObject { { QStringLiteral("name"), QLatin1String(volcano.name) },
            { QStringLiteral("lat"), volcano.lat }, { QStringLiteral("lon"), volcano.lon } });
        // A plume drifting downwind: a long oval starting at the vent.
        const double drift = double((mixed >> 8) % 360);
        const double length = 60 + double((mixed >> 20) % 190);
        const double width = 15 + double((mixed >> 32) % 45);
        const int corners = 6 + int((mixed >> 44) % 5);
        QJsonArray points;
        for (int i = 0; i < corners; ++i) {
            const double angle = 2 * M_PI * i / corners;
            const double along = length / 2 * (1 + std::cos(angle));
            const double across = width / 2 * std::sin(angle);
            const geo::LatLon axis = geo::destination({ volcano.lat, volcano.lon }, drift, along);
            const geo::LatLon corner = geo::destination(axis, std::fmod(drift + 90, 360), across);
            points.append(QJsonObject { { QStringLiteral("lat"), std::round(corner.lat * 1e4) / 1e4 },
                { QStringLiteral("lon"), std::round(corner.lon * 1e4) / 1e4 } });
        }
        reply.insert(
            QStringLiteral("VA%1-%2").arg(++area).arg(QLatin1String(volcano.name).toString().toUpper()), points);
    }
    reply.insert(QStringLiteral("position"), positions);
    return json(QJsonDocument(reply).toJson(QJsonDocument::Compact));
}

Reply ReferenceService::notFoundFaq(Params& params)
{
    const std::optional<QString> flight = params.text(QStringLiteral("flightno"), designatorPattern(), false);
    const std::optional<QString> hex = params.text(QStringLiteral("adshex"), hexPattern(), false);
    if (params.failed())
        return params.errorReply();
    if (flight.has_value() == hex.has_value())
        return error(400, QStringLiteral("Exactly one of flightno and adshex is expected"));
    const QString subject
        = flight ? QStringLiteral("Flight %1").arg(*flight) : QStringLiteral("Aircraft %1").arg(hex->toUpper());
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Not currently tracked</title>"
                            "</head><body><h1>"
        + htmlEscaped(subject)
        + " is not currently tracked</h1>"
          "<p>An aircraft appears on the map only while it is within reach of the receivers that feed the service and "
          "transmits its position. It may be on the ground, between flights, or over an area without coverage.</p>"
          "<p>Past flights can still be replayed from the flight history.</p></body></html>";
    return Reply { 200, "text/html; charset=utf-8", page, false };
}

Reply ReferenceService::aircraftTypePicture(Params& params)
{
    static const QRegularExpression typePattern(QStringLiteral("^[A-Za-z0-9-]{1,8}$"));
    const std::optional<QString> airline = params.text(QStringLiteral("airlineCode"), airlineCodePattern());
    const std::optional<QString> type = params.text(QStringLiteral("aircraftType"), typePattern);
    params.flag(QStringLiteral("skipFuzzy"), false);
    if (params.failed())
        return params.errorReply();
    const QByteArray code = airline->toLatin1();
    const QByteArray designator = type->toLatin1();
    return picture(
        "type:" + code + ':' + designator, [&] { return PictureFactory::aircraftTypePicture(code, designator); });
}

Reply ReferenceService::airlineLogo(Params& params)
{
    const std::optional<QString> airline = params.text(QStringLiteral("airlineCode"), airlineCodePattern());
    const std::optional<bool> thumb = params.flag(QStringLiteral("requestThumb"), false);
    params.text(QStringLiteral("hex"), hexPattern(), false);
    if (params.failed())
        return params.errorReply();
    const QByteArray code = airline->toLatin1();
    bool known = false;
    for (const Airline& entry : ReferenceData::airlines())
        known = known || code == entry.icao || code == entry.iata;
    if (!known)
        return error(404, QStringLiteral("No logo for %1").arg(*airline));
    const bool small = thumb.value_or(false);
    return picture(
        "logo:" + code + (small ? ":thumb" : ":full"), [&] { return PictureFactory::airlineLogo(code, small); });
}

Reply ReferenceService::picture(const QByteArray& key, const std::function<QByteArray()>& draw)
{
    auto it = m_pictures.constFind(key);
    if (it == m_pictures.cend()) {
        if (m_pictures.size() > 2000)
            m_pictures.clear();
        it = m_pictures.insert(key, draw());
    }
    return Reply { 200, "image/png", it.value(), true };
}

} // namespace refsvc
