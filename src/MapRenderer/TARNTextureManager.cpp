#include <MapRenderer/TARNTextureManager.h>

#include <MapRenderer/MapRendererLogging.h>
#include <MapRenderer/TARNGLFunctions.h>

#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Http/ServiceConfiguration.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QThread>

namespace {

constexpr int kLogoTimeoutMs = 15000;
// Logos are small; the cache keeps every airline of a busy sky.
constexpr int kLogoCacheEntries = 4096;

} // namespace

TARNTextureManager& TARNTextureManager::sharedInstance()
{
    static TARNTextureManager instance;
    return instance;
}

TARNTextureManager::TARNTextureManager()
    : m_images(kLogoCacheEntries)
    , m_networkContext(std::make_unique<QObject>())
{
    if (auto* app = QCoreApplication::instance(); app && m_networkContext->thread() != app->thread())
        m_networkContext->moveToThread(app->thread());
}

TARNTextureManager::~TARNTextureManager() = default;

TARNTextureInfo TARNTextureManager::setGLTexture(const QImage& image, const QString& name)
{
    if (image.isNull() || !QOpenGLContext::currentContext())
        return {};
    const QImage pixels = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    auto* f = currentGLFunctions();
    GLuint texture = 0;
    f->glGenTextures(1, &texture);
    if (texture == 0) {
        qCWarning(lcMapRenderer) << "setGLTexture:withName: error:"
                                 << "no texture name for" << name;
        return {};
    }
    f->glBindTexture(GL_TEXTURE_2D, texture);
    f->glTexImage2D(
        GL_TEXTURE_2D, 0, GL_RGBA, pixels.width(), pixels.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.constBits());
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // OpenGL ES 2 samples a texture that is not a power of two only when it is clamped.
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (const GLenum error = f->glGetError(); error != GL_NO_ERROR) {
        qCWarning(lcMapRenderer).noquote()
            << QStringLiteral("setGLTexture:withName: error: GL error 0x%1 for %2").arg(error, 0, 16).arg(name);
        f->glDeleteTextures(1, &texture);
        return {};
    }
    if (auto old = m_textures.find(name); old != m_textures.end())
        f->glDeleteTextures(1, &old->name);
    const TARNTextureInfo info { texture, pixels.width(), pixels.height() };
    m_textures.insert(name, info);
    return info;
}

TARNTextureInfo TARNTextureManager::glTextureWithName(const QString& name) const
{
    return m_textures.value(name);
}

TARNTextureInfo TARNTextureManager::glTextureWithFileName(const QString& name)
{
    if (const auto stored = m_textures.value(name); stored.isValid())
        return stored;
    QString path = sv::ApplicationPaths::bundleFile(name);
    if (!QFileInfo(path).isFile())
        path = sv::ApplicationPaths::bundleFile(name + QStringLiteral(".png"));
    if (!QFileInfo(path).isFile())
        return {};
    const QImage image(path);
    if (image.isNull()) {
        qCWarning(lcMapRenderer) << "Error loading texture:"
                                 << "cannot decode" << path;
        return {};
    }
    return setGLTexture(image, name);
}

void TARNTextureManager::removeAllTextures()
{
    if (QOpenGLContext::currentContext()) {
        auto* f = currentGLFunctions();
        for (const TARNTextureInfo& info : std::as_const(m_textures))
            f->glDeleteTextures(1, &info.name);
    }
    m_textures.clear();
}

void TARNTextureManager::setImage(const QImage& image, const QString& key)
{
    QMutexLocker lock(&m_imagesMutex);
    m_images.insert(key, new LogoEntry { image });
}

QImage TARNTextureManager::imageWithName(const QString& key) const
{
    QMutexLocker lock(&m_imagesMutex);
    const LogoEntry* entry = m_images.object(key);
    return entry ? entry->image : QImage();
}

QImage TARNTextureManager::fetchAirlineLogoImageWithICAO(const QString& airlineICAO, const QString& hex)
{
    if (airlineICAO.isEmpty())
        return {};
    {
        QMutexLocker lock(&m_imagesMutex);
        if (const LogoEntry* entry = m_images.object(airlineICAO))
            return entry->image; // null while pending or after a failure
        // The placeholder keeps one request per airline in flight.
        m_images.insert(airlineICAO, new LogoEntry);
    }
    const QUrl url = airlineLogoUrl(airlineICAO, hex);
    if (!url.isValid() || url.isEmpty())
        return {};
    ++m_logoRequestsInFlight;
    QMetaObject::invokeMethod(
        m_networkContext.get(), [this, airlineICAO, url] { startLogoRequest(airlineICAO, url); }, Qt::QueuedConnection);
    return {};
}

void TARNTextureManager::startLogoRequest(const QString& airlineICAO, const QUrl& url)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(m_networkContext.get());
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setTransferTimeout(kLogoTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    QObject::connect(reply, &QNetworkReply::finished, m_networkContext.get(), [this, reply, airlineICAO] {
        reply->deleteLater();
        const auto taken = qScopeGuard([this] { --m_logoRequestsInFlight; });
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
            return;
        const QImage logo = QImage::fromData(reply->readAll());
        // A 1 × 1 answer is the host's way of saying it has no logo for the airline.
        if (logo.width() > 1 && logo.height() > 1)
            setImage(logo, airlineICAO);
    });
}

void TARNTextureManager::setFlightStatusHost(const QUrl& base)
{
    QMutexLocker lock(&m_imagesMutex);
    m_flightStatusHost = base;
}

QUrl TARNTextureManager::flightStatusHost() const
{
    QMutexLocker lock(&m_imagesMutex);
    if (!m_flightStatusHost.isEmpty())
        return m_flightStatusHost;
    return QUrl(sv::ServiceConfiguration::shared().flightStatusURL());
}

QUrl TARNTextureManager::airlineLogoUrl(const QString& airlineICAO, const QString& hex) const
{
    QByteArray base = flightStatusHost().toEncoded();
    if (base.isEmpty())
        return {};
    while (base.endsWith('/'))
        base.chop(1);
    return QUrl::fromEncoded(base + "/v2/getLogo3x.php?airlineCode=" + QUrl::toPercentEncoding(airlineICAO)
        + "&requestThumb=1&hex=" + QUrl::toPercentEncoding(hex));
}
