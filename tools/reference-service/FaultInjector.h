#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

class QTcpSocket;

namespace refsvc {

struct Reply;

// The service's fault mode: a share of replies goes wrong on purpose, so that tests and the
// soak can see what the application makes of a hostile or failing service. Off unless a list
// is given (`--faults`, or GET /reference/faults?list=… while the service runs).
//
// A list is a comma-separated set of modes and settings:
//   malformed  the body damaged in turn: not JSON, truncated, empty, nested 100,000 deep,
//              numbers as texts, texts as arrays, keys renamed, infinite, huge and
//              out-of-range numbers, a text of 1 MB
//   slow       the reply trickled over `slow=` seconds (60 by default)
//   huge       the reply followed by 50 MB of white space
//   refused    the connection closed without a word
//   reset      the headers and half the body, then the connection reset
//   status     500 or 503 with a body that is not the reply's, "X-SV-S-TIME" not a number and
//              metadata versions negative or enormous
//   share=F    the share of replies that go wrong (0 to 1; 1 by default)
//   path=P     only replies to paths beginning with P (all by default)
//   slow=S     the seconds a slow reply takes
class FaultInjector {
public:
    enum class Mode { Malformed, Slow, Huge, Refused, Reset, Status };

    // Nothing when the list reads; else what is wrong with it. An empty list turns faults off.
    std::optional<QString> configure(const QString& list);
    [[nodiscard]] bool active() const { return !m_modes.empty(); }
    [[nodiscard]] QString description() const { return m_list; }

    // Answers the request on `socket` when this one is to go wrong; false when the reply is to
    // be sent as it is.
    bool answer(const QString& path, const Reply& reply, const QByteArray& serialized, QTcpSocket* socket);

    // The most slow replies to one path that were under way at once, by path, since the last
    // configure(): a client that never waits for its last request shows here.
    [[nodiscard]] QHash<QString, int> mostOutstanding() const { return m_mostOutstanding; }
    [[nodiscard]] qint64 faultsServed() const { return m_served; }

    [[nodiscard]] static QByteArray malformed(const QByteArray& body, int variant);
    static constexpr int kMalformedVariants = 11;

private:
    void trickle(const QString& path, const QByteArray& serialized, QTcpSocket* socket);

    QString m_list;
    std::vector<Mode> m_modes;
    double m_share = 1.0;
    QString m_pathPrefix;
    int m_slowSeconds = 60;
    quint64 m_counter = 0;
    qint64 m_served = 0;
    QHash<QString, int> m_outstanding;
    QHash<QString, int> m_mostOutstanding;
};

} // namespace refsvc
