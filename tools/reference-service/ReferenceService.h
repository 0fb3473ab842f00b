#pragma once

#include "FaultInjector.h"
#include "FeedWriter.h"
#include "FlightIndex.h"
#include "ServiceStore.h"
#include "TrafficSimulation.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QHttpServerRequest;
class QTcpSocket;

namespace refsvc {

class HttpFrontEnd;
class Params;

struct ServiceOptions {
    SimulationOptions simulation;
    // A fixed server clock (seconds since 1970) for tests; otherwise the real clock plus the offset.
    std::optional<qint64> fixedTime;
    qint64 clockOffset = 0;
    // Announced in "X-SV-<NAME>-METADATA-VERSION" of every reply.
    qint64 metadataVersion = 0;
    // The server-message poll's answer: a message id and a version number, 0 for none.
    qint64 messageId = 0;
    qint64 latestVersion = 0;
    // Rows of aircraft without registration, callsign or flight number carry the live service's
    // placeholders ("z.NO-REG" or "zNO-REG", "z.NO-<hex>", an empty flight number) instead of null.
    bool placeholderIdentifiers = false;
    // The SQLite file of accounts, devices and alerts; empty keeps them in memory.
    QString dataFile;
    // PBKDF2 rounds of new password hashes (tests lower it to stay quick).
    int passwordIterations = ServiceStore::defaultPasswordIterations;
    // Folder holding the metadata files ("airports.json", "markers.json") served on request.
    QString resourcesDir;
    // The fault mode's list (see FaultInjector); empty: every reply as it should be.
    QString faults;
};

// One reply of the service, before the headers every reply shares are added.
struct Reply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    bool cacheable = false;
};

// The stand-in for every host of the maker's web services on 127.0.0.1: the application API, the
// web API "/api.php", the flight-status host "/flightstatus" and the pictures they point at.
class ReferenceService : public QObject {
    Q_OBJECT
public:
    ReferenceService(const ReferenceData& data, ServiceOptions options, QObject* parent = nullptr);
    ~ReferenceService() override;

    // Listens on the address; port 0 picks a free one. Returns false when it cannot.
    [[nodiscard]] bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    [[nodiscard]] quint16 port() const { return m_port; }
    // "http://127.0.0.1:PORT/": the base of every host.
    [[nodiscard]] QUrl baseUrl() const;

    [[nodiscard]] qint64 now() const;
    void setFixedTime(std::optional<qint64> time);
    void setMetadataVersion(qint64 version) { m_options.metadataVersion = version; }
    void setMessageId(qint64 id) { m_options.messageId = id; }
    void setLatestVersion(qint64 version) { m_options.latestVersion = version; }

    [[nodiscard]] const TrafficSimulation& simulation() const { return m_simulation; }
    [[nodiscard]] FaultInjector& faults() { return m_faults; }
    // Simulates the present once and indexes the timetable, so that the first requests are
    // answered as fast as later ones.
    void warmUp();

    // The reply to one request (used by the HTTP front end; tests may call it directly).
    [[nodiscard]] Reply replyTo(const QByteArray& method, const QString& path, const QUrlQuery& query);
    // The same for a request with a body: form POSTs ("application/x-www-form-urlencoded" or
    // "multipart/form-data") add their fields to the query's.
    [[nodiscard]] Reply replyTo(const QByteArray& method, const QString& path, const QUrlQuery& query,
        const QByteArray& body, const QByteArray& contentType);
    // Status line, the shared headers and the body, ready for the socket.
    [[nodiscard]] QByteArray serialize(const Reply& reply, bool headOnly) const;

private:
    using Handler = Reply (ReferenceService::*)(Params&);
    enum class Methods { Get, GetOrPost, Post };
    struct Route {
        Handler handler = nullptr;
        Methods methods = Methods::Get;
    };

    struct Snapshot {
        qint64 time = 0;
        std::vector<AircraftState> states;
        QByteArray fullPoll[2]; // without and with the FAA class
    };
    Snapshot& snapshotAt(qint64 t);

    Reply livePoll(Params& params);
    Reply livePath(Params& params);
    Reply playbackPath(Params& params);
    Reply playbackChunk(Params& params);
    Reply webApi(Params& params);
    Reply metadataFile(Params& params);
    Reply aircraftMetadata(Params& params);
    Reply spotlight(Params& params);
    Reply serverMessage(Params& params);
    Reply messagePage(Params& params);
    Reply volcanicAsh(Params& params);
    Reply notFoundFaq(Params& params);
    Reply aircraftTypePicture(Params& params);
    Reply airlineLogo(Params& params);
    Reply photo(Params& params);
    Reply historicSearch(Params& params);
    Reply previousFlights(Params& params);
    Reply singleFlight(Params& params);
    Reply planeHistory(Params& params);
    Reply historicFlightData(Params& params);
    Reply singlePhoto(Params& params);
    Reply chartCatalogue(Params& params);
    Reply chartTile(Params& params);
    Reply airportBoard(Params& params);
    Reply filterSearch(Params& params);
    Reply account(Params& params);
    Reply registerDevice(Params& params);
    Reply changeDevice(Params& params);
    Reply syncAlerts(Params& params);
    Reply oneShotAlert(Params& params);
    Reply alertSuggestions(Params& params);
    Reply dueNotifications(Params& params);
    Reply svApi(Params& params);
    Reply helpPage(Params& params);
    Reply otherApplications(Params& params);
    Reply otherApplicationIcon(Params& params);
    Reply websitePage(Params& params);
    Reply forumPage(Params& params);
    Reply fullPhoto(Params& params);
    Reply photoPage(Params& params);

    [[nodiscard]] static Reply error(int status, const QString& message);
    [[nodiscard]] static Reply json(QByteArray body)
    {
        return Reply { 200, "application/json", std::move(body), false };
    }
    [[nodiscard]] static Reply envelope(const QByteArray& payload);
    [[nodiscard]] Reply picture(const QByteArray& key, const std::function<QByteArray()>& draw);
    [[nodiscard]] std::optional<int> slotWithHex(const QString& hex) const;
    [[nodiscard]] FlightLeg detailLeg(int slot, std::optional<qint64> flightId) const;
    [[nodiscard]] const FlightIndex& flightIndex() const;
    // The most recent leg of a flight that has left the gate by `notAfter`.
    [[nodiscard]] std::optional<FlightLeg> latestLegOf(const FlightIndex::Flight& flight, qint64 notAfter) const;
    // Every airline leg around one hour, by departure and arrival airport: what the boards list.
    struct BoardIndex {
        qint64 hour = 0;
        std::vector<FlightLeg> legs;
        std::unordered_map<int, std::vector<int>> departures;
        std::unordered_map<int, std::vector<int>> arrivals;
    };
    [[nodiscard]] const BoardIndex& boardIndexAt(qint64 t) const;
    // Titles and terms of airlines and flight numbers, or of aircraft types, matching a text.
    [[nodiscard]] QList<std::pair<QString, QString>> airlineAndFlightTerms(const QString& wanted, int limit) const;
    [[nodiscard]] static QList<std::pair<QString, QString>> aircraftTypeTerms(const QString& wanted, int limit);
    // The moment a past flight's replay starts (its take-off minute), 0 when it cannot be replayed.
    [[nodiscard]] qint64 playbackStartOf(const FlightLeg& leg) const;
    // The best start a history list names for a flight; absent for some, whose start the client asks.
    [[nodiscard]] std::optional<qint64> advertisedBestStartOf(const FlightLeg& leg) const;
    // The store of accounts and alerts, opened on first use.
    [[nodiscard]] ServiceStore& store();
    [[nodiscard]] static Reply storeUnavailable();
    // Whether an alert's value names the aircraft of a slot on one of its flights.
    [[nodiscard]] bool alertMatches(const ServiceStore::Alert& alert, int slot, const FlightLeg& leg) const;
    [[nodiscard]] bool mayMatch(const ServiceStore::Alert& alert, int slot) const;
    // How many photos the detail of an aircraft lists (and the service serves).
    [[nodiscard]] int photoCountOf(int slot) const;

    const ReferenceData& m_data;
    ServiceOptions m_options;
    TrafficSimulation m_simulation;
    FeedWriter m_writer;
    QHash<QString, Route> m_routes;
    // Paths that carry an identifier after a fixed prefix ("/photos/full/4CA87D-0=s1024").
    std::vector<std::pair<QString, Route>> m_prefixRoutes;
    std::deque<Snapshot> m_snapshots;
    struct Chunk {
        qint64 utc = 0;
        qint64 latest = 0;
        QByteArray body;
    };
    std::deque<Chunk> m_chunks;
    QHash<QByteArray, QByteArray> m_pictures;
    QHash<QString, QByteArray> m_metadataFiles;
    mutable std::unique_ptr<FlightIndex> m_flightIndex;
    mutable std::unique_ptr<BoardIndex> m_boardIndex;
    std::unique_ptr<ServiceStore> m_store;
    // Before the front end: its sockets report to it until they are gone.
    FaultInjector m_faults;
    std::unique_ptr<HttpFrontEnd> m_frontEnd;
    quint16 m_port = 0;
};

} // namespace refsvc
