#pragma once

#include <TARNUI/TARNBaseViewController.h>

#include <Platform/UI/TableView.h>
#include <ViewControllers/MapView/Data/TARNHistoricFlight.h>

#include <QLocale>
#include <QPointer>

#include <memory>
#include <optional>

class QLabel;

namespace sv {
class HTTPRequestOperationManager;
}

// Hands a past flight over to playback on the main map: selects its aircraft once it is there,
// brings the map to the front and replays the traffic from `start`.
void startPlaybackOfHistoricFlight(const TARNHistoricFlight& flight, const QDateTime& start);

// "Previous Flights for …": the recent flights of one flight number, newest first. Choosing one
// replays it on the map, asking the service for its start when the list does not say.
class TARNPreviousFlightsViewController : public TARNBaseViewController,
                                          public sv::TableViewDataSource,
                                          public sv::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 60;

    explicit TARNPreviousFlightsViewController(const QString& flightNo, QObject* parent = nullptr);
    ~TARNPreviousFlightsViewController() override;

    [[nodiscard]] const std::optional<QList<TARNHistoricFlight>>& flights() const { return m_flights; }
    [[nodiscard]] sv::TableView* tableView() const { return m_tableView; }
    [[nodiscard]] QLabel* statusLabel() const { return m_statusLabel; }
    // True once the list's request has answered (either way).
    [[nodiscard]] bool hasLoaded() const { return m_loaded; }

    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void updateStatus();
    void play(const TARNHistoricFlight& flight, const QDateTime& start);
    void showCannotDisplay();

    QString m_flightNo;
    std::optional<QList<TARNHistoricFlight>> m_flights;
    bool m_loaded = false;
    QLocale m_locale;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_network;
    sv::TableView* m_tableView = nullptr;
    QLabel* m_statusLabel = nullptr;
};

// "History": the flights of one aircraft over the last days, grouped by day. Choosing one opens
// it on its own map.
class TARNHistoryViewController : public TARNBaseViewController,
                                  public sv::TableViewDataSource,
                                  public sv::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 54;

    explicit TARNHistoryViewController(const QString& adshex, QObject* parent = nullptr);
    ~TARNHistoryViewController() override;

    [[nodiscard]] const QList<TARNHistoryDay>& flights() const { return m_flights; }
    [[nodiscard]] sv::TableView* tableView() const { return m_tableView; }
    [[nodiscard]] bool hasLoaded() const { return m_loaded; }

    int numberOfSectionsInTableView(sv::TableView& tableView) override;
    int tableViewNumberOfRowsInSection(sv::TableView& tableView, int section) override;
    QString tableViewTitleForHeaderInSection(sv::TableView& tableView, int section) override;
    sv::TableViewCell* tableViewCellForRowAtIndexPath(
        sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    double tableViewHeightForRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(sv::TableView& tableView, const sv::IndexPath& indexPath) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    QString m_adshex;
    QList<TARNHistoryDay> m_flights;
    bool m_loaded = false;
    QLocale m_locale;
    std::unique_ptr<sv::HTTPRequestOperationManager> m_network;
    sv::TableView* m_tableView = nullptr;
};
