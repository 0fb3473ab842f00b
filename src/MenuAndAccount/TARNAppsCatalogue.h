#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <QVariantList>

// The maker's other applications as the service lists them, and where their store pages are.
namespace TARNAppsCatalogue {

// 1 on a phone, 0 on a tablet (the request's "d").
[[nodiscard]] int deviceKind(bool phone);
// The groups of the reply that hold applications for this kind of device other than this one;
// a group left empty goes with its heading. Anything that is not a group or an application is
// dropped.
[[nodiscard]] QVariantList filteredGroups(const QVariant& reply, int deviceKind, const QString& ownBundleIdentifier);

// The store sheet's parameters, kept in the configuration rather than in the code: the
// environment (SKYVANE_STORE_URL, SKYVANE_STORE_AFFILIATE_TOKEN, SKYVANE_STORE_CAMPAIGN_TOKEN,
// SKYVANE_STORE_PROVIDER_TOKEN), then the service configuration file ("store-url",
// "store-affiliate-token", "store-campaign-token", "store-provider-token"), then the values the
// application has always used. The store's address defaults to "apps/" on the public web site.
struct StoreConfiguration {
    QString storeURL;
    QString affiliateToken;
    QString campaignToken;
    QString providerToken;

    [[nodiscard]] static StoreConfiguration load(
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& configFile = {});
};

// The store page of an application, with the tokens as its query; invalid for an unusable
// store address or identifier.
[[nodiscard]] QUrl storePageURL(const StoreConfiguration& configuration, const QString& appStoreID);

} // namespace TARNAppsCatalogue
