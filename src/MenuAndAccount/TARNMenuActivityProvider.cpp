#include <MenuAndAccount/TARNMenuActivityProvider.h>

#include <Platform/UI/Localization.h>

#include <QVariantMap>

TARNMenuActivityProvider::TARNMenuActivityProvider()
    : sv::ActivityItemProvider(QVariant::fromValue(nullptr))
{
}

TARNMenuActivityProvider::TARNMenuActivityProvider(const QString& reg, const QString& fltno, const QString& callsign)
    : sv::ActivityItemProvider(QVariantMap {
        { QStringLiteral("reg"), reg }, { QStringLiteral("fltno"), fltno }, { QStringLiteral("callsign"), callsign } })
{
}

QVariant TARNMenuActivityProvider::itemForActivityType(const QString& activityType)
{
    const bool twitter = activityType == sv::ActivityType::PostToTwitter;
    if (placeholderItem().typeId() != QMetaType::QVariantMap) {
        return twitter
            ? sv::stringWithFormat(sv::localizedString("I'm using %@!"), { QString::fromLatin1(kSocialMediaHandle) })
            : sv::localizedString("I'm using Skyvane!");
    }
    const QVariantMap plane = placeholderItem().toMap();
    const QString fltno = plane.value(QStringLiteral("fltno")).toString();
    const QString second = fltno.isEmpty() ? plane.value(QStringLiteral("callsign")).toString() : fltno;
    const QStringList arguments { plane.value(QStringLiteral("reg")).toString(), second };
    if (twitter) {
        return sv::stringWithFormat(sv::localizedString("Spotted! %@ (%@) using %@"),
            arguments + QStringList { QString::fromLatin1(kSocialMediaHandle) });
    }
    return sv::stringWithFormat(sv::localizedString("Spotted! %@ (%@) using Skyvane"), arguments);
}
