#include <Platform/Http/URLCache.h>

#include <Platform/Foundation/ApplicationPaths.h>

#include <QAbstractNetworkCache>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QMutex>
#include <QNetworkDiskCache>
#include <QNetworkRequest>

#include <algorithm>
#include <list>

namespace sv {

namespace {

std::mutex g_sharedMutex;
std::shared_ptr<URLCache> g_shared;

bool isCacheControl(const QPair<QByteArray, QByteArray>& header)
{
    return header.first.compare("cache-control", Qt::CaseInsensitive) == 0;
}

// The directive names of a stored reply's Cache-Control header, in lower case.
QList<QByteArray> cacheDirectives(const QNetworkCacheMetaData& metaData)
{
    QList<QByteArray> names;
    for (const auto& header : metaData.rawHeaders()) {
        if (!isCacheControl(header))
            continue;
        const QByteArray& value = header.second;
        for (const QByteArray& directive : value.split(',')) {
            const qsizetype equals = directive.indexOf('=');
            names.append((equals < 0 ? directive : directive.left(equals)).trimmed().toLower());
        }
    }
    return names;
}

// Whether a stored reply may only be used once the server has confirmed it: it says
// "no-cache", or its lifetime is over (an explicit one, or none at all to go by).
bool needsTheServersWord(const QNetworkCacheMetaData& metaData, const QList<QByteArray>& directives)
{
    if (directives.contains("no-cache"))
        return true;
    const QDateTime expiry = metaData.expirationDate();
    if (expiry.isValid())
        return expiry <= QDateTime::currentDateTimeUtc();
    return !metaData.lastModified().isValid();
}

// Where a reply described for Qt keeps what its Cache-Control header said before: whether it
// had one, the header as stored, and as described.
constexpr auto kDescribedAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 0x5356);

// Qt answers a server error (5xx) with the stored copy of the address, now and then with the
// error's body run into it, unless the copy says "must-revalidate". HTTP lets a cache hand out
// a copy only while it is fresh, or once the server confirms it; a server error confirms
// nothing. So a copy that needs the server's word is described to Qt as one that must be
// revalidated, and the caller hears of the error. Qt serves such a copy only after asking the
// server anyway, so nothing else changes.
QNetworkCacheMetaData describedForQt(QNetworkCacheMetaData metaData)
{
    if (!metaData.isValid())
        return metaData;
    const QList<QByteArray> directives = cacheDirectives(metaData);
    if (directives.contains("must-revalidate") || !needsTheServersWord(metaData, directives))
        return metaData;
    QNetworkCacheMetaData::RawHeaderList headers = metaData.rawHeaders();
    auto header = std::find_if(headers.begin(), headers.end(), isCacheControl);
    const bool hadHeader = header != headers.end();
    if (!hadHeader)
        header = headers.insert(headers.end(), { QByteArrayLiteral("Cache-Control"), QByteArray() });
    const QByteArray stored = header->second;
    header->second = hadHeader ? stored + ", must-revalidate" : QByteArrayLiteral("must-revalidate");
    metaData.setRawHeaders(headers);
    QNetworkCacheMetaData::AttributesMap attributes = metaData.attributes();
    attributes.insert(kDescribedAttribute, QVariantList { hadHeader, stored, header->second });
    metaData.setAttributes(attributes);
    return metaData;
}

// What Qt hands back to be stored (after a 304 it is the described copy with the server's new
// headers) is stored as the server sent it: the description is taken off again unless the
// server's own header replaced it.
QNetworkCacheMetaData asTheServerSentIt(QNetworkCacheMetaData metaData)
{
    QNetworkCacheMetaData::AttributesMap attributes = metaData.attributes();
    const QVariantList described = attributes.take(kDescribedAttribute).toList();
    if (described.size() != 3)
        return metaData;
    metaData.setAttributes(attributes);
    QNetworkCacheMetaData::RawHeaderList headers = metaData.rawHeaders();
    auto header = std::find_if(headers.begin(), headers.end(),
        [&](const auto& field) { return isCacheControl(field) && field.second == described[2].toByteArray(); });
    if (header == headers.end())
        return metaData;
    if (described[0].toBool())
        header->second = described[1].toByteArray();
    else
        headers.erase(header);
    metaData.setRawHeaders(headers);
    return metaData;
}

} // namespace

struct URLCache::Layers {
    struct MemoryEntry {
        QNetworkCacheMetaData metaData;
        QByteArray body;
        std::list<QUrl>::iterator lruPosition;
    };

    mutable QMutex mutex;
    QHash<QUrl, MemoryEntry> memory;
    std::list<QUrl> lru; // most recently used first
    qint64 memoryUsage = 0;
    qint64 memoryCapacity = 0;
    QNetworkDiskCache disk; // used only under the mutex, never through events

    void touch(MemoryEntry& entry, const QUrl& url)
    {
        lru.erase(entry.lruPosition);
        lru.push_front(url);
        entry.lruPosition = lru.begin();
    }

    void dropFromMemory(const QUrl& url)
    {
        auto it = memory.find(url);
        if (it == memory.end())
            return;
        memoryUsage -= it->body.size();
        lru.erase(it->lruPosition);
        memory.erase(it);
    }

    void storeInMemory(const QNetworkCacheMetaData& metaData, const QByteArray& body)
    {
        const QUrl url = metaData.url();
        dropFromMemory(url);
        // One reply may take at most a twentieth of the memory layer, so that a large picture
        // cannot push out everything else.
        if (body.size() > memoryCapacity / 20)
            return;
        lru.push_front(url);
        memory.insert(url, MemoryEntry { metaData, body, lru.begin() });
        memoryUsage += body.size();
        while (memoryUsage > memoryCapacity && !lru.empty())
            dropFromMemory(lru.back());
    }
};

// The per-manager face of the shared cache. Qt writes a reply into the device it gets from
// prepare() and hands it back to insert(); only then does the body reach the shared layers.
class SessionCacheAdapter : public QAbstractNetworkCache {
public:
    explicit SessionCacheAdapter(URLCache* cache)
        : m_cache(cache)
    {
    }

    QNetworkCacheMetaData metaData(const QUrl& url) override { return describedForQt(m_cache->metaData(url)); }
    void updateMetaData(const QNetworkCacheMetaData& metaData) override
    {
        m_cache->updateMetaData(asTheServerSentIt(metaData));
    }

    QIODevice* data(const QUrl& url) override
    {
        auto body = m_cache->data(url);
        if (!body)
            return nullptr;
        auto* buffer = new QBuffer;
        buffer->setData(*body);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }

    bool remove(const QUrl& url) override
    {
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            if (it.value().url() == url) {
                delete it.key();
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
        return m_cache->remove(url);
    }

    qint64 cacheSize() const override { return m_cache->currentMemoryUsage() + m_cache->currentDiskUsage(); }

    QIODevice* prepare(const QNetworkCacheMetaData& described) override
    {
        const QNetworkCacheMetaData metaData = asTheServerSentIt(described);
        // A "no-store" reply is not kept anywhere, not even in memory.
        if (!metaData.isValid() || !metaData.url().isValid() || cacheDirectives(metaData).contains("no-store"))
            return nullptr;
        auto* buffer = new QBuffer;
        buffer->open(QIODevice::ReadWrite);
        m_pending.insert(buffer, metaData);
        return buffer;
    }

    void insert(QIODevice* device) override
    {
        auto it = m_pending.find(device);
        if (it == m_pending.end())
            return;
        m_cache->insert(it.value(), static_cast<QBuffer*>(device)->data());
        m_pending.erase(it);
        delete device;
    }

    void clear() override { m_cache->removeAllCachedResponses(); }

    ~SessionCacheAdapter() override { qDeleteAll(m_pending.keys()); }

private:
    URLCache* m_cache;
    QHash<QIODevice*, QNetworkCacheMetaData> m_pending;
};

URLCache::URLCache(qint64 memoryCapacity, qint64 diskCapacity, const QString& diskPath)
    : m_memoryCapacity(memoryCapacity)
    , m_diskCapacity(diskCapacity)
    , m_layers(std::make_shared<Layers>())
{
    m_layers->memoryCapacity = memoryCapacity;
    QDir().mkpath(diskPath);
    m_layers->disk.setCacheDirectory(diskPath);
    m_layers->disk.setMaximumCacheSize(diskCapacity);
}

URLCache::~URLCache() = default;

std::shared_ptr<URLCache> URLCache::sharedURLCache()
{
    {
        std::lock_guard lock(g_sharedMutex);
        if (g_shared)
            return g_shared;
    }
    installDefaultSharedCache();
    std::lock_guard lock(g_sharedMutex);
    return g_shared;
}

void URLCache::setSharedURLCache(std::shared_ptr<URLCache> cache)
{
    std::lock_guard lock(g_sharedMutex);
    g_shared = std::move(cache);
}

void URLCache::installDefaultSharedCache()
{
    auto cache = std::make_shared<URLCache>(kDefaultMemoryCapacity, kDefaultDiskCapacity,
        QDir(ApplicationPaths::caches()).filePath(QStringLiteral("URLCache")));
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared)
        g_shared = std::move(cache);
}

qint64 URLCache::currentMemoryUsage() const
{
    QMutexLocker lock(&m_layers->mutex);
    return m_layers->memoryUsage;
}

qint64 URLCache::currentDiskUsage() const
{
    QMutexLocker lock(&m_layers->mutex);
    return m_layers->disk.cacheSize();
}

void URLCache::removeAllCachedResponses()
{
    QMutexLocker lock(&m_layers->mutex);
    m_layers->memory.clear();
    m_layers->lru.clear();
    m_layers->memoryUsage = 0;
    m_layers->disk.clear();
}

QNetworkCacheMetaData URLCache::metaData(const QUrl& url) const
{
    QMutexLocker lock(&m_layers->mutex);
    auto it = m_layers->memory.constFind(url);
    if (it != m_layers->memory.constEnd())
        return it->metaData;
    return m_layers->disk.metaData(url);
}

void URLCache::updateMetaData(const QNetworkCacheMetaData& metaData)
{
    QMutexLocker lock(&m_layers->mutex);
    auto it = m_layers->memory.find(metaData.url());
    if (it != m_layers->memory.end())
        it->metaData = metaData;
    if (metaData.saveToDisk())
        m_layers->disk.updateMetaData(metaData);
}

std::optional<QByteArray> URLCache::data(const QUrl& url)
{
    QMutexLocker lock(&m_layers->mutex);
    auto it = m_layers->memory.find(url);
    if (it != m_layers->memory.end()) {
        m_layers->touch(*it, url);
        return it->body;
    }
    std::unique_ptr<QIODevice> device(m_layers->disk.data(url));
    if (!device)
        return std::nullopt;
    QByteArray body = device->readAll();
    m_layers->storeInMemory(m_layers->disk.metaData(url), body);
    return body;
}

void URLCache::insert(const QNetworkCacheMetaData& metaData, const QByteArray& body)
{
    QMutexLocker lock(&m_layers->mutex);
    m_layers->storeInMemory(metaData, body);
    if (!metaData.saveToDisk())
        return;
    if (QIODevice* device = m_layers->disk.prepare(metaData)) {
        device->write(body);
        m_layers->disk.insert(device);
    }
}

bool URLCache::remove(const QUrl& url)
{
    QMutexLocker lock(&m_layers->mutex);
    const bool inMemory = m_layers->memory.contains(url);
    m_layers->dropFromMemory(url);
    return m_layers->disk.remove(url) || inMemory;
}

QAbstractNetworkCache* URLCache::createSessionAdapter()
{
    return new SessionCacheAdapter(this);
}

} // namespace sv
