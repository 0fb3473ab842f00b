#include <MenuAndAccount/TARNAppsCatalogue.h>

#include <Platform/Foundation/Values.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

namespace TARNAppsCatalogue {

int deviceKind(bool phone)
{
    return phone ? 1 : 0;
}

QVariantList filteredGroups(const QVariant& reply, int kind, const QString& ownBundleIdentifier)
{
    const QString device = kind == 1 ? QStringLiteral("iphone") : QStringLiteral("ipad");
    QVariantList groups;
    for (const QVariant& groupValue : reply.toList()) {
        if (groupValue.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap group = groupValue.toMap();
        QVariantList kept;
        for (const QVariant& appValue : group.value(QStringLiteral("apps")).toList()) {
            const QVariantMap app = appValue.toMap();
            const QVariantList devices = app.value(QStringLiteral("devices")).toList();
            const bool forThisDevice = std::any_of(devices.cbegin(), devices.cend(),
                [&device](const QVariant& d) { return sv::isString(d) && d.toString() == device; });
            if (forThisDevice && app.value(QStringLiteral("bundleID")).toString() != ownBundleIdentifier)
                kept.append(app);
        }
        if (kept.isEmpty())
            continue;
        group.insert(QStringLiteral("apps"), kept);
        groups.append(group);
    }
    return groups;
}

StoreConfiguration StoreConfiguration::load(const QProcessEnvironment& environment, const QString& configFile)
{
    QJsonObject file;
    QFile config(configFile.isEmpty() ? sv::ServiceConfiguration::defaultConfigFile() : configFile);
    if (config.open(QIODevice::ReadOnly))
        file = QJsonDocument::fromJson(config.readAll()).object();
    const auto value = [&](const char* variable, const char* key, const QString& fallback) {
        const QString fromEnvironment = environment.value(QString::fromLatin1(variable));
        if (!fromEnvironment.isEmpty())
            return fromEnvironment;
        const QString fromFile = file.value(QString::fromLatin1(key)).toString();
        return fromFile.isEmpty() ? fallback : fromFile;
    };
    QString website = sv::ServiceConfiguration::shared().websiteURL();
    if (!website.endsWith(QLatin1Char('/')))
        website.append(QLatin1Char('/'));
    StoreConfiguration configuration;
    configuration.storeURL = value("SKYVANE_STORE_URL", "store-url", website + QStringLiteral("apps/"));
    configuration.affiliateToken
        = value("SKYVANE_STORE_AFFILIATE_TOKEN", "store-affiliate-token", QStringLiteral("7qZx3b"));
    configuration.campaignToken
        = value("SKYVANE_STORE_CAMPAIGN_TOKEN", "store-campaign-token", QStringLiteral("TARNApps"));
    configuration.providerToken
        = value("SKYVANE_STORE_PROVIDER_TOKEN", "store-provider-token", QStringLiteral("804462"));
    return configuration;
}

QUrl storePageURL(const StoreConfiguration& configuration, const QString& appStoreID)
{
    static const QRegularExpression identifier(QStringLiteral("^[0-9]{1,20}$"));
    if (!identifier.match(appStoreID).hasMatch() || sv::ServiceConfiguration::problemWithURL(configuration.storeURL))
        return {};
    QString base = configuration.storeURL;
    if (!base.endsWith(QLatin1Char('/')))
        base.append(QLatin1Char('/'));
    QUrl url(base + appStoreID, QUrl::StrictMode);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("at"), configuration.affiliateToken);
    query.addQueryItem(QStringLiteral("ct"), configuration.campaignToken);
    query.addQueryItem(QStringLiteral("pt"), configuration.providerToken);
    url.setQuery(query);
    return url.isValid() ? url : QUrl();
}

} // namespace TARNAppsCatalogue
