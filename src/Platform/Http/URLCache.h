#pragma once

#include <QByteArray>
#include <QNetworkCacheMetaData>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QAbstractNetworkCache;

namespace sv {

// The shared cache of HTTP replies: a memory layer in front of a disk layer in the Caches
// folder. Every URL session's network access manager reads and fills it through an adapter of
// its own, since a Qt cache object may serve only one manager on one thread. All methods are
// thread-safe.
class URLCache {
public:
    static constexpr qint64 kDefaultMemoryCapacity = 4'194'304;
    static constexpr qint64 kDefaultDiskCapacity = 20'971'520;

    URLCache(qint64 memoryCapacity, qint64 diskCapacity, const QString& diskPath);
    ~URLCache();
    URLCache(const URLCache&) = delete;
    URLCache& operator=(const URLCache&) = delete;

    // The cache that sessions use unless their configuration names another.
    [[nodiscard]] static std::shared_ptr<URLCache> sharedURLCache();
    static void setSharedURLCache(std::shared_ptr<URLCache> cache);
    // Installs the launch-time cache: 4,194,304 bytes in memory, 20,971,520 bytes on disk,
    // in <Caches>/URLCache.
    static void installDefaultSharedCache();

    [[nodiscard]] qint64 memoryCapacity() const { return m_memoryCapacity; }
    [[nodiscard]] qint64 diskCapacity() const { return m_diskCapacity; }
    [[nodiscard]] qint64 currentMemoryUsage() const;
    [[nodiscard]] qint64 currentDiskUsage() const;
    // A memory warning drops every stored reply, in memory and on disk.
    void removeAllCachedResponses();

    [[nodiscard]] QNetworkCacheMetaData metaData(const QUrl& url) const;
    void updateMetaData(const QNetworkCacheMetaData& metaData);
    [[nodiscard]] std::optional<QByteArray> data(const QUrl& url);
    void insert(const QNetworkCacheMetaData& metaData, const QByteArray& body);
    bool remove(const QUrl& url);

    // A new cache object for one network access manager (which takes ownership of it).
    [[nodiscard]] QAbstractNetworkCache* createSessionAdapter();

private:
    struct Layers;
    const qint64 m_memoryCapacity;
    const qint64 m_diskCapacity;
    std::shared_ptr<Layers> m_layers;
};

} // namespace sv
