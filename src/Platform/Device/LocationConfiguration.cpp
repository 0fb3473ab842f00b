#include <Platform/Device/LocationConfiguration.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/CommandLine.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace sv {

namespace {
const QString kFixedOption = QStringLiteral("location");
const QString kNmeaOption = QStringLiteral("location-nmea");
const QString kFixedEnvironment = QStringLiteral("SKYVANE_LOCATION");
const QString kNmeaEnvironment = QStringLiteral("SKYVANE_LOCATION_NMEA");
const QString kGeoClueService = QStringLiteral("org.freedesktop.GeoClue2");

struct Layer {
    std::optional<QString> fixed;
    std::optional<QString> nmea;
};

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

LocationConfiguration& LocationConfiguration::shared()
{
    static LocationConfiguration configuration;
    return configuration;
}

QString LocationConfiguration::defaultConfigFile()
{
    // One file holds every setting of a run: the service hosts and where the position comes from.
    return QDir(ApplicationPaths::preferences()).filePath(QStringLiteral("services.json"));
}

std::optional<QGeoCoordinate> LocationConfiguration::parseCoordinate(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool latitudeOk = false;
    bool longitudeOk = false;
    const double latitude = parts[0].trimmed().toDouble(&latitudeOk);
    const double longitude = parts[1].trimmed().toDouble(&longitudeOk);
    const QGeoCoordinate coordinate(latitude, longitude);
    if (!latitudeOk || !longitudeOk || !coordinate.isValid())
        return std::nullopt;
    return coordinate;
}

std::optional<QString> LocationConfiguration::configure(
    const QStringList& arguments, const QProcessEnvironment& environment, const QString& configFile)
{
    Layer file;
    if (QFile input(configFile); !configFile.isEmpty() && input.exists()) {
        if (!input.open(QIODevice::ReadOnly))
            return QStringLiteral("Cannot read the configuration %1: %2").arg(configFile, input.errorString());
        const QJsonDocument document = QJsonDocument::fromJson(input.readAll());
        if (!document.isObject())
            return QStringLiteral("The configuration %1 is not a JSON object").arg(configFile);
        file.fixed = nonEmpty(document.object().value(kFixedOption).toString());
        file.nmea = nonEmpty(document.object().value(kNmeaOption).toString());
    }
    const Layer fromEnvironment { nonEmpty(environment.value(kFixedEnvironment)),
        nonEmpty(environment.value(kNmeaEnvironment)) };
    const Layer fromArguments { commandLineOptionValue(arguments, kFixedOption),
        commandLineOptionValue(arguments, kNmeaOption) };

    QGeoCoordinate fixed;
    QString nmea;
    // Weakest first; a stronger source's choice of either kind replaces a weaker one's.
    for (const Layer& layer : { file, fromEnvironment, fromArguments }) {
        if (layer.fixed) {
            const auto coordinate = parseCoordinate(*layer.fixed);
            if (!coordinate)
                return QStringLiteral("\"%1\" is not a position: give latitude,longitude in degrees").arg(*layer.fixed);
            fixed = *coordinate;
            nmea.clear();
        }
        if (layer.nmea) {
            if (!QFileInfo(*layer.nmea).isReadable())
                return QStringLiteral("Cannot read the NMEA file %1").arg(*layer.nmea);
            nmea = QFileInfo(*layer.nmea).absoluteFilePath();
            fixed = {};
        }
    }
    m_fixed = fixed;
    m_nmeaFile = nmea;
    return std::nullopt;
}

void LocationConfiguration::setFixedPosition(const QGeoCoordinate& coordinate)
{
    m_fixed = coordinate;
    m_nmeaFile.clear();
}

void LocationConfiguration::setNmeaFile(const QString& path)
{
    m_nmeaFile = path;
    m_fixed = {};
}

void LocationConfiguration::clear()
{
    m_fixed = {};
    m_nmeaFile.clear();
}

LocationConfiguration::Kind LocationConfiguration::kind() const
{
    if (m_fixed.isValid())
        return Kind::Fixed;
    if (!m_nmeaFile.isEmpty())
        return Kind::NmeaReplay;
    return geoClueAvailable() ? Kind::GeoClue : Kind::None;
}

bool LocationConfiguration::geoClueAvailable()
{
    // Qt offers its GeoClue source even where no GeoClue runs, and then only times out: ask
    // the system bus whether the service is there or can be started. Asked once per run.
    static const bool available = [] {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected() || !bus.interface())
            return false;
        if (bus.interface()->isServiceRegistered(kGeoClueService).value())
            return true;
        const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
        return activatable.isValid() && activatable.value().contains(kGeoClueService);
    }();
    return available;
}

} // namespace sv
