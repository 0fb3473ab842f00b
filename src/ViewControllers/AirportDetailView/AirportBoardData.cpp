#include <ViewControllers/AirportDetailView/AirportBoardData.h>

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Networking/NetworkManager.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QHash>
#include <QPointer>

#include <algorithm>

AirportBoardData::AirportBoardData(QObject* parent)
    : QObject(parent)
{
}

AirportBoardData::~AirportBoardData() = default;

void AirportBoardData::setAirportCode(const QString& iata, const QString& icao)
{
    m_airportCode = iata;
    m_airportCodes.clear();
    for (const QString& code : { iata, icao })
        if (!code.trimmed().isEmpty())
            m_airportCodes << code.trimmed();
    ++m_generation;
    m_appliedSerial = 0;
    m_arrivals.clear();
    m_departures.clear();
    m_arrivalFractions = {};
    m_departureFractions = {};
    m_airportTimezone.reset();
    setLoading(true);
    emit boardsChanged();
}

void AirportBoardData::fetchData(bool showLoading)
{
    if (showLoading)
        setLoading(true);
    const QVariantMap parameters { { QStringLiteral("r"), QStringLiteral("airport") },
        { QStringLiteral("airportCode"), m_airportCode } };
    const quint64 generation = m_generation;
    const quint64 serial = ++m_nextSerial;
    QPointer<AirportBoardData> weakSelf(this);
    NetworkManager& network = NetworkManager::sharedManager();
    sv::OperationQueue* queue = m_networkQueue ? m_networkQueue : &network.defaultQueue();
    network.performFetch(sv::ServiceConfiguration::shared().webAPIURL(), parameters, network.defaultSession(), queue,
        [weakSelf, generation, serial](const NetworkResponsePtr& response) {
            if (!response || !response->data || !response->httpResponse)
                return;
            const int status = response->httpResponse->statusCode();
            if (status < 200 || status > 202)
                return;
            const std::optional<QVariant> payload = response->payload();
            if (!payload)
                return;
            std::optional<AirportBoardReply> reply = parseAirportBoardReply(*payload);
            if (!reply)
                return;
            sv::DispatchQueue::main().async([weakSelf, reply = std::move(*reply), generation, serial] {
                if (weakSelf)
                    weakSelf->applyBoards(reply, generation, serial);
            });
        });
}

void AirportBoardData::applyBoards(const AirportBoardReply& reply, quint64 generation, quint64 serial)
{
    if (generation != m_generation || serial <= m_appliedSerial)
        return;
    m_appliedSerial = serial;
    m_arrivals = reply.arrivals.items;
    m_departures = reply.departures.items;
    m_arrivalFractions = reply.arrivals.fractions;
    m_departureFractions = reply.departures.fractions;
    if (!m_airportTimezone && reply.timezone)
        m_airportTimezone = reply.timezone;
    setLoading(false);
    emit boardsChanged();
    markActiveFlights();
}

void AirportBoardData::markActiveFlights()
{
    if (m_arrivals.empty() && m_departures.empty())
        return;
    QPointer<AirportBoardData> weakSelf(this);
    sv::DispatchQueue::global().async(
        [weakSelf, arrivals = m_arrivals, departures = m_departures, codes = m_airportCodes] {
            TARNQuadTreeManager::sharedInstance().iterateAllObjects([&](const TARNMarkerCollection& collection) {
                // The routes flown now under the board's flight numbers, read once per pass inside
                // the collection's guard. A row is live only where an aircraft may be flying it:
                // the same number on another route is another flight (one landed here, say).
                QHash<QString, QStringList> flown;
                for (const auto* flights : { &arrivals, &departures })
                    for (const AirportBoardItemPtr& flight : *flights)
                        if (!flight->flightNo.isEmpty())
                            flown.insert(flight->flightNo, {});
                for (auto group = collection.cbegin(); group != collection.cend(); ++group) {
                    for (const TARNAnnotationPtr& marker : group.value()) {
                        if (!marker || !marker->isPlane())
                            continue;
                        const auto& plane = static_cast<const TARNPlane&>(*marker);
                        if (const auto routes = flown.find(plane.fltno()); routes != flown.end())
                            routes->append(plane.route());
                    }
                }
                const auto mark = [&](const std::vector<AirportBoardItemPtr>& flights, AirportBoard board) {
                    for (const AirportBoardItemPtr& flight : flights) {
                        const auto routes = flown.constFind(flight->flightNo);
                        if (routes != flown.cend()
                            && std::any_of(routes->begin(), routes->end(), [&](const QString& route) {
                                   return routeMayFlyBoardFlight(route, *flight, board, codes);
                               }))
                            flight->setActiveFlight(true);
                    }
                };
                mark(arrivals, AirportBoard::arrivals);
                mark(departures, AirportBoard::departures);
            });
            sv::DispatchQueue::main().async([weakSelf] {
                if (weakSelf)
                    emit weakSelf->activeFlightsMarked();
            });
        });
}

void AirportBoardData::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged(loading);
}

QTimeZone boardTimeZone(
    AirportTimezoneSetting setting, const std::optional<QTimeZone>& airportZone, const QTimeZone& userZone)
{
    if (setting == AirportTimezoneSetting::airportTimezone && airportZone)
        return *airportZone;
    return userZone;
}
