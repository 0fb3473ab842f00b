#pragma once

#include <Platform/Store/ManagedObject.h>
#include <Platform/Store/ManagedObjectModel.h>

#include <QString>
#include <QVariant>

#include <memory>

class TARNFilter;

// The kinds of condition, as stored in filterDetailType.
enum class TARNFilterDetailType : int {
    Airline = 0, // flight number or callsign contains the term
    AircraftType = 1, // type code contains the term
    Airport = 2, // route holds the code, at the end filterAirportType names
    Squawk = 3, // squawk contains the term
    Altitude = 4, // altitude within the limits, fractions of 60,000 ft
    Speed = 5, // ground speed within the limits, fractions of 700 kt
    Source = 6, // data source not among those filterSource excludes
};

// The data sources a source condition excludes, as stored in filterSource. Estimated is the
// two bits 0x10 and 0x40 together; either of them alone reads as Estimated excluded.
enum TARNFilterSourceMask : int {
    TARNFilterSourceADSB = 0x01,
    TARNFilterSourceFAA = 0x02,
    TARNFilterSourceMLAT = 0x04,
    TARNFilterSourceFLARM = 0x08,
    TARNFilterSourceEstimated = 0x50,
};

// One condition of one filter. Numbers are nil until set (an invalid QVariant).
class TARNFilterDetail : public sv::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("TARNFilterDetail"); }
    static sv::EntityDescription entityDescription();

    QString filterDetail() const { return valueForKey(QStringLiteral("filterDetail")).toString(); }
    void setFilterDetail(const QString& value) { setValueForKey(value, QStringLiteral("filterDetail")); }
    QString filterTitle() const { return valueForKey(QStringLiteral("filterTitle")).toString(); }
    void setFilterTitle(const QString& value) { setValueForKey(value, QStringLiteral("filterTitle")); }
    QString filterPrettyString() const { return valueForKey(QStringLiteral("filterPrettyString")).toString(); }
    void setFilterPrettyString(const QString& value) { setValueForKey(value, QStringLiteral("filterPrettyString")); }
    QVariant filterDetailType() const { return valueForKey(QStringLiteral("filterDetailType")); }
    void setFilterDetailType(const QVariant& value) { setValueForKey(value, QStringLiteral("filterDetailType")); }
    QVariant filterLowerLimit() const { return valueForKey(QStringLiteral("filterLowerLimit")); }
    void setFilterLowerLimit(const QVariant& value) { setValueForKey(value, QStringLiteral("filterLowerLimit")); }
    QVariant filterUpperLimit() const { return valueForKey(QStringLiteral("filterUpperLimit")); }
    void setFilterUpperLimit(const QVariant& value) { setValueForKey(value, QStringLiteral("filterUpperLimit")); }
    QVariant filterAirportType() const { return valueForKey(QStringLiteral("filterAirportType")); }
    void setFilterAirportType(const QVariant& value) { setValueForKey(value, QStringLiteral("filterAirportType")); }
    QVariant filterSource() const { return valueForKey(QStringLiteral("filterSource")); }
    void setFilterSource(const QVariant& value) { setValueForKey(value, QStringLiteral("filterSource")); }

    std::shared_ptr<TARNFilter> parentFilter() const;
    void setParentFilter(const std::shared_ptr<TARNFilter>& filter);
};
