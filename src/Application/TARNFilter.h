#pragma once

#include <Platform/Store/ManagedObject.h>
#include <Platform/Store/ManagedObjectModel.h>

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class TARNFilterDetail;

// A named, stored set of conditions over the live aircraft; its conditions are its details.
// Numbers are nil until set (an invalid QVariant).
class TARNFilter : public sv::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("TARNFilter"); }
    static sv::EntityDescription entityDescription();

    QString filterName() const { return valueForKey(QStringLiteral("filterName")).toString(); }
    void setFilterName(const QString& value) { setValueForKey(value, QStringLiteral("filterName")); }
    QVariant filterActive() const { return valueForKey(QStringLiteral("filterActive")); }
    void setFilterActive(const QVariant& value) { setValueForKey(value, QStringLiteral("filterActive")); }
    QVariant sortOrder() const { return valueForKey(QStringLiteral("sortOrder")); }
    void setSortOrder(const QVariant& value) { setValueForKey(value, QStringLiteral("sortOrder")); }

    // The filter as Base64 text of a pretty-printed JSON object {filterName: [details]}, each
    // detail with its airport type, detail, detail type, limits and title (null where nil).
    [[nodiscard]] QString serializedObject() const;

    // The details, in no particular order.
    std::vector<std::shared_ptr<TARNFilterDetail>> childFilter() const;
    void addChildFilter(const std::shared_ptr<TARNFilterDetail>& detail);
    void removeChildFilter(const std::shared_ptr<TARNFilterDetail>& detail);
};
