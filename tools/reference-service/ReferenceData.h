#pragma once

#include <QString>

#include <string>
#include <vector>

namespace refsvc {

// One airport of the "airports" metadata file, as the service flies between them.
struct Airport {
    std::string name;
    std::string city;
    std::string country;
    std::string iata;
    std::string icao;
    std::string timeZone; // IANA name, may be empty
    double lat = 0;
    double lon = 0;
    bool popular = false;
};

enum class AircraftClass { Short, Medium, Long, Business };

// Facts about one ICAO type designator, enough to fly it and to describe it.
struct AircraftType {
    const char* designator;
    const char* fullName;
    AircraftClass category;
    int cruiseKnots;
    int cruiseCeilingFeet;
    int seats;
    const char* engines;
};

struct Airline {
    const char* icao;
    const char* iata;
    const char* name;
    const char* atcCallsign;
    const char* isoCountry;
    const char* countryName;
    int weight;
    bool cargo;
    bool shortHaulOnly = false; // low-cost and regional fleets: no wide-bodies
};

// The world the simulation flies in: real airports from the bundle's "airports" file, and small
// tables of airlines and aircraft types kept here.
class ReferenceData {
public:
    // Reads an "airports" file: a JSON array of rows [name, city, country, IATA, ICAO, lat, lon,
    // popular, time zone, visible]. Rows without both codes or without a position are left out.
    [[nodiscard]] bool loadAirports(const QString& path, QString* error = nullptr);

    [[nodiscard]] const std::vector<Airport>& airports() const { return m_airports; }
    [[nodiscard]] const QString& airportsPath() const { return m_airportsPath; }

    [[nodiscard]] static const std::vector<Airline>& airlines();
    [[nodiscard]] static const std::vector<AircraftType>& aircraftTypes();
    // The airline of an ICAO code, or nullptr.
    [[nodiscard]] static const Airline* airlineWithIcao(const QByteArray& icao);
    [[nodiscard]] static const AircraftType* typeWithDesignator(const QByteArray& designator);

private:
    std::vector<Airport> m_airports;
    QString m_airportsPath;
};

} // namespace refsvc
