#pragma once

#include <ViewControllers/AirportDetailView/AirportBoardData.h>
#include <ViewControllers/AirportDetailView/AirportBoardItem.h>

#include <TARNUI/TARNBaseTableViewController.h>
#include <ViewControllers/DetailPaneView/DetailPresentationView.h>
#include <ViewControllers/DetailPaneView/DetailTabBar.h>

#include <QPointer>
#include <QTimeZone>

#include <memory>

struct DetailContentFactory;
class QLabel;
class QTimer;
class TARNAirport;

namespace sv {
class Button;
class OperationQueue;
} // namespace sv

// The arrivals and departures board of one airport: an overview row with the shares of early,
// on-time, late and cancelled flights, then one row per flight of the board shown. It fetches
// when its airport is set, polls every 60 s while on screen (without hiding the board), marks
// the flights an aircraft on the map flies now, and selects that aircraft when its row is
// chosen. Shown in the detail pane, where the pane's bar switches the boards and the bar on top
// holds close and share, or over the whole window with a switch and a "Close" in its bar.
class AirportDetailViewController : public TARNBaseTableViewController, public DetailPresentationView {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMilliseconds = 60000;
    static constexpr int kOverviewRowHeight = 80;
    static constexpr int kFlightRowHeight = 66;

    AirportDetailViewController(std::shared_ptr<TARNAirport> airport, bool fullscreen, QObject* parent = nullptr);
    ~AirportDetailViewController() override;

    // How the detail pane makes the board for an airport marker, and hands another airport to
    // the board it already shows.
    [[nodiscard]] static DetailContentFactory paneContentFactory();

    [[nodiscard]] const std::shared_ptr<TARNAirport>& airport() const { return m_airport; }
    // Shows another airport in the same screen: its boards alone, fetched once.
    void setAirport(std::shared_ptr<TARNAirport> airport);
    [[nodiscard]] bool forceFullscreen() const { return m_forceFullscreen; }
    [[nodiscard]] AirportBoard board() const { return m_board; }
    [[nodiscard]] AirportBoardData& data() { return *m_data; }
    [[nodiscard]] bool loading() const { return m_data->loading(); }
    [[nodiscard]] const QTimeZone& displayedTimeZone() const { return m_displayedZone; }
    [[nodiscard]] bool pollTimerActive() const;
    // The pane's request queue, or none for the network manager's own.
    void setNetworkQueue(sv::OperationQueue* queue) { m_data->setNetworkQueue(queue); }

    void showDepartureBoard();
    void showArrivalBoard();
    void dismissView();
    void fetchData(bool showLoading) { m_data->fetchData(showLoading); }
    void reloadBoard();

    // Hands the airport to the pane's share sheet; shown whole there is no sheet to hand it to.
    void showShareOptions(QWidget* sender);
    // The pane's bar buttons that switch the boards, made with the screen.
    [[nodiscard]] DetailTabBarButton* departuresButton() const { return m_departuresButton; }
    [[nodiscard]] DetailTabBarButton* arrivalsButton() const { return m_arrivalsButton; }

    // The pane's hooks.
    [[nodiscard]] bool interactionEnabled() const override { return m_interactionEnabled; }
    void setInteractionEnabled(bool enabled) override;
    void viewWillTransitionToPreview() override;
    void viewWillTransitionToFullscreen(double progress) override { Q_UNUSED(progress); }
    [[nodiscard]] DetailPresentationViewController* presentingVC() const override;
    void setPresentingVC(DetailPresentationViewController* pane) override;
    [[nodiscard]] sv::ScrollView* collectionView() const override;

    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    bool tableViewShouldHighlightRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    bool prefersStatusBarHidden() const override { return true; }

signals:
    // A flight row was chosen whose aircraft is on the map, with the board shown outside the
    // pane; the owner closes the screen and selects it. In the pane, the pane closes and the
    // map selects the aircraft once it has gone.
    void liveFlightChosen(const QString& flightNo);
    void closeRequested();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void airportDidSet();
    void updateLoadingView();
    void makePaneButtons();
    void fillPaneBars();
    void openPaneFully();
    // The answer to a click on a flight that no aircraft on the map flies now.
    void explainFlightNotInTheAir(const AirportBoardItem& flight);

    std::shared_ptr<TARNAirport> m_airport;
    QString m_airportName;
    bool m_forceFullscreen = false;
    AirportBoard m_board = AirportBoard::departures;
    AirportTimezoneSetting m_timezoneSetting = AirportTimezoneSetting::airportTimezone;
    QTimeZone m_userTimezone;
    QTimeZone m_displayedZone;
    AirportBoardData* m_data = nullptr;
    QPointer<QLabel> m_titleLabel;
    QLabel* m_loadingLabel = nullptr;
    QTimer* m_pollTimer = nullptr;
    bool m_interactionEnabled = false;
    QPointer<DetailPresentationViewController> m_pane;
    // Owned here: the pane's bar only borrows them while they are set.
    QPointer<DetailTabBarButton> m_departuresButton;
    QPointer<DetailTabBarButton> m_arrivalsButton;
    QPointer<sv::Button> m_shareButton;
};
