#pragma once

#include <Platform/Map/MapTypes.h>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QThreadPool;

namespace sv {

class TileOverlay;

// Loads the tiles of one overlay for one map: at most a few at a time, the most recently
// wanted first, and drops the ones the map stopped asking for. Pictures are decoded (or
// drawn, for loader overlays) on worker threads and handed back on the main thread,
// premultiplied and ready for upload. Lives on the main thread.
class TileFetcher : public QObject {
    Q_OBJECT

public:
    static constexpr int kMaximumConcurrentLoads = 6;

    TileFetcher(std::shared_ptr<TileOverlay> overlay, QObject* parent = nullptr);
    ~TileFetcher() override;

    // Asks for a tile in the given frame; loading starts at once when a slot is free.
    void want(const TileID& tile, quint64 frame);
    // Cancels every load not wanted since `frame`: tiles that left the screen.
    void cancelUnwantedSince(quint64 frame);
    void cancelAll();
    [[nodiscard]] int pendingCount() const { return int(m_pending.size()); }
    [[nodiscard]] int runningCount() const { return m_running; }

    // The network and disk cache used for URL tiles on the main thread, shared by every map.
    [[nodiscard]] static QNetworkAccessManager& network();
    // Empties the disk cache of downloaded tiles (the charts' "Clear cache").
    static void clearTileCache();
    // How long a tile's transfer may go without data before the load counts as failed, in
    // milliseconds: 30 s, unless a test shortens it. Loads started later take a new setting.
    [[nodiscard]] static int transferTimeout();
    static void setTransferTimeout(int milliseconds);
    // Worker threads that decode and draw tiles; kept small so maps never starve the rest.
    [[nodiscard]] static QThreadPool& workers();

signals:
    // A null image means the tile has nothing to show (none there, refused, or empty).
    void tileLoaded(const sv::TileID& tile, const QImage& image);
    // The tile could not be had this time (no answer in time, a network error, a server
    // error, a server that asks to be asked later): it says nothing of what the tile shows, so
    // it may be asked for again.
    void tileFailed(const sv::TileID& tile);

private:
    struct Pending {
        quint64 lastWanted = 0;
        bool started = false;
        QPointer<QNetworkReply> reply;
        std::shared_ptr<std::atomic_bool> cancelled;
    };

    void startMoreLoads();
    void start(const TileID& tile, Pending& pending);
    void decodeOnWorker(const TileID& tile, QByteArray data, std::shared_ptr<std::atomic_bool> cancelled);
    void finish(const TileID& tile, const QImage& image);
    void fail(const TileID& tile);
    // Takes the tile's finished load off the books; false when it was not running.
    bool endLoad(const TileID& tile);
    void abort(Pending& pending);

    std::shared_ptr<TileOverlay> m_overlay;
    QHash<TileID, Pending> m_pending;
    int m_running = 0;
    // A server that refuses one tile often refuses them all: it is told once.
    bool m_toldOfRefusal = false;
    // Outlives this object in worker closures; cleared when this object goes.
    std::shared_ptr<TileFetcher*> m_self;
};

} // namespace sv
