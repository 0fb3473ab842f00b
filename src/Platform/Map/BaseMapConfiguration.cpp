#include <Platform/Map/BaseMapConfiguration.h>

#include <Platform/Map/OfflineBaseMap.h>
#include <Platform/Map/TileOverlay.h>

#include <Platform/Map/MapLogging.h>

#include <Platform/Foundation/ApplicationPaths.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace sv {

namespace {

constexpr MapType kAllTypes[] = { MapType::Standard, MapType::Satellite, MapType::Hybrid, MapType::Terrain };

QString typeName(MapType type)
{
    switch (type) {
    case MapType::Standard:
        return QStringLiteral("Standard");
    case MapType::Satellite:
        return QStringLiteral("Satellite");
    case MapType::Hybrid:
        return QStringLiteral("Hybrid");
    case MapType::Terrain:
        return QStringLiteral("Terrain");
    }
    return {};
}

} // namespace

BaseMapConfiguration& BaseMapConfiguration::shared()
{
    static BaseMapConfiguration configuration;
    return configuration;
}

QString BaseMapConfiguration::argumentName(MapType type)
{
    return QStringLiteral("--map-tiles-") + typeName(type).toLower();
}

QString BaseMapConfiguration::environmentName(MapType type)
{
    return QStringLiteral("SKYVANE_MAP_TILES_") + typeName(type).toUpper();
}

QString BaseMapConfiguration::settingsKey(MapType type)
{
    return argumentName(type).mid(2);
}

QString BaseMapConfiguration::defaultConfigFile()
{
    return QDir(ApplicationPaths::preferences()).filePath(QStringLiteral("services.json"));
}

void BaseMapConfiguration::configure(
    const QStringList& arguments, const QProcessEnvironment& environment, const QString& configFile)
{
    configureFromFile(configFile);
    configureFromEnvironment(environment);
    configureFromArguments(arguments);
}

void BaseMapConfiguration::configureFromFile(const QString& configFile)
{
    QFile file(configFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        qCWarning(lcMap) << "Config file is no JSON object:" << configFile;
        return;
    }
    configureFromSettings(document.object().toVariantMap());
}

void BaseMapConfiguration::setTileUrlTemplate(MapType type, const QString& urlTemplate)
{
    if (m_templates.value(int(type)) == urlTemplate)
        return;
    if (urlTemplate.isEmpty())
        m_templates.remove(int(type));
    else
        m_templates.insert(int(type), urlTemplate);
    m_overlays.remove(int(type));
}

void BaseMapConfiguration::configureFromArguments(const QStringList& arguments)
{
    for (MapType type : kAllTypes) {
        const QString name = argumentName(type);
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            if (arguments[i] == name && i + 1 < arguments.size())
                setTileUrlTemplate(type, arguments[i + 1]);
            else if (arguments[i].startsWith(name + QLatin1Char('=')))
                setTileUrlTemplate(type, arguments[i].mid(name.size() + 1));
        }
    }
}

void BaseMapConfiguration::configureFromEnvironment(const QProcessEnvironment& environment)
{
    for (MapType type : kAllTypes) {
        const QString value = environment.value(environmentName(type));
        if (!value.isEmpty())
            setTileUrlTemplate(type, value);
    }
}

void BaseMapConfiguration::configureFromSettings(const QVariantMap& settings)
{
    for (MapType type : kAllTypes) {
        const QString value = settings.value(settingsKey(type)).toString();
        if (!value.isEmpty())
            setTileUrlTemplate(type, value);
    }
}

std::shared_ptr<TileOverlay> BaseMapConfiguration::baseOverlay(MapType type)
{
    auto it = m_overlays.find(int(type));
    if (it != m_overlays.end())
        return *it;
    std::shared_ptr<TileOverlay> overlay;
    const QString urlTemplate = tileUrlTemplate(type);
    if (!urlTemplate.isEmpty()) {
        overlay = TileOverlay::withUrlTemplate(urlTemplate);
    } else {
        // Read the data here, on the main thread, before any worker draws a tile from it.
        (void)OfflineBaseMap::shared();
        overlay = TileOverlay::withImageLoader(
            [type](const TileID& tile) { return OfflineBaseMap::shared().renderTile(tile, type); });
        // The offline vectors are good to about a kilometre; deeper zooms scale them up.
        overlay->setZoomRange(0, type == MapType::Satellite || type == MapType::Hybrid ? 9 : 14);
    }
    overlay->setOpaque(true);
    m_overlays.insert(int(type), overlay);
    return overlay;
}

} // namespace sv
