#pragma once

#include <Platform/Device/SearchableIndex.h>
#include <Platform/UI/OutsideRequest.h>

#include <QVariantMap>

#include <functional>
#include <optional>

// Keeps the desktop search's index filled with the flights the web service reports in the air,
// one item per flight, so that a search for a flight number or callsign offers it; choosing
// it opens the flight's page on the public web site, which the entry routing turns into a
// selection. Fetches the list at most once every 300 s (counted from the last accepted reply)
// and replaces all of the application's items. A reply is checked before any item goes: a
// broken one leaves the index as it was and reports the failure.
class CoreSpotlightIndexer {
public:
    static constexpr const char* kDomainIdentifier = "com.skyvane.spotlight-index.activeFlights";
    // Seconds since 1 January 2001 of the last accepted reply.
    static constexpr const char* kLastIndexKey = "lastCoreSpotlightIndexTS";
    static constexpr double kMinimumInterval = 300.0;
    // 1 January 2001 in seconds since 1970.
    static constexpr double kReferenceDateOffset = 978307200.0;

    using FetchCallback = std::function<void(sv::BackgroundFetchResult)>;
    using IndexCallback = std::function<void(bool indexed)>;
    using Clock = std::function<double()>;

    [[nodiscard]] static QString domainIdentifier() { return QString::fromLatin1(kDomainIdentifier); }

    // The callback is called at most once: at once on the calling thread when a guard stops
    // the fetch, else later on a worker thread. Only NewData and Failed are reported.
    static void fetchIndex(bool background, FetchCallback fetchCallback);
    // Replaces the index with the flights of a reply payload; calls back at most once, later.
    static void indexMetadata(const QVariantMap& payload, IndexCallback callback);

    // The item for one flight of the reply, or nothing when it has no flight number and
    // callsign texts.
    [[nodiscard]] static std::optional<sv::SearchableItem> itemForFlight(const QVariant& flight);

    // The index to fill (tests); null restores the desktop's.
    static void setIndexForTesting(sv::SearchableIndex* index);
    // Seconds since 1 January 2001 (tests); empty restores the wall clock.
    static void setClockForTesting(Clock clock);
    [[nodiscard]] static sv::SearchableIndex& index();
    [[nodiscard]] static double now();
};
