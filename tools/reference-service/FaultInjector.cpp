#include "FaultInjector.h"

#include "ReferenceService.h"
#include "SimulationHash.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace refsvc {

namespace {

constexpr qsizetype kHugeBytes = 50 * 1024 * 1024;
constexpr qsizetype kLongText = 1024 * 1024;
constexpr int kTrickleSteps = 30;

std::optional<FaultInjector::Mode> modeNamed(const QString& name)
{
    static const QHash<QString, FaultInjector::Mode> modes {
        { QStringLiteral("malformed"), FaultInjector::Mode::Malformed },
        { QStringLiteral("slow"), FaultInjector::Mode::Slow },
        { QStringLiteral("huge"), FaultInjector::Mode::Huge },
        { QStringLiteral("refused"), FaultInjector::Mode::Refused },
        { QStringLiteral("reset"), FaultInjector::Mode::Reset },
        { QStringLiteral("status"), FaultInjector::Mode::Status },
    };
    const auto it = modes.constFind(name);
    return it == modes.cend() ? std::nullopt : std::optional(it.value());
}

QByteArray replaced(const QByteArray& body, const QRegularExpression& pattern, const QString& by)
{
    return QString::fromUtf8(body).replace(pattern, by).toUtf8();
}

// Numbers that stand as values (after "[", "," or ":"), not inside texts.
const QRegularExpression& valueNumbers()
{
    static const QRegularExpression pattern(QStringLiteral("(?<=[\\[,:])-?[0-9][0-9.eE+-]*"));
    return pattern;
}

} // namespace

std::optional<QString> FaultInjector::configure(const QString& list)
{
    std::vector<Mode> modes;
    double share = 1.0;
    QString pathPrefix;
    int slowSeconds = 60;
    for (const QString& item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString word = item.trimmed();
        bool ok = true;
        if (word.startsWith(QLatin1String("share="))) {
            share = word.mid(6).toDouble(&ok);
            ok = ok && share >= 0 && share <= 1;
        } else if (word.startsWith(QLatin1String("path="))) {
            pathPrefix = word.mid(5);
            ok = pathPrefix.startsWith(QLatin1Char('/'));
        } else if (word.startsWith(QLatin1String("slow="))) {
            slowSeconds = word.mid(5).toInt(&ok);
            ok = ok && slowSeconds >= 0 && slowSeconds <= 3600;
        } else if (const auto mode = modeNamed(word)) {
            modes.push_back(*mode);
        } else {
            ok = false;
        }
        if (!ok)
            return QStringLiteral("\"%1\" is no fault mode or setting").arg(word);
    }
    m_list = list;
    m_modes = std::move(modes);
    m_share = share;
    m_pathPrefix = pathPrefix;
    m_slowSeconds = slowSeconds;
    m_counter = 0;
    m_mostOutstanding.clear();
    for (auto it = m_outstanding.cbegin(); it != m_outstanding.cend(); ++it)
        m_mostOutstanding[it.key()] = it.value();
    return std::nullopt;
}

QByteArray FaultInjector::malformed(const QByteArray& body, int variant)
{
    switch (variant % kMalformedVariants) {
    case 0:
        return QByteArrayLiteral("<html><body>502 Bad Gateway</body></html>");
    case 1:
        return body.left(body.size() / 2);
    case 2:
        return {};
    case 3:
        return QByteArray(100000, '[') + QByteArray(100000, ']');
    case 4: // every number a text
        return replaced(body, valueNumbers(), QStringLiteral("\"\\0\""));
    case 5: { // every text that is a value an array
        static const QRegularExpression texts(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\"(?!\\s*:)"));
        return replaced(body, texts, QStringLiteral("[]"));
    }
    case 6: { // every key missing: renamed
        static const QRegularExpression keys(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"(?=\\s*:)"));
        return replaced(body, keys, QStringLiteral("\"\\1_gone\""));
    }
    case 7:
        return replaced(body, valueNumbers(), QStringLiteral("1e999"));
    case 8:
        return replaced(body, valueNumbers(), QStringLiteral("-1.7976931348623157e308"));
    case 9: // coordinates and everything else out of range
        return replaced(body, valueNumbers(), QStringLiteral("999999999"));
    default: { // the first text of the reply 1 MB long
        const qsizetype start = body.indexOf('"');
        const qsizetype end = start < 0 ? -1 : body.indexOf('"', start + 1);
        if (end < 0)
            return '"' + QByteArray(kLongText, 'A') + '"';
        return body.left(start + 1) + QByteArray(kLongText, 'A') + body.mid(end);
    }
    }
}

bool FaultInjector::answer(const QString& path, const Reply& reply, const QByteArray& serialized, QTcpSocket* socket)
{
    if (m_modes.empty() || !path.startsWith(m_pathPrefix) || path.startsWith(QLatin1String("/reference/")))
        return false;
    const quint64 n = m_counter++;
    // Deterministic: the same list over the same requests fails the same ones.
    if (hash::unit(hash::splitmix(n + 1)) >= m_share)
        return false;
    const Mode mode = m_modes[n % m_modes.size()];
    const int variant = int(n / m_modes.size());
    ++m_served;
    const qsizetype headerEnd = serialized.indexOf("\r\n\r\n") + 4;
    const QByteArray headers = serialized.left(headerEnd);
    switch (mode) {
    case Mode::Malformed: {
        const QByteArray body = malformed(reply.body, variant);
        QByteArray out = headers;
        static const QRegularExpression length(QStringLiteral("Content-Length: [0-9]+"));
        out = replaced(out, length, QStringLiteral("Content-Length: %1").arg(body.size()));
        socket->write(out + body);
        return true;
    }
    case Mode::Slow:
        trickle(path, serialized, socket);
        return true;
    case Mode::Huge: {
        QByteArray out = headers;
        static const QRegularExpression length(QStringLiteral("Content-Length: [0-9]+"));
        out = replaced(out, length, QStringLiteral("Content-Length: %1").arg(reply.body.size() + kHugeBytes));
        socket->write(out + reply.body + QByteArray(kHugeBytes, ' '));
        return true;
    }
    case Mode::Refused:
        socket->abort();
        return true;
    case Mode::Reset: {
        socket->write(headers + reply.body.left(reply.body.size() / 2));
        QPointer<QTcpSocket> guard(socket);
        const auto cut = [guard] {
            if (guard && guard->bytesToWrite() == 0)
                guard->abort();
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, cut);
        QTimer::singleShot(0, socket, cut);
        return true;
    }
    case Mode::Status: {
        const bool unavailable = variant % 2;
        const QByteArray body
            = unavailable ? QByteArrayLiteral("Service Unavailable") : QByteArrayLiteral("{\"success\":false}");
        QByteArray out = unavailable ? QByteArrayLiteral("HTTP/1.1 503 Service Unavailable\r\n")
                                     : QByteArrayLiteral("HTTP/1.1 500 Internal Server Error\r\n");
        out += "Content-Type: " + QByteArray(unavailable ? "text/plain" : "application/json") + "\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        out += "Retry-After: soon\r\nX-SV-S-TIME: " + QByteArray(unavailable ? "soon" : "1e999") + "\r\n";
        const QByteArray version = unavailable ? QByteArrayLiteral("-7") : QByteArrayLiteral("99999999999999999999999");
        out += "X-SV-AIRPORTS-METADATA-VERSION: " + version + "\r\nX-SV-MARKERS-METADATA-VERSION: " + version
            + "\r\n\r\n";
        socket->write(out + body);
        return true;
    }
    }
    return false;
}

void FaultInjector::trickle(const QString& path, const QByteArray& serialized, QTcpSocket* socket)
{
    int& outstanding = m_outstanding[path];
    ++outstanding;
    m_mostOutstanding[path] = std::max(m_mostOutstanding.value(path), outstanding);
    struct State {
        QByteArray bytes;
        qsizetype sent = 0;
        bool done = false;
    };
    auto state = std::make_shared<State>(State { serialized });
    const auto finish = [this, path, state] {
        if (state->done)
            return;
        state->done = true;
        --m_outstanding[path];
    };
    auto* timer = new QTimer(socket);
    timer->setInterval(std::max(1, m_slowSeconds * 1000 / kTrickleSteps));
    const qsizetype step = std::max<qsizetype>(1, serialized.size() / kTrickleSteps + 1);
    QPointer<QTcpSocket> guard(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [guard, timer, state, step, finish] {
        if (!guard)
            return;
        const QByteArray piece = state->bytes.mid(state->sent, step);
        state->sent += piece.size();
        guard->write(piece);
        if (state->sent >= state->bytes.size()) {
            timer->stop();
            finish();
        }
    });
    QObject::connect(socket, &QObject::destroyed, socket, finish);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, finish);
    timer->start();
}

} // namespace refsvc
