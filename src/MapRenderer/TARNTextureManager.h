#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>

class QNetworkAccessManager;
class QObject;

using GLuint = unsigned int;

// A GL texture the manager holds: its name and size in pixels. name 0 means none.
struct TARNTextureInfo {
    GLuint name = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] bool isValid() const { return name != 0; }
};

// The renderer's cache of GL textures by name and of airline logos by airline code.
// Textures are touched on the GUI thread with the map's GL context current; logos may be
// asked for from any thread and arrive in the background from the flight-status host.
class TARNTextureManager {
public:
    static TARNTextureManager& sharedInstance();

    TARNTextureManager();
    ~TARNTextureManager();
    TARNTextureManager(const TARNTextureManager&) = delete;
    TARNTextureManager& operator=(const TARNTextureManager&) = delete;

    // Uploads the image (premultiplied RGBA) as a new texture under `name`, replacing and
    // deleting the texture of that name. A null image registers nothing.
    TARNTextureInfo setGLTexture(const QImage& image, const QString& name);
    [[nodiscard]] TARNTextureInfo glTextureWithName(const QString& name) const;
    // The stored texture of that name, or the bundle image of that name (with or without
    // ".png") loaded, stored and returned.
    TARNTextureInfo glTextureWithFileName(const QString& name);
    void removeAllTextures();

    void setImage(const QImage& image, const QString& key);
    [[nodiscard]] QImage imageWithName(const QString& key) const;

    // The airline's logo when it has arrived; a null image while it is on its way, after a
    // failed fetch, or when the reply was no usable picture. Each code is fetched once.
    [[nodiscard]] QImage fetchAirlineLogoImageWithICAO(const QString& airlineICAO, const QString& hex);
    // Logo requests asked for whose replies have not been taken up yet: none once every reply
    // has been judged (a test waits for that rather than for a while).
    [[nodiscard]] int logoRequestsInFlight() const { return m_logoRequestsInFlight.load(); }

    // The flight-status host's base URL; logo requests go to its "/v2/getLogo3x.php". The
    // service configuration's unless set here.
    void setFlightStatusHost(const QUrl& base);
    [[nodiscard]] QUrl flightStatusHost() const;
    // The logo URL for an airline and an aircraft, every value percent-encoded.
    [[nodiscard]] QUrl airlineLogoUrl(const QString& airlineICAO, const QString& hex) const;

private:
    struct LogoEntry {
        QImage image; // null while pending or after a failure
    };
    void startLogoRequest(const QString& airlineICAO, const QUrl& url);

    QHash<QString, TARNTextureInfo> m_textures;

    mutable QMutex m_imagesMutex;
    QCache<QString, LogoEntry> m_images;
    QUrl m_flightStatusHost;

    // Lives on the GUI thread; logo requests are issued there whatever thread asked.
    std::unique_ptr<QObject> m_networkContext;
    QNetworkAccessManager* m_network = nullptr;
    std::atomic<int> m_logoRequestsInFlight { 0 };
};
