#pragma once

#include <QGeoCoordinate>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace sv {

// Where the device's position comes from. Sources, strongest first: the command line
// (`--location LAT,LON` or `--location-nmea FILE`), the environment (SKYVANE_LOCATION,
// SKYVANE_LOCATION_NMEA), the config file (keys "location" and "location-nmea"); without any,
// GeoClue where its service exists on the system bus, else there is no position source.
class LocationConfiguration {
public:
    enum class Kind { None, Fixed, NmeaReplay, GeoClue };

    static LocationConfiguration& shared();

    // Reads the three sources; on an unusable value returns the message to show and keeps
    // what it had.
    [[nodiscard]] std::optional<QString> configure(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& configFile = defaultConfigFile());
    void setFixedPosition(const QGeoCoordinate& coordinate);
    void setNmeaFile(const QString& path);
    // Back to the system's own source (GeoClue where it runs).
    void clear();

    // The configured kind, or GeoClue / None from what the machine offers.
    [[nodiscard]] Kind kind() const;
    [[nodiscard]] QGeoCoordinate fixedPosition() const { return m_fixed; }
    [[nodiscard]] QString nmeaFile() const { return m_nmeaFile; }

    // "LAT,LON" in degrees; nothing when the text is not a valid coordinate.
    [[nodiscard]] static std::optional<QGeoCoordinate> parseCoordinate(const QString& text);
    [[nodiscard]] static QString defaultConfigFile();
    [[nodiscard]] static bool geoClueAvailable();

private:
    QGeoCoordinate m_fixed;
    QString m_nmeaFile;
};

} // namespace sv
