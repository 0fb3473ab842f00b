#pragma once

#include <DataManagers/FlightStatusManager.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

enum class AirportBoard { arrivals = 0, departures = 1 };

// In which zone the board shows its times, taken once from "kAirportTimezone" (1 the user's,
// anything else the airport's).
enum class AirportTimezoneSetting { airportTimezone, localTimezone };

// One flight on an airport's board. Made once from a reply item and never changed, except
// for activeFlight, which the live-marking pass sets from a worker while rows are drawn.
class AirportBoardItem {
public:
    AirportBoardItem(QString flightNo, QString depApt, QString arrApt, double scheduledTime,
        std::optional<double> estimatedTime, std::optional<double> actualTime, std::optional<QString> terminal,
        std::optional<QString> gate, qint64 offset, bool cancelled);

    QString flightNo;
    QString depApt;
    QString arrApt;
    double scheduledTime = 0;
    std::optional<double> estimatedTime;
    std::optional<double> actualTime;
    std::optional<QString> terminal;
    std::optional<QString> gate;
    qint64 offset = 0;
    // The best known time (actual, else estimated, else scheduled), seconds since 1970.
    double date = 0;
    double scheduledDate = 0;
    std::optional<double> estimatedDate;
    std::optional<double> actualDate;
    FlightStatusDesignation status = FlightStatusDesignation::onTime;

    [[nodiscard]] bool activeFlight() const { return m_activeFlight.load(std::memory_order_relaxed); }
    void setActiveFlight(bool active) { m_activeFlight.store(active, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_activeFlight { false };
};

using AirportBoardItemPtr = std::shared_ptr<AirportBoardItem>;

// True when a comes before b on a board: the earlier best known time first.
[[nodiscard]] bool boardItemOrder(const AirportBoardItem& a, const AirportBoardItem& b);

// Whether an aircraft on the route `route` (its live route, codes joined by "-", ">", "," or
// ".") may be flying `flight` of the `board` of the airport known by `airportCodes`: a leg of the
// route lands there (arrivals) or leaves from there (departures), from or to the flight's other
// airport where the route and the board both know that one. A route of fewer than two codes
// tells nothing and rules nothing out. Codes are compared regardless of letter case.
[[nodiscard]] bool routeMayFlyBoardFlight(
    const QString& route, const AirportBoardItem& flight, AirportBoard board, const QStringList& airportCodes);
