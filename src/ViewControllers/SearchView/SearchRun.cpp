#include <ViewControllers/SearchView/SearchRun.h>

#include <ViewControllers/SearchView/HistoricSearchReply.h>
#include <ViewControllers/SearchView/LiveSearchMatcher.h>
#include <ViewControllers/SearchView/PlaceResults.h>

#include <Networking/NetworkManager.h>
#include <Platform/Device/Geocoder.h>
#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/Foundation/OperationQueue.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QPointer>

SearchRun::SearchRun(SearchRunHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_snapshotProvider(&SearchSnapshot::take)
{
}

SearchRun::~SearchRun()
{
    if (m_geocoder)
        m_geocoder->cancelGeocode();
}

void SearchRun::setGeocoder(std::shared_ptr<sv::Geocoder> geocoder)
{
    m_geocoder = std::move(geocoder);
}

sv::Geocoder& SearchRun::geocoder()
{
    if (!m_geocoder)
        m_geocoder = std::make_shared<sv::Geocoder>();
    return *m_geocoder;
}

void SearchRun::setShowingResults(bool showing)
{
    m_showingResults = showing;
    emit reloadRequested();
}

void SearchRun::performSearch(const std::optional<QString>& term)
{
    sv::OperationQueue* queue = m_host.searchQueue();
    if (!queue)
        return;
    if (!term || characterCount(*term) < 2) {
        // The results of the last term are done with: answers still on their way for it find a
        // set of another term and are dropped, instead of bringing its results back over the
        // start page.
        m_results = SearchResultSet(term.value_or(QString()));
        updateSearchStatus(true);
        return;
    }
    const QString t = *term;
    const qint64 length = characterCount(t);
    m_currentSearchTerm = t;
    queue->cancelAllOperations();
    geocoder().cancelGeocode();
    m_results = SearchResultSet(t);
    updateSearchStatus(true);
    const SearchSnapshot snapshot = m_snapshotProvider();

    QPointer<SearchRun> weakSelf(this);
    queue->addOperationWithBlock([weakSelf, t, length, snapshot] {
        std::vector<SearchResult> list = LiveSearchMatcher::performLiveSearch(t, length, snapshot);
        sv::DispatchQueue::main().async([weakSelf, t, list = std::move(list)]() mutable {
            if (weakSelf)
                weakSelf->storeLiveResults(t, std::move(list));
        });
    });
    geocoder().geocodeAddressString(
        t, [weakSelf, t, length](const std::optional<std::vector<sv::Placemark>>& placemarks, sv::GeocodeError error) {
            std::optional<std::vector<SearchResult>> list;
            if (placemarks && error == sv::GeocodeError::None)
                list = PlaceResults::placeResults(*placemarks, t, length);
            // Handed over like the other sources, after whatever is already queued.
            sv::DispatchQueue::main().async([weakSelf, t, list = std::move(list)]() mutable {
                if (weakSelf)
                    weakSelf->storeGeocodeResults(t, std::move(list));
            });
        });
    // The operation ends once the request is sent; the reply comes on the network's queue.
    queue->addOperationWithBlock([weakSelf, t, snapshot] { sendHistoricRequest(weakSelf, t, snapshot); });
}

void SearchRun::sendHistoricRequest(
    const QPointer<SearchRun>& weakSelf, const QString& term, const SearchSnapshot& snapshot)
{
    NetworkManager& network = NetworkManager::sharedManager();
    const QVariantMap parameters { { QStringLiteral("r"), QStringLiteral("historicSearch") },
        { QStringLiteral("term"), term } };
    network.performFetch(sv::ServiceConfiguration::shared().webAPIURL(), parameters, network.defaultSession(),
        &network.defaultQueue(), [weakSelf, term, snapshot](const NetworkResponsePtr& response) {
            std::optional<std::vector<SearchResult>> list;
            if (response) {
                if (const std::optional<QVariant> payload = response->payload())
                    list = HistoricSearchReply::resultsFromPayload(*payload, term, snapshot);
            }
            sv::DispatchQueue::main().async([weakSelf, term, list = std::move(list)]() mutable {
                if (weakSelf)
                    weakSelf->storeHistoricResults(term, std::move(list));
            });
        });
}

void SearchRun::storeLiveResults(const QString& term, std::vector<SearchResult> list)
{
    if (m_results.searchTerm() != term)
        return;
    m_results.setLiveResults(std::move(list));
    updateSearchStatus(false);
}

void SearchRun::storeHistoricResults(const QString& term, std::optional<std::vector<SearchResult>> list)
{
    if (m_results.searchTerm() != term)
        return;
    m_results.setHistoricResults(list ? std::move(*list) : std::vector<SearchResult>());
    updateSearchStatus(false);
}

void SearchRun::storeGeocodeResults(const QString& term, std::optional<std::vector<SearchResult>> list)
{
    if (m_results.searchTerm() != term)
        return;
    m_results.setGeocodeResults(list ? std::move(*list) : std::vector<SearchResult>());
    updateSearchStatus(false);
}

void SearchRun::updateSearchStatus(bool force)
{
    if (!force && !m_results.liveResults())
        return;
    if (characterCount(m_results.searchTerm()) >= 2) {
        if (m_host.searchQueue())
            m_host.setSearchLoading(!m_results.isComplete());
        setShowingResults(true);
    } else {
        if (m_host.searchQueue())
            m_host.setSearchLoading(false);
        setShowingResults(false);
    }
}
