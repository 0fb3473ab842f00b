#pragma once

#include <Platform/Map/MapTypes.h>

#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace sv {

class TileOverlay;

// Which base map each map type shows. The offline map is the default; a tile URL template
// configured for a type ("{x}", "{y}", "{z}" or the printf form) replaces it for that type.
// Sources, strongest first: the command line (--map-tiles-standard URL, --map-tiles-satellite,
// --map-tiles-hybrid, --map-tiles-terrain), the environment (SKYVANE_MAP_TILES_STANDARD …) and
// the config file the service hosts are read from (<Preferences>/services.json, keys as the
// long options without dashes: "map-tiles-standard" …).
class BaseMapConfiguration {
public:
    [[nodiscard]] static BaseMapConfiguration& shared();

    [[nodiscard]] QString tileUrlTemplate(MapType type) const { return m_templates.value(int(type)); }
    // An empty template brings the offline map back for that type.
    void setTileUrlTemplate(MapType type, const QString& urlTemplate);

    // Reads the three sources, weakest first so that stronger ones override.
    void configure(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& configFile = defaultConfigFile());
    void configureFromArguments(const QStringList& arguments);
    void configureFromEnvironment(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    void configureFromSettings(const QVariantMap& settings);
    void configureFromFile(const QString& configFile);
    [[nodiscard]] static QString defaultConfigFile();

    // The base layer for a type; the same object for as long as the configuration holds.
    [[nodiscard]] std::shared_ptr<TileOverlay> baseOverlay(MapType type);

    // The option, environment and settings names of a type.
    [[nodiscard]] static QString argumentName(MapType type);
    [[nodiscard]] static QString environmentName(MapType type);
    [[nodiscard]] static QString settingsKey(MapType type);

private:
    QHash<int, QString> m_templates;
    QHash<int, std::shared_ptr<TileOverlay>> m_overlays;
};

} // namespace sv
