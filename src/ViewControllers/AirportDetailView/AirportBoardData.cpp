#include <ViewControllers/AirportDetailView/AirportBoardData.h>

#include <LiveTraffic/TARNPlane.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Networking/NetworkManager.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QHash>
#include <QPointer>

AirportBoardData::AirportBoardData(QObject* parent)
    : QObject(parent)
{
}

AirportBoardData::~AirportBoardData() = default;

void AirportBoardData::setAirportCode(const QString& iata)
{
    m_airportCode = iata;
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
    QPointer<AirportBoardData> weakSelf(this);
    std::vector<AirportBoardItemPtr> flights = m_arrivals;
    flights.insert(flights.end(), m_departures.begin(), m_departures.end());
    if (flights.empty())
        return;
    sv::DispatchQueue::global().async([weakSelf, flights = std::move(flights)] {
        TARNQuadTreeManager::sharedInstance().iterateAllObjects([&flights](const TARNMarkerCollection& collection) {
            // The flight numbers flown now, read once per pass inside the collection's guard.
            QHash<QString, bool> flown;
            for (auto group = collection.cbegin(); group != collection.cend(); ++group) {
                for (const TARNAnnotationPtr& marker : group.value()) {
                    if (!marker || !marker->isPlane())
                        continue;
                    const QString fltno = static_cast<const TARNPlane&>(*marker).fltno();
                    if (!fltno.isEmpty())
                        flown.insert(fltno, true);
                }
            }
            for (const AirportBoardItemPtr& flight : flights) {
                if (flown.contains(flight->flightNo))
                    flight->setActiveFlight(true);
            }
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
