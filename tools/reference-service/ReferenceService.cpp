#include "ReferenceService.h"

#include "GeoMath.h"
#include "PictureFactory.h"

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
#include <QTimer>
#include <QTimeZone>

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
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    default: return "Status";
    }
}

QByteArray htmlEscaped(const QString& text)
{
    return text.toHtmlEscaped().toUtf8();
}

// Counts what each connection sends and refuses a request that grows past the limit, and closes
// connections that stay idle, so that no client can hold the service's memory or sockets.
class GuardedTcpServer : public QTcpServer {
public:
    GuardedTcpServer(std::function<QByteArray()> refusal, QObject* parent) : QTcpServer(parent), m_refusal(std::move(refusal)) {}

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
    explicit HttpFrontEnd(ReferenceService& service) : m_service(service) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override
    {
        QByteArray method;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get: method = "GET"; break;
        case QHttpServerRequest::Method::Head: method = "HEAD"; break;
        case QHttpServerRequest::Method::Post: method = "POST"; break;
        default: method = "OTHER"; break;
        }
        const Reply reply = m_service.replyTo(method, request.url().path(), request.query());
        socket->write(m_service.serialize(reply, method == "HEAD"));
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override
    {
        Reply reply{404, "application/json", R"({"success":false,"payload":"Not found"})", false};
        socket->write(m_service.serialize(reply, false));
    }

private:
    ReferenceService& m_service;
};

// The query of one request, read strictly: a parameter given twice, a number with anything but
// digits, or a text outside its pattern is a bad request.
class ReferenceService::Params {
public:
    explicit Params(const QUrlQuery& query) : m_query(query) {}

    std::optional<qint64> integer(const QString& key, qint64 min, qint64 max, bool required = true)
    {
        const std::optional<QString> value = raw(key, required);
        if (!value)
            return std::nullopt;
        static const QRegularExpression digits(QStringLiteral("^-?[0-9]{1,18}$"));
        bool ok = digits.match(*value).hasMatch();
        const qint64 number = ok ? value->toLongLong(&ok) : 0;
        if (!ok || number < min || number > max) {
            fail(QStringLiteral("Parameter %1 must be a whole number from %2 to %3").arg(key).arg(min).arg(max));
            return std::nullopt;
        }
        return number;
    }

    std::optional<bool> flag(const QString& key, bool required = true)
    {
        const std::optional<qint64> value = integer(key, 0, 1, required);
        return value ? std::optional<bool>(*value == 1) : std::nullopt;
    }

    std::optional<QString> text(const QString& key, const QRegularExpression& pattern, bool required = true)
    {
        const std::optional<QString> value = raw(key, required);
        if (!value)
            return std::nullopt;
        if (!pattern.match(*value).hasMatch()) {
            fail(QStringLiteral("Parameter %1 is malformed").arg(key));
            return std::nullopt;
        }
        return value;
    }

    [[nodiscard]] bool has(const QString& key) const { return m_query.hasQueryItem(key); }
    [[nodiscard]] bool failed() const { return !m_error.isEmpty(); }
    [[nodiscard]] Reply errorReply() const { return ReferenceService::error(400, m_error); }

private:
    std::optional<QString> raw(const QString& key, bool required)
    {
        const QStringList values = m_query.allQueryItemValues(key, QUrl::FullyDecoded);
        if (values.isEmpty()) {
            if (required)
                fail(QStringLiteral("Missing parameter %1").arg(key));
            return std::nullopt;
        }
        if (values.size() > 1) {
            fail(QStringLiteral("Parameter %1 is given more than once").arg(key));
            return std::nullopt;
        }
        return values.first();
    }

    void fail(const QString& message)
    {
        if (m_error.isEmpty())
            m_error = message;
    }

    const QUrlQuery& m_query;
    QString m_error;
};

namespace {

// Marker identifiers: hex addresses, and the client's own seasonal marker "S4NTA1", which the
// service simply does not know.
const QRegularExpression& hexPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z]{1,8}$"));
    return pattern;
}

const QRegularExpression& designatorPattern()
{
    // Flight numbers and callsigns; the client prints a missing one as "(null)".
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z0-9-]{0,16}|\\(null\\))$"));
    return pattern;
}

const QRegularExpression& airlineCodePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9]{2,4}$"));
    return pattern;
}

} // namespace

std::optional<int> ReferenceService::slotWithHex(const QString& hex) const
{
    static const QRegularExpression address(QStringLiteral("^[0-9A-Fa-f]{6}$"));
    if (!address.match(hex).hasMatch())
        return std::nullopt;
    return m_simulation.slotWithHex(hex.toUInt(nullptr, 16));
}

ReferenceService::ReferenceService(const ReferenceData& data, ServiceOptions options, QObject* parent)
    : QObject(parent), m_data(data), m_options(std::move(options)), m_simulation(data, m_options.simulation),
      m_writer(m_simulation)
{
    m_routes = {
        {QStringLiteral("/APPAPIv5/planeUpdate.php"), &ReferenceService::livePoll},
        {QStringLiteral("/APPAPIv4/planeFlightPath.php"), &ReferenceService::livePath},
        {QStringLiteral("/APPAPIv4/playback/planeFlightPath.php"), &ReferenceService::playbackPath},
        {QStringLiteral("/APPAPIv4/playback/planeUpdate.php"), &ReferenceService::playbackChunk},
        {QStringLiteral("/APPAPIv2/TARNPoll/tarnPOLL.php"), &ReferenceService::serverMessage},
        {QStringLiteral("/APPAPIv2/TARNPoll/page.php"), &ReferenceService::messagePage},
        {QStringLiteral("/APPAPIv2/vaa.php"), &ReferenceService::volcanicAsh},
        {QStringLiteral("/APPAPIv3/playback/notfoundfaq.php"), &ReferenceService::notFoundFaq},
        {QStringLiteral("/api.php"), &ReferenceService::webApi},
        {QStringLiteral("/flightstatus/v1/getImage.php"), &ReferenceService::aircraftTypePicture},
        {QStringLiteral("/flightstatus/v2/getLogo3x.php"), &ReferenceService::airlineLogo},
        {QStringLiteral("/photos/photo.php"), &ReferenceService::photo},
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
    QByteArray body = "{\"success\":false,\"payload\":";
    FeedWriter::appendString(body, message.toUtf8());
    body.append('}');
    return Reply{status, "application/json", body, false};
}

Reply ReferenceService::envelope(const QByteArray& payload)
{
    return json("{\"success\":true,\"payload\":" + payload + "}");
}

Reply ReferenceService::replyTo(const QByteArray& method, const QString& path, const QUrlQuery& query)
{
    const auto route = m_routes.constFind(path);
    if (route == m_routes.cend())
        return error(404, QStringLiteral("Not found"));
    if (method != "GET" && method != "HEAD" && method != "POST")
        return error(405, QStringLiteral("Method not allowed"));
    if (method == "POST" && path != QLatin1String("/APPAPIv2/TARNPoll/tarnPOLL.php"))
        return error(405, QStringLiteral("Method not allowed"));
    Params params(query);
    return (this->*route.value())(params);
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
            m_writer.writeLivePoll(snapshot.states, {nullptr, *faa, 0}, body);
        return json(body);
    }
    // A delta leaves out what has not moved since the client's last reply; a "ts" ahead of our
    // clock (a client clock running fast) is ignored rather than hiding everything.
    const qint64 notBefore = *ts > 0 && *ts <= t ? *ts : 0;
    QByteArray body;
    m_writer.writeLivePoll(snapshot.states, {&*bounds, *faa, notBefore}, body);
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

FlightLeg ReferenceService::detailLeg(int slot, std::optional<qint64> flightId) const
{
    if (flightId) {
        if (const std::optional<FlightLeg> leg = m_simulation.legWithFlightId(*flightId); leg && leg->slot == slot)
            return *leg;
    }
    // Between flights the aircraft's last flight is the one to tell about.
    const double t = double(now());
    FlightLeg leg = m_simulation.legAt(slot, t);
    if (!leg.flies || t < leg.taxiOutStart) {
        const FlightLeg previous = m_simulation.legAt(slot, t - m_simulation.identity(slot).legLength);
        if (previous.flies)
            return previous;
    }
    return leg;
}

namespace {

qint64 roundedToFiveMinutes(double t)
{
    return qint64(std::llround(t / 300.0)) * 300;
}

// Offset of the airport's local time from GMT at an instant; an airport without a known zone gets
// the nearest whole hour of its longitude.
int offsetFromGmt(const Airport& airport, qint64 at)
{
    const QTimeZone zone(QByteArray::fromStdString(airport.timeZone));
    if (!airport.timeZone.empty() && zone.isValid())
        return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(at, Qt::UTC));
    return int(std::lround(airport.lon / 15.0)) * 3600;
}

QString dateText(qint64 secondsSince1970)
{
    return QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd"));
}

QString number(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

Reply ReferenceService::aircraftMetadata(Params& params)
{
    const std::optional<QString> hex = params.text(QStringLiteral("adshex"), hexPattern());
    params.integer(QStringLiteral("type"), -1000000, 1000000);
    params.text(QStringLiteral("flightno"), designatorPattern(), false);
    params.text(QStringLiteral("callsign"), designatorPattern(), false);
    const std::optional<bool> isPlayback = params.flag(QStringLiteral("isPlayback"), false);
    const std::optional<bool> isPoll = params.flag(QStringLiteral("isPoll"), false);
    const std::optional<qint64> flightId = params.integer(QStringLiteral("flightID"), 1, qint64(1) << 60, false);
    if (params.failed())
        return params.errorReply();
    if (isPlayback.has_value() == isPoll.has_value())
        return error(400, QStringLiteral("Exactly one of isPlayback and isPoll is expected"));
    const std::optional<int> slot = slotWithHex(*hex);
    if (!slot)
        return error(404, QStringLiteral("Unknown aircraft"));

    const AircraftIdentity& id = m_simulation.identity(*slot);
    const AircraftType& type = ReferenceData::aircraftTypes()[size_t(id.type)];
    const Airline* airline = id.airline >= 0 ? &ReferenceData::airlines()[size_t(id.airline)] : nullptr;
    const FlightLeg leg = detailLeg(*slot, flightId);
    const qint64 t = now();
    const quint64 salt = quint64(id.hex) * 2654435761u;

    QJsonObject statusData;
    QJsonObject dynamic;
    if (leg.flies) {
        const Airport& from = m_data.airports()[size_t(leg.departure)];
        const Airport& to = m_data.airports()[size_t(leg.arrival)];
        statusData.insert(QStringLiteral("departureApt"), QString::fromStdString(from.iata));
        statusData.insert(QStringLiteral("arrivalApt"), QString::fromStdString(to.iata));
        statusData.insert(QStringLiteral("depOffset"), offsetFromGmt(from, qint64(leg.taxiOutStart)));
        statusData.insert(QStringLiteral("arrOffset"), offsetFromGmt(to, qint64(leg.taxiInEnd)));
        if (airline) {
            const qint64 departureScheduled = roundedToFiveMinutes(leg.taxiOutStart - leg.delayMinutes * 60.0);
            const qint64 arrivalScheduled = departureScheduled + roundedToFiveMinutes(leg.taxiInEnd - leg.taxiOutStart + 600);
            statusData.insert(QStringLiteral("depSchdUTC"), double(departureScheduled));
            statusData.insert(QStringLiteral("arrSchdUTC"), double(arrivalScheduled));
            statusData.insert(QStringLiteral("depEstUTC"), std::floor(leg.taxiOutStart));
            statusData.insert(QStringLiteral("arrEstUTC"), std::floor(leg.taxiInEnd));
            if (double(t) >= leg.taxiOutStart)
                statusData.insert(QStringLiteral("depActUTC"), std::floor(leg.taxiOutStart));
            if (double(t) >= leg.taxiInEnd)
                statusData.insert(QStringLiteral("arrActUTC"), std::floor(leg.taxiInEnd));
        }
        const double at = std::clamp(double(t), leg.taxiOutStart, leg.taxiInEnd - 1);
        if (const std::optional<AircraftState> state = m_simulation.exactStateAt(*slot, at)) {
            const double altitude = state->altitude;
            const double windSpeed = 5 + double(salt % 60);
            const double windDirection = double((salt >> 8) % 360);
            const double headwind = windSpeed * std::cos((windDirection - state->heading) * M_PI / 180.0);
            const double trueAirSpeed = std::max(0.0, state->speed + headwind);
            const double temperature = std::max(-56.5, 15.0 - 1.98 * altitude / 1000.0);
            const double soundSpeed = 661.47 * std::sqrt((temperature + 273.15) / 288.15);
            const double indicated = trueAirSpeed / (1.0 + 0.02 * altitude / 1000.0);
            const double selected = state->phase == FlightPhase::Descent ? std::max(0.0, std::floor(altitude / 4000.0) * 1000.0)
                                                                         : leg.cruiseAltitude;
            dynamic.insert(QStringLiteral("trueAirSpeed"), number(trueAirSpeed, 0));
            dynamic.insert(QStringLiteral("indicatedAirSpeed"), number(indicated, 0));
            dynamic.insert(QStringLiteral("mach"), number(trueAirSpeed / soundSpeed, 3));
            dynamic.insert(QStringLiteral("vertRate"), number(state->verticalRate, 0));
            dynamic.insert(QStringLiteral("selectedAltitude"), number(std::round(selected / 100.0) * 100.0, 0));
            dynamic.insert(QStringLiteral("rollAngle"), number(0.0, 1));
            dynamic.insert(QStringLiteral("magneticHeading"), number(std::fmod(state->heading + 360.0 - 4.0, 360.0), 0));
            dynamic.insert(QStringLiteral("targetHeading"), number(state->heading, 0));
            dynamic.insert(QStringLiteral("trackAngle"), number(state->heading, 0));
            dynamic.insert(QStringLiteral("windSpeed"), number(windSpeed, 0));
            dynamic.insert(QStringLiteral("windDirection"), number(windDirection, 0));
            dynamic.insert(QStringLiteral("outsideAirTemperature"), number(temperature, 0));
            dynamic.insert(QStringLiteral("barometer"), number(1013.2 - double(salt % 200) / 10.0, 1));
        }
    }

    QJsonObject payload;
    payload.insert(QStringLiteral("statusData"), statusData);
    payload.insert(QStringLiteral("dynamic"), dynamic);
    if (isPoll) {
        return envelope(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    }

    QJsonArray photos;
    if (airline && id.hasRegistration && salt % 10 != 0) {
        for (int index = 0; index < 2; ++index) {
            const QString photoUrl = baseUrl().toString()
                + QStringLiteral("photos/photo.php?adshex=%1&index=%2&size=").arg(QLatin1String(id.hexText)).arg(index);
            photos.append(QJsonObject{{QStringLiteral("thumbnailPath"), photoUrl + QStringLiteral("thumb")},
                                      {QStringLiteral("fullPath"), photoUrl + QStringLiteral("full")},
                                      {QStringLiteral("authorText"), QStringLiteral("Skyvane reference photo %1").arg(index + 1)}});
        }
    }
    payload.insert(QStringLiteral("photos"), photos);

    QJsonObject flightData;
    if (leg.flies) {
        const Airport& from = m_data.airports()[size_t(leg.departure)];
        const Airport& to = m_data.airports()[size_t(leg.arrival)];
        flightData.insert(QStringLiteral("routing"), QJsonArray{QString::fromStdString(from.iata), QString::fromStdString(to.iata)});
        const int minutes = int((leg.taxiInEnd - leg.taxiOutStart) / 60.0);
        flightData.insert(QStringLiteral("journeyTime"), QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0')));
    }
    if (airline) {
        static const char* const weeks[] = {"1234567", "12345", "1357", "246", "67", "1234567"};
        flightData.insert(QStringLiteral("daysOfOperation"), QLatin1String(weeks[salt % 6]));
        flightData.insert(QStringLiteral("serviceType"), airline->cargo ? QStringLiteral("Scheduled Cargo") : QStringLiteral("Scheduled Passenger"));
        flightData.insert(QStringLiteral("seats"), QString::number(airline->cargo ? 0 : type.seats));
        flightData.insert(QStringLiteral("freightClass"), airline->cargo ? QStringLiteral("Freighter") : QStringLiteral("Belly"));
        flightData.insert(QStringLiteral("freightCapacity"), QStringLiteral("%1 t").arg(airline->cargo ? 100 : type.seats / 20));
        QJsonArray classes{QStringLiteral("Economy")};
        if (type.seats > 150)
            classes.append(QStringLiteral("Business"));
        if (type.seats > 280)
            classes.append(QStringLiteral("First"));
        flightData.insert(QStringLiteral("passengerClasses"), airline->cargo ? QJsonArray() : classes);
        QJsonArray codeshares;
        if (leg.texts.hasFlightNumber && salt % 3 == 0) {
            const Airline& partner = ReferenceData::airlines()[size_t((salt >> 4) % ReferenceData::airlines().size())];
            if (&partner != airline)
                codeshares.append(QStringLiteral("%1%2").arg(QLatin1String(partner.iata)).arg(1000 + int(salt % 8000)));
        }
        flightData.insert(QStringLiteral("codeshares"), codeshares);
    }
    payload.insert(QStringLiteral("flightData"), flightData);

    QJsonObject aircraftData;
    const qint64 firstFlight = 1262304000 + qint64(salt % (15 * 365)) * 86400; // 2010 onwards
    aircraftData.insert(QStringLiteral("aircraftFullType"), QLatin1String(type.fullName));
    aircraftData.insert(QStringLiteral("typeCode"), QLatin1String(type.designator));
    aircraftData.insert(QStringLiteral("engineString"), QLatin1String(type.engines));
    aircraftData.insert(QStringLiteral("aircraftAgeString"), QStringLiteral("%1 years").arg(number(double(t - firstFlight) / (365.25 * 86400), 1)));
    aircraftData.insert(QStringLiteral("firstFlightDate"), dateText(firstFlight));
    aircraftData.insert(QStringLiteral("rolloutDate"), dateText(firstFlight - 21 * 86400));
    aircraftData.insert(QStringLiteral("deliveredDate"), dateText(firstFlight + 35 * 86400));
    aircraftData.insert(QStringLiteral("registeredDate"), dateText(firstFlight + 30 * 86400));
    aircraftData.insert(QStringLiteral("constructionNumber"), QString::number(1000 + salt % 60000));
    aircraftData.insert(QStringLiteral("lineNumber"), QString::number(100 + (salt >> 16) % 9000));
    if (airline) {
        aircraftData.insert(QStringLiteral("airlineICAO"), QLatin1String(airline->icao));
        aircraftData.insert(QStringLiteral("aicraftOperator"), QLatin1String(airline->name));
        aircraftData.insert(QStringLiteral("airlineATCCallsign"), QLatin1String(airline->atcCallsign));
    }
    payload.insert(QStringLiteral("aircraftData"), aircraftData);
    return envelope(QJsonDocument(payload).toJson(QJsonDocument::Compact));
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
    params.integer(QStringLiteral("lastMessage"), std::numeric_limits<qint64>::min() + 1, std::numeric_limits<qint64>::max());
    params.integer(QStringLiteral("seenVersion"), std::numeric_limits<qint64>::min() + 1, std::numeric_limits<qint64>::max());
    params.text(QStringLiteral("currentVersion"), versionPattern);
    if (params.failed())
        return params.errorReply();
    QJsonObject reply;
    const QString pages = baseUrl().toString() + QStringLiteral("APPAPIv2/TARNPoll/page.php?kind=%1&id=%2");
    if (m_options.latestVersion > 0) {
        reply.insert(QStringLiteral("version"),
                     QJsonObject{{QStringLiteral("latestVersion"), m_options.latestVersion},
                                 {QStringLiteral("versionURL"), pages.arg(QStringLiteral("version")).arg(m_options.latestVersion)}});
    }
    if (m_options.messageId > 0) {
        reply.insert(QStringLiteral("message"),
                     QJsonObject{{QStringLiteral("messageID"), m_options.messageId},
                                 {QStringLiteral("messageURL"), pages.arg(QStringLiteral("message")).arg(m_options.messageId)}});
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
    return Reply{200, "text/html; charset=utf-8", page, false};
}

Reply ReferenceService::volcanicAsh(Params&)
{
    struct Volcano {
        const char* name;
        double lat;
        double lon;
    };
    static const Volcano volcanoes[] = {
        {"Etna", 37.751, 14.994},        {"Sakurajima", 31.593, 130.657}, {"Popocatepetl", 19.023, -98.622},
        {"Sheveluch", 56.653, 161.360},  {"Reventador", -0.077, -77.656}, {"Merapi", -7.541, 110.446},
        {"Fuego", 14.473, -90.880},      {"Klyuchevskoy", 56.056, 160.642},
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
        positions.append(QJsonObject{{QStringLiteral("name"), QLatin1String(volcano.name)},
                                     {QStringLiteral("lat"), volcano.lat}, {QStringLiteral("lon"), volcano.lon}});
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
            const geo::LatLon axis = geo::destination({volcano.lat, volcano.lon}, drift, along);
            const geo::LatLon corner = geo::destination(axis, std::fmod(drift + 90, 360), across);
            points.append(QJsonObject{{QStringLiteral("lat"), std::round(corner.lat * 1e4) / 1e4},
                                      {QStringLiteral("lon"), std::round(corner.lon * 1e4) / 1e4}});
        }
        reply.insert(QStringLiteral("VA%1-%2").arg(++area).arg(QLatin1String(volcano.name).toString().toUpper()), points);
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
    const QString subject = flight ? QStringLiteral("Flight %1").arg(*flight) : QStringLiteral("Aircraft %1").arg(hex->toUpper());
    const QByteArray page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Not currently tracked</title>"
                            "</head><body><h1>" + htmlEscaped(subject) + " is not currently tracked</h1>"
        "<p>An aircraft appears on the map only while it is within reach of the receivers that feed the service and "
        "transmits its position. It may be on the ground, between flights, or over an area without coverage.</p>"
        "<p>Past flights can still be replayed from the flight history.</p></body></html>";
    return Reply{200, "text/html; charset=utf-8", page, false};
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
    return picture("type:" + code + ':' + designator, [&] { return PictureFactory::aircraftTypePicture(code, designator); });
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
    return picture("logo:" + code + (small ? ":thumb" : ":full"), [&] { return PictureFactory::airlineLogo(code, small); });
}

Reply ReferenceService::photo(Params& params)
{
    static const QRegularExpression sizePattern(QStringLiteral("^(thumb|full)$"));
    const std::optional<QString> hex = params.text(QStringLiteral("adshex"), hexPattern());
    const std::optional<qint64> index = params.integer(QStringLiteral("index"), 0, 1);
    const std::optional<QString> size = params.text(QStringLiteral("size"), sizePattern);
    if (params.failed())
        return params.errorReply();
    const std::optional<int> slot = slotWithHex(*hex);
    if (!slot)
        return error(404, QStringLiteral("Unknown aircraft"));
    const AircraftIdentity& id = m_simulation.identity(*slot);
    const QByteArray airline = id.airline >= 0 ? QByteArray(ReferenceData::airlines()[size_t(id.airline)].icao) : QByteArray("PVT");
    const bool thumb = *size == QLatin1String("thumb");
    const QByteArray key = "photo:" + QByteArray(id.hexText) + ':' + QByteArray::number(*index) + (thumb ? ":thumb" : ":full");
    return picture(key, [&] { return PictureFactory::photo(id.registration, airline, int(*index), thumb); });
}

Reply ReferenceService::picture(const QByteArray& key, const std::function<QByteArray()>& draw)
{
    auto it = m_pictures.constFind(key);
    if (it == m_pictures.cend()) {
        if (m_pictures.size() > 2000)
            m_pictures.clear();
        it = m_pictures.insert(key, draw());
    }
    return Reply{200, "image/png", it.value(), true};
}

} // namespace refsvc
