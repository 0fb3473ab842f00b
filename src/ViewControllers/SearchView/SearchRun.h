#pragma once

#include <ViewControllers/SearchView/SearchResult.h>
#include <ViewControllers/SearchView/SearchSnapshot.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace sv {
class Geocoder;
class OperationQueue;
} // namespace sv

// What a search run needs of the screen and search manager it works for.
class SearchRunHost {
public:
    virtual ~SearchRunHost() = default;
    // The search manager's operation queue, or null when the manager is gone.
    virtual sv::OperationQueue* searchQueue() = 0;
    // The search bar's loading indicator (only while the manager exists).
    virtual void setSearchLoading(bool loading) = 0;
};

// One search of the results screen: a snapshot of the map, then three sources side by side
// (the live matcher on the search queue, the geocoder, the historic request), each storing
// its list on the main thread. Every store, the failure stores included, carries the term it
// was started for and is dropped when the current set belongs to another term, so a late or
// cancelled answer of an older search never touches a newer one. Main thread.
class SearchRun : public QObject {
    Q_OBJECT
public:
    explicit SearchRun(SearchRunHost& host, QObject* parent = nullptr);
    ~SearchRun() override;

    // The snapshot of the map a search starts from (tests give their own).
    void setSnapshotProvider(std::function<SearchSnapshot()> provider) { m_snapshotProvider = std::move(provider); }
    void setGeocoder(std::shared_ptr<sv::Geocoder> geocoder);

    // Starts a search for a term of 2 or more characters; otherwise shows the start page.
    void performSearch(const std::optional<QString>& term);
    // Brings the loading indicator and the shown face in line with the set.
    void updateSearchStatus(bool force);

    [[nodiscard]] const SearchResultSet& results() const { return m_results; }
    [[nodiscard]] const std::optional<QString>& currentSearchTerm() const { return m_currentSearchTerm; }
    [[nodiscard]] bool showingResults() const { return m_showingResults; }
    void setShowingResults(bool showing);

    // The stores of the three sources; `list` none is a failed source, stored as an empty list.
    void storeLiveResults(const QString& term, std::vector<SearchResult> list);
    void storeHistoricResults(const QString& term, std::optional<std::vector<SearchResult>> list);
    void storeGeocodeResults(const QString& term, std::optional<std::vector<SearchResult>> list);

signals:
    // The table must show the set again (every change of the shown face or the set).
    void reloadRequested();

private:
    // Any thread: reads nothing of the run, whose pointer only travels to the main-queue store.
    static void sendHistoricRequest(
        const QPointer<SearchRun>& weakSelf, const QString& term, const SearchSnapshot& snapshot);
    [[nodiscard]] sv::Geocoder& geocoder();

    SearchRunHost& m_host;
    SearchResultSet m_results;
    std::optional<QString> m_currentSearchTerm;
    bool m_showingResults = false;
    std::shared_ptr<sv::Geocoder> m_geocoder;
    std::function<SearchSnapshot()> m_snapshotProvider;
};
