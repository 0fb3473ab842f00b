#include "ReferenceService.h"

#include "PictureFactory.h"

#include <QAbstractHttpServer>
#include <QDateTime>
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
    using QTcpServer::QTcpServer;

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
        connect(socket, &QTcpSocket::readyRead, socket, [socket, idle, received, refused] {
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
            const QByteArray body = R"({"success":false,"payload":"Request too large"})";
            socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, [received] { *received = 0; });
        addPendingConnection(socket);
    }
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

const QRegularExpression& hexPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{6}$"));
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
    auto* tcpServer = new GuardedTcpServer(frontEnd.get());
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

Reply ReferenceService::livePath(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::playbackPath(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::playbackChunk(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::webApi(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::metadataFile(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::aircraftMetadata(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::spotlight(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::serverMessage(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::messagePage(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::volcanicAsh(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::notFoundFaq(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::aircraftTypePicture(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::airlineLogo(Params&)
{
    return error(404, QStringLiteral("Not found"));
}

Reply ReferenceService::photo(Params&)
{
    return error(404, QStringLiteral("Not found"));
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

FlightLeg ReferenceService::detailLeg(int slot, std::optional<qint64> flightId) const
{
    if (flightId) {
        if (const std::optional<FlightLeg> leg = m_simulation.legWithFlightId(*flightId); leg && leg->slot == slot)
            return *leg;
    }
    const double t = double(now());
    FlightLeg leg = m_simulation.legAt(slot, t);
    if (!leg.flies || t < leg.taxiOutStart) {
        const FlightLeg previous = m_simulation.legAt(slot, t - m_simulation.identity(slot).legLength);
        if (previous.flies)
            return previous;
    }
    return leg;
}

} // namespace refsvc
