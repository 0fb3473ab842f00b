#pragma once

#include "MapTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace sv {

class TileOverlay;

// Which base map each map type shows. The offline map is the default; a tile URL template
// configured for a type ("{x}", "{y}", "{z}" or the printf form) replaces it for that type.
// Set from the command line (--map-tiles-standard URL, --map-tiles-satellite, --map-tiles-hybrid,
// --map-tiles-terrain), the environment (SKYVANE_MAP_TILES_STANDARD …) or the configuration
// file's keys ("mapTilesStandard" …), the command line winning.
class BaseMapConfiguration {
public:
    [[nodiscard]] static BaseMapConfiguration& shared();

    [[nodiscard]] QString tileUrlTemplate(MapType type) const { return m_templates.value(int(type)); }
    // An empty template brings the offline map back for that type.
    void setTileUrlTemplate(MapType type, const QString& urlTemplate);

    void configureFromArguments(const QStringList& arguments);
    void configureFromEnvironment();
    void configureFromSettings(const QVariantMap& settings);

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

}  // namespace sv
