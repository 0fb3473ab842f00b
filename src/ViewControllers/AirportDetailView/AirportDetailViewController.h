#pragma once

#include "AirportBoardData.h"
#include "AirportBoardItem.h"

#include <TARNUI/TARNBaseTableViewController.h>

#include <QPointer>
#include <QTimeZone>

#include <memory>

class QLabel;
class QTimer;
class TARNAirport;

namespace sv {
class OperationQueue;
}

// The arrivals and departures board of one airport: an overview row with the shares of early,
// on-time, late and cancelled flights, then one row per flight of the board shown. It fetches
// when its airport is set, polls every 60 s while on screen (without hiding the board), marks
// the flights an aircraft on the map flies now, and selects that aircraft when its row is
// chosen. Shown in the detail pane or over the whole window.
class AirportDetailViewController : public TARNBaseTableViewController {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMilliseconds = 60000;
    static constexpr int kOverviewRowHeight = 80;
    static constexpr int kFlightRowHeight = 66;

    AirportDetailViewController(std::shared_ptr<TARNAirport> airport, bool fullscreen, QObject* parent = nullptr);
    ~AirportDetailViewController() override;

    [[nodiscard]] const std::shared_ptr<TARNAirport>& airport() const { return m_airport; }
    // Shows another airport in the same screen: its boards alone, fetched once.
    void setAirport(std::shared_ptr<TARNAirport> airport);
    [[nodiscard]] bool forceFullscreen() const { return m_forceFullscreen; }
    [[nodiscard]] AirportBoard board() const { return m_board; }
    [[nodiscard]] AirportBoardData& data() { return *m_data; }
    [[nodiscard]] bool loading() const { return m_data->loading(); }
    [[nodiscard]] const QTimeZone& displayedTimeZone() const { return m_displayedZone; }
    [[nodiscard]] bool pollTimerActive() const;
    [[nodiscard]] bool interactionEnabled() const { return m_interactionEnabled; }
    void setInteractionEnabled(bool enabled);
    // The pane's request queue, or none for the network manager's own.
    void setNetworkQueue(sv::OperationQueue* queue) { m_data->setNetworkQueue(queue); }

    void showDepartureBoard();
    void showArrivalBoard();
    void dismissView();
    void fetchData(bool showLoading) { m_data->fetchData(showLoading); }
    void reloadBoard();

    // The pane's hooks.
    void viewWillTransitionToPreview();
    void viewWillTransitionToFullscreen(double progress) { Q_UNUSED(progress); }

    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    bool tableViewShouldHighlightRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    bool prefersStatusBarHidden() const override { return true; }

signals:
    // A flight row was chosen whose aircraft is on the map; the owner closes the screen and
    // selects it.
    void liveFlightChosen(const QString& flightNo);
    void closeRequested();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void airportDidSet();
    void updateLoadingView();

    std::shared_ptr<TARNAirport> m_airport;
    QString m_airportName;
    bool m_forceFullscreen = false;
    AirportBoard m_board = AirportBoard::departures;
    AirportTimezoneSetting m_timezoneSetting = AirportTimezoneSetting::airportTimezone;
    QTimeZone m_userTimezone;
    QTimeZone m_displayedZone;
    AirportBoardData* m_data = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_loadingLabel = nullptr;
    QTimer* m_pollTimer = nullptr;
    bool m_interactionEnabled = false;
};
