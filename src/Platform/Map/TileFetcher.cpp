#include <Platform/Map/TileFetcher.h>

#include <Platform/Map/MapLogging.h>
#include <Platform/Map/TileOverlay.h>

#include <Platform/Foundation/ApplicationPaths.h>

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QThreadPool>

namespace sv {

namespace {

constexpr qint64 kTileDiskCacheBytes = 100LL * 1024 * 1024;
// A tile server that stops answering in the middle of a tile would hold a load for good.
constexpr int kTileTransferTimeoutMs = 30000;

int& transferTimeoutSetting()
{
    static int timeout = kTileTransferTimeoutMs;
    return timeout;
}

// What a tile server's answer means for the tile.
enum class TileAnswer { Picture, NoTile, Refused, Failed };

TileAnswer tileAnswer(const QNetworkReply& reply)
{
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // There is nothing to show there.
    if (status == 204 || status == 404 || status == 410)
        return TileAnswer::NoTile;
    // "Later": a request that took too long, or too many of them.
    if (status == 408 || status == 425 || status == 429)
        return TileAnswer::Failed;
    // Any other client error is the server's answer to this very request, and asking again
    // gets the same answer: the tile stays empty for as long as the map holds it, as one that
    // is not there does, rather than being asked for again without end.
    if (status >= 400 && status < 500)
        return TileAnswer::Refused;
    if (reply.error() != QNetworkReply::NoError || (status != 0 && status != 200))
        return TileAnswer::Failed;
    return TileAnswer::Picture;
}

QImage preparedForUpload(QImage image)
{
    if (image.isNull())
        return image;
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// Runs `work` on the main thread if the fetcher still exists when it gets there.
template <typename Work> void onMainThread(const std::weak_ptr<TileFetcher*>& self, Work work)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, work = std::move(work)]() mutable {
            if (auto alive = self.lock(); alive && *alive)
                work(**alive);
        },
        Qt::QueuedConnection);
}

} // namespace

namespace {

// A tile cut short on disk (a full disk, a crash while writing) would be served as it is: the
// reply waits for the rest of its promised length and the tile never comes. Such an entry is
// dropped and the tile fetched again.
class CheckedDiskCache : public QNetworkDiskCache {
public:
    using QNetworkDiskCache::QNetworkDiskCache;

    QIODevice* data(const QUrl& url) override
    {
        std::unique_ptr<QIODevice> device(QNetworkDiskCache::data(url));
        if (!device)
            return nullptr;
        // No tile is empty, and a body of another length than its header says is cut short.
        bool sound = device->size() > 0;
        for (const auto& [name, value] : metaData(url).rawHeaders()) {
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                sound = sound && value.trimmed().toLongLong() == device->size();
        }
        if (sound)
            return device.release();
        qCWarning(lcMap).noquote()
            << QStringLiteral("A damaged tile in the cache is fetched again: %1").arg(url.toString());
        device.reset();
        remove(url);
        return nullptr;
    }
};

} // namespace

TileFetcher::TileFetcher(std::shared_ptr<TileOverlay> overlay, QObject* parent)
    : QObject(parent)
    , m_overlay(std::move(overlay))
    , m_self(std::make_shared<TileFetcher*>(this))
{
    m_pending.reserve(64);
}

TileFetcher::~TileFetcher()
{
    *m_self = nullptr;
    cancelAll();
}

QNetworkAccessManager& TileFetcher::network()
{
    static QNetworkAccessManager* manager = [] {
        auto* nam = new QNetworkAccessManager(QCoreApplication::instance());
        auto* cache = new CheckedDiskCache(nam);
        cache->setCacheDirectory(QDir(ApplicationPaths::caches()).filePath(QStringLiteral("MapTiles")));
        cache->setMaximumCacheSize(kTileDiskCacheBytes);
        nam->setCache(cache);
        return nam;
    }();
    return *manager;
}

void TileFetcher::clearTileCache()
{
    if (QAbstractNetworkCache* cache = network().cache())
        cache->clear();
}

int TileFetcher::transferTimeout()
{
    return transferTimeoutSetting();
}

void TileFetcher::setTransferTimeout(int milliseconds)
{
    transferTimeoutSetting() = milliseconds;
}

QThreadPool& TileFetcher::workers()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(3);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

void TileFetcher::want(const TileID& tile, quint64 frame)
{
    auto it = m_pending.find(tile);
    if (it != m_pending.end()) {
        it->lastWanted = frame;
        return;
    }
    Pending pending;
    pending.lastWanted = frame;
    pending.cancelled = std::make_shared<std::atomic_bool>(false);
    it = m_pending.insert(tile, pending);
    if (m_running < kMaximumConcurrentLoads)
        start(tile, *it);
}

void TileFetcher::cancelUnwantedSince(quint64 frame)
{
    bool freed = false;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->lastWanted < frame) {
            if (it->started) {
                abort(*it);
                --m_running;
                freed = true;
            }
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    if (freed)
        startMoreLoads();
}

void TileFetcher::cancelAll()
{
    for (auto& pending : m_pending)
        if (pending.started)
            abort(pending);
    m_pending.clear();
    m_running = 0;
}

void TileFetcher::abort(Pending& pending)
{
    pending.cancelled->store(true);
    if (pending.reply) {
        QNetworkReply* reply = pending.reply;
        pending.reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void TileFetcher::startMoreLoads()
{
    while (m_running < kMaximumConcurrentLoads) {
        // The tile wanted most recently is most likely still on screen.
        auto best = m_pending.end();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
            if (!it->started && (best == m_pending.end() || it->lastWanted > best->lastWanted))
                best = it;
        if (best == m_pending.end())
            return;
        start(best.key(), *best);
    }
}

void TileFetcher::start(const TileID& tile, Pending& pending)
{
    pending.started = true;
    ++m_running;
    const std::weak_ptr<TileFetcher*> self = m_self;
    auto cancelled = pending.cancelled;
    switch (m_overlay->source()) {
    case TileOverlay::Source::UrlTemplate:
    case TileOverlay::Source::UrlConstructor: {
        const QUrl url = m_overlay->urlForTile(tile);
        if (!url.isValid()) {
            onMainThread(self, [tile](TileFetcher& fetcher) { fetcher.finish(tile, {}); });
            return;
        }
        QNetworkRequest request(url);
        // A tile once fetched is shown from the disk cache without asking the server again.
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(transferTimeoutSetting());
        QNetworkReply* reply = network().get(request);
        pending.reply = reply;
        connect(reply, &QNetworkReply::finished, this, [this, reply, tile, cancelled] {
            reply->deleteLater();
            if (cancelled->load())
                return;
            switch (tileAnswer(*reply)) {
            case TileAnswer::NoTile:
                finish(tile, {});
                return;
            case TileAnswer::Refused:
                if (!m_toldOfRefusal) {
                    m_toldOfRefusal = true;
                    qCWarning(lcMap).noquote()
                        << QStringLiteral("The tile server refuses tiles (%1: %2); they are left empty")
                               .arg(reply->url().toString(), reply->errorString());
                }
                finish(tile, {});
                return;
            case TileAnswer::Failed:
                qCDebug(lcMap) << "Tile failed" << reply->url() << reply->errorString();
                fail(tile);
                return;
            case TileAnswer::Picture:
                decodeOnWorker(tile, reply->readAll(), cancelled);
                return;
            }
        });
        return;
    }
    case TileOverlay::Source::ImageLoader: {
        auto overlay = m_overlay;
        workers().start([self, overlay, tile, cancelled] {
            if (cancelled->load())
                return;
            QImage image = overlay->imageLoader() ? preparedForUpload(overlay->imageLoader()(tile)) : QImage();
            onMainThread(self, [tile, cancelled, image = std::move(image)](TileFetcher& fetcher) {
                if (!cancelled->load())
                    fetcher.finish(tile, image);
            });
        });
        return;
    }
    case TileOverlay::Source::DataLoader:
        m_overlay->dataLoader()(tile, [self, tile, cancelled](const QByteArray& data) {
            if (auto alive = self.lock(); alive && *alive && !cancelled->load())
                (*alive)->decodeOnWorker(tile, data, cancelled);
        });
        return;
    }
}

void TileFetcher::decodeOnWorker(const TileID& tile, QByteArray data, std::shared_ptr<std::atomic_bool> cancelled)
{
    if (data.isEmpty()) {
        finish(tile, {});
        return;
    }
    const std::weak_ptr<TileFetcher*> self = m_self;
    workers().start([self, tile, cancelled, data = std::move(data)] {
        if (cancelled->load())
            return;
        QImage image = preparedForUpload(QImage::fromData(data));
        onMainThread(self, [tile, cancelled, image = std::move(image)](TileFetcher& fetcher) {
            if (!cancelled->load())
                fetcher.finish(tile, image);
        });
    });
}

bool TileFetcher::endLoad(const TileID& tile)
{
    auto it = m_pending.find(tile);
    if (it == m_pending.end() || !it->started)
        return false;
    m_pending.erase(it);
    --m_running;
    return true;
}

void TileFetcher::finish(const TileID& tile, const QImage& image)
{
    if (!endLoad(tile))
        return;
    emit tileLoaded(tile, image);
    startMoreLoads();
}

void TileFetcher::fail(const TileID& tile)
{
    if (!endLoad(tile))
        return;
    emit tileFailed(tile);
    startMoreLoads();
}

} // namespace sv
