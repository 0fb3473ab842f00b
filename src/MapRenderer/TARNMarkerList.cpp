#include <MapRenderer/TARNMarkerList.h>

#include <DataManagers/MetadataManager.h>
#include <Platform/Foundation/Values.h>

#include <QVariant>

namespace {

QHash<QString, QString> pairsTable(const QVariant& pairs)
{
    QHash<QString, QString> table;
    for (const QVariant& value : pairs.toList()) {
        const QVariantList pair = value.toList();
        if (pair.size() >= 2 && sv::isString(pair.at(0)) && sv::isString(pair.at(1)))
            table.insert(pair.at(0).toString(), pair.at(1).toString());
    }
    return table;
}

} // namespace

QString TARNMarkerList::fileName()
{
    return QStringLiteral("markers");
}

std::optional<TARNMarkerList> TARNMarkerList::fromContents(const QVariant& contents)
{
    if (contents.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap root = contents.toMap();
    return TARNMarkerList { pairsTable(root.value(QStringLiteral("shortMarkerMatches"))),
        pairsTable(root.value(QStringLiteral("longMarkerMatches"))) };
}

std::optional<TARNMarkerList> TARNMarkerList::load()
{
    if (auto list = fromContents(MetadataManager::contentsOfFileWithNamed(fileName())))
        return list;
    // A download of the wrong shape must not leave the map without marker types.
    return fromContents(MetadataManager::contentsOfBundleFileWithNamed(fileName()));
}
