#pragma once

#include <Platform/Store/ManagedObject.h>
#include <Platform/Store/ManagedObjectModel.h>

#include <QString>
#include <QVariant>

// One saved map region: its centre and span in degrees, shown in the bookmark list.
// Numbers are nil until set (an invalid QVariant), as the list tells "no sort order" apart.
class TARNBookmark : public sv::ManagedObject {
public:
    static QString entityName() { return QStringLiteral("TARNBookmark"); }
    static sv::EntityDescription entityDescription();
    // A new identifier in the platform's textual form: 36 characters, upper-case hexadecimal.
    static QString generateUniqueID();

    QString bookmarkName() const { return valueForKey(QStringLiteral("bookmarkName")).toString(); }
    void setBookmarkName(const QString& value) { setValueForKey(value, QStringLiteral("bookmarkName")); }
    QVariant bookmarkLat() const { return valueForKey(QStringLiteral("bookmarkLat")); }
    void setBookmarkLat(const QVariant& value) { setValueForKey(value, QStringLiteral("bookmarkLat")); }
    QVariant bookmarkLon() const { return valueForKey(QStringLiteral("bookmarkLon")); }
    void setBookmarkLon(const QVariant& value) { setValueForKey(value, QStringLiteral("bookmarkLon")); }
    QVariant bookmarkLatSpan() const { return valueForKey(QStringLiteral("bookmarkLatSpan")); }
    void setBookmarkLatSpan(const QVariant& value) { setValueForKey(value, QStringLiteral("bookmarkLatSpan")); }
    QVariant bookmarkLonSpan() const { return valueForKey(QStringLiteral("bookmarkLonSpan")); }
    void setBookmarkLonSpan(const QVariant& value) { setValueForKey(value, QStringLiteral("bookmarkLonSpan")); }
    QVariant bookmarkHomeSet() const { return valueForKey(QStringLiteral("bookmarkHomeSet")); }
    void setBookmarkHomeSet(const QVariant& value) { setValueForKey(value, QStringLiteral("bookmarkHomeSet")); }
    QString bookmarkuuid() const { return valueForKey(QStringLiteral("bookmarkuuid")).toString(); }
    QVariant sortOrder() const { return valueForKey(QStringLiteral("sortOrder")); }
    void setSortOrder(const QVariant& value) { setValueForKey(value, QStringLiteral("sortOrder")); }

protected:
    void awakeFromInsert() override;
};
