#pragma once

#include <QHash>
#include <QString>

#include <optional>

class QVariant;

// The two marker-type tables of the "markers" metadata file: aircraft type codes matched in
// full, and by their first three characters, to the name of the marker drawn for them.
struct TARNMarkerList {
    QHash<QString, QString> shortMatches;
    QHash<QString, QString> fullMatches;

    // The metadata file the tables come from.
    [[nodiscard]] static QString fileName();
    // The tables of a parsed file; nothing when its root is not an object. Pairs that are not
    // two texts are passed over.
    [[nodiscard]] static std::optional<TARNMarkerList> fromContents(const QVariant& contents);
    // The downloaded file's tables, or the bundle copy's when the download is missing, damaged or
    // of the wrong shape; nothing when neither is an object.
    [[nodiscard]] static std::optional<TARNMarkerList> load();
};
