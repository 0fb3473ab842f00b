#pragma once

#include <ViewControllers/AirportDetailView/AirportBoardReply.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <vector>

namespace sv {
class OperationQueue;
}

// The boards of the airport a board screen shows: the request "r=airport", the reply turned
// into both lists and their status shares, the airport's time zone from the first usable
// offset, the loading state, and the live-marking pass. The screen is a shell over it.
//
// Every request is tagged with the airport it asked for and its place in the sequence: a
// reply for an airport no longer shown, or one older than a reply already taken, is dropped.
// Any usable reply ends the loading state, whichever fetch asked for it.
class AirportBoardData : public QObject {
    Q_OBJECT
public:
    explicit AirportBoardData(QObject* parent = nullptr);
    ~AirportBoardData() override;

    // Shows another airport: forgets both lists, the shares and the time zone, and enters the
    // loading state. Fetches nothing by itself. The board is asked for by the IATA code; an
    // aircraft's route may name the airport by that or by its ICAO code.
    void setAirportCode(const QString& iata, const QString& icao = QString());
    [[nodiscard]] const QString& airportCode() const { return m_airportCode; }
    // The airport's codes that are known.
    [[nodiscard]] const QStringList& airportCodes() const { return m_airportCodes; }

    // The queue the requests run on: the pane's queue while the board is in the pane, the
    // network manager's default queue otherwise (null).
    void setNetworkQueue(sv::OperationQueue* queue) { m_networkQueue = queue; }

    // One board request; `showLoading` enters the loading state until a usable reply.
    void fetchData(bool showLoading);

    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::vector<AirportBoardItemPtr>& arrivals() const { return m_arrivals; }
    [[nodiscard]] const std::vector<AirportBoardItemPtr>& departures() const { return m_departures; }
    [[nodiscard]] const std::vector<AirportBoardItemPtr>& board(AirportBoard board) const
    {
        return board == AirportBoard::arrivals ? m_arrivals : m_departures;
    }
    [[nodiscard]] const AirportBoardFractions& fractions(AirportBoard board) const
    {
        return board == AirportBoard::arrivals ? m_arrivalFractions : m_departureFractions;
    }
    [[nodiscard]] const std::optional<QTimeZone>& airportTimezone() const { return m_airportTimezone; }

    // Takes a parsed reply as the main thread's step does (tests, and the request's reply).
    void applyBoards(const AirportBoardReply& reply, quint64 generation, quint64 serial);
    [[nodiscard]] quint64 generation() const { return m_generation; }

signals:
    void loadingChanged(bool loading);
    // Both lists (and the shares and time zone) were replaced.
    void boardsChanged();
    // The live-marking pass after a reply has set the flags of the flights an aircraft on the
    // map may be flying now (its flight number, on a route that agrees with the row).
    void activeFlightsMarked();

private:
    void setLoading(bool loading);
    void markActiveFlights();

    QString m_airportCode;
    QStringList m_airportCodes;
    sv::OperationQueue* m_networkQueue = nullptr;
    bool m_loading = true;
    std::vector<AirportBoardItemPtr> m_arrivals;
    std::vector<AirportBoardItemPtr> m_departures;
    AirportBoardFractions m_arrivalFractions;
    AirportBoardFractions m_departureFractions;
    std::optional<QTimeZone> m_airportTimezone;
    quint64 m_generation = 0;
    quint64 m_nextSerial = 0;
    quint64 m_appliedSerial = 0;
};

// The airport's zone when the setting asks for it and one is known, else the user's.
[[nodiscard]] QTimeZone boardTimeZone(
    AirportTimezoneSetting setting, const std::optional<QTimeZone>& airportZone, const QTimeZone& userZone);
