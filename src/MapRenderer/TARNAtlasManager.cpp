#include <MapRenderer/TARNAtlasManager.h>

#include <MapRenderer/MapRendererLogging.h>
#include <MapRenderer/TARNMarkerList.h>
#include <MapRenderer/TARNTextureManager.h>

#include <DataManagers/MetadataManager.h>
#include <LiveTraffic/TARNQuadTreeManager.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/Foundation/DispatchQueue.h>

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainterPath>
#include <QSaveFile>

#include <cmath>

namespace {

constexpr double kGlyphAtlasSide = 128;
constexpr double kGlyphFontSize = 10;
const QString kGlyphCharacters
    = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@-.=()$%&*/ ");

QImage newAtlasImage(QSizeF size, double screenScale)
{
    QImage image(int(std::ceil(size.width() * screenScale)), int(std::ceil(size.height() * screenScale)),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(screenScale);
    image.fill(Qt::transparent);
    return image;
}

void fillBackgroundShape(QPainter& painter, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 5, 5), 2, 2);
    painter.fillPath(path, color);
}

} // namespace

int TARNGlyphAtlas::glyphCount() const
{
    int count = 0;
    for (const auto& glyph : glyphs)
        count += glyph ? 1 : 0;
    return count;
}

TARNAtlasManager& TARNAtlasManager::sharedInstance()
{
    static TARNAtlasManager instance;
    return instance;
}

TARNAtlasManager::TARNAtlasManager()
{
    parseMarkerList();
    m_metadataNotifier = sv::NotificationCenter::defaultCenter().addObserverForName(
        MetadataManager::didUpdateMetadataNotificationName(), nullptr, &sv::DispatchQueue::main(),
        [this](const sv::Notification& notification) {
            if (MetadataManager::DidUpdatePayload::fromUserInfo(notification.userInfo).name
                != TARNMarkerList::fileName())
                return;
            parseMarkerList();
            if (m_markerTablesReloaded)
                m_markerTablesReloaded();
            sv::DispatchQueue::main().async([] {
                sv::NotificationCenter::defaultCenter().postNotificationName(
                    QString::fromLatin1(TARNQuadTreeManager::kNeedsRedrawNotification));
            });
        });
}

TARNAtlasManager::~TARNAtlasManager()
{
    m_metadataNotifier.reset();
    cleanup();
}

QHash<QString, QString> TARNAtlasManager::markerLookupShort() const
{
    QMutexLocker lock(&m_mutex);
    return m_markerLookupShort;
}

QHash<QString, QString> TARNAtlasManager::markerLookupFull() const
{
    QMutexLocker lock(&m_mutex);
    return m_markerLookupFull;
}

QString TARNAtlasManager::markerTypeForFullCode(const QString& code) const
{
    QMutexLocker lock(&m_mutex);
    return m_markerLookupFull.value(code);
}

QString TARNAtlasManager::markerTypeForShortCode(const QString& prefix) const
{
    QMutexLocker lock(&m_mutex);
    return m_markerLookupShort.value(prefix);
}

void TARNAtlasManager::parseMarkerList()
{
    auto list = TARNMarkerList::load();
    if (!list)
        return;
    QMutexLocker lock(&m_mutex);
    m_markerLookupShort = std::move(list->shortMatches);
    m_markerLookupFull = std::move(list->fullMatches);
}

QHash<QString, TARNAtlasRect> TARNAtlasManager::annotationAtlasMetadata() const
{
    QMutexLocker lock(&m_mutex);
    return m_annotationAtlasMetadata;
}

std::optional<TARNAtlasRect> TARNAtlasManager::annotationAtlasEntry(const QString& name) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_annotationAtlasMetadata.constFind(name);
    if (it == m_annotationAtlasMetadata.cend())
        return std::nullopt;
    return *it;
}

QImage TARNAtlasManager::annotationAtlasImage() const
{
    QMutexLocker lock(&m_mutex);
    return m_annotationAtlasImage;
}

QString TARNAtlasManager::annotationAtlasName() const
{
    QMutexLocker lock(&m_mutex);
    return m_annotationAtlasName;
}

TARNAtlasRect TARNAtlasManager::glTexCoordForRect(const QRectF& rect, QSizeF atlasSize)
{
    const double W = atlasSize.width();
    const double H = atlasSize.height();
    const double x0 = rect.x() / W;
    const double y0 = rect.y() / H;
    return { QRectF(x0, y0, (rect.x() + rect.width()) / W - x0, (rect.y() + rect.height()) / H - y0), rect.size() };
}

void TARNAtlasManager::recordBackgroundPieces(QHash<QString, TARNAtlasRect>& container, QSizeF atlasSize)
{
    static const std::array<std::pair<const char*, QRectF>, 9> pieces { {
        { "bg_tl", QRectF(0, 0, 2, 2) },
        { "bg_tm", QRectF(2, 0, 1, 2) },
        { "bg_tr", QRectF(3, 0, 2, 2) },
        { "bg_ml", QRectF(0, 2, 2, 1) },
        { "bg_mm", QRectF(2, 2, 1, 1) },
        { "bg_mr", QRectF(3, 2, 2, 1) },
        { "bg_bl", QRectF(0, 3, 2, 2) },
        { "bg_bm", QRectF(2, 3, 1, 2) },
        { "bg_br", QRectF(3, 3, 2, 2) },
    } };
    for (const auto& [name, rect] : pieces)
        container.insert(QString::fromLatin1(name), glTexCoordForRect(rect, atlasSize));
}

void TARNAtlasManager::cleanup()
{
    QMutexLocker lock(&m_mutex);
    m_annotationAtlasImage = QImage();
}

void TARNAtlasManager::loadAtlases(double screenScale)
{
    cleanup();
    const QString name = m_usesTabletAtlas ? QStringLiteral("atlas_35") : QStringLiteral("atlas_25");

    QHash<QString, TARNAtlasRect> metadata;
    QFile description(sv::ApplicationPaths::bundleFile(name + QStringLiteral(".json")));
    if (description.open(QIODevice::ReadOnly)) {
        const QJsonObject root = QJsonDocument::fromJson(description.readAll()).object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            const QJsonObject entry = it.value().toObject();
            const QJsonArray coords = entry.value(QStringLiteral("gl_coords")).toArray();
            const QJsonArray pixels = entry.value(QStringLiteral("px_rect")).toArray();
            const QRectF rect(float(coords.at(0).toDouble()), float(coords.at(1).toDouble()),
                float(coords.at(2).toDouble()), float(coords.at(3).toDouble()));
            metadata.insert(it.key(), { rect, QSizeF(pixels.at(2).toDouble(), pixels.at(3).toDouble()) });
        }
    } else {
        qCWarning(lcMapRenderer) << "Unable to read the marker atlas description" << description.fileName();
    }

    // The sharpest picture the screen can use; the description is the same at every scale.
    QImage image;
    for (int scale = std::clamp(int(std::ceil(screenScale)), 1, 3); scale >= 1 && image.isNull(); --scale) {
        const QString suffix = scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale);
        image = QImage(sv::ApplicationPaths::bundleFile(name + suffix + QStringLiteral(".png")));
    }
    {
        QMutexLocker lock(&m_mutex);
        m_annotationAtlasMetadata = std::move(metadata);
        m_annotationAtlasImage = image;
        m_annotationAtlasName = name;
    }
    TARNTextureManager::sharedInstance().setGLTexture(image, QString::fromLatin1(kMarkerTextureAtlasName));
    generateGlyphAtlas(screenScale);
}

QImage TARNAtlasManager::drawGlyphAtlas(double screenScale)
{
    const QSizeF atlasSize(kGlyphAtlasSide, kGlyphAtlasSide);
    TARNGlyphAtlas atlas;
    recordBackgroundPieces(atlas.pieces, atlasSize);

    QImage image = newAtlasImage(atlasSize, screenScale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    fillBackgroundShape(painter, Qt::white);

    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(int(kGlyphFontSize));
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QFontMetricsF metrics(font);
    // Every glyph gets a cell of the line's height, so labels line up on one baseline.
    const double cellHeight = std::ceil(metrics.ascent() + metrics.descent());

    double x = 0;
    double y = 12;
    double rowHeight = 0;
    for (const QChar c : kGlyphCharacters) {
        const double advance = metrics.horizontalAdvance(c);
        const double w = std::ceil(advance);
        const double h = cellHeight;
        rowHeight = std::max(rowHeight, h);
        if (x + w > kGlyphAtlasSide) {
            y += rowHeight;
            x = 0;
            rowHeight = 0;
        }
        if (y + h <= kGlyphAtlasSide) {
            painter.drawText(QPointF(x, y + metrics.ascent()), QString(c));
            atlas.glyphs[c.unicode()] = TARNGlyphEntry { glTexCoordForRect(QRectF(x, y, w, h), atlasSize),
                QSizeF(advance, 0), QSizeF(w, h), QSizeF(0, metrics.ascent()) };
            x += w;
        }
    }
    painter.end();
    m_glyphAtlas = std::move(atlas);
    return image;
}

void TARNAtlasManager::generateGlyphAtlas(double screenScale)
{
    const QImage image = drawGlyphAtlas(screenScale);
    TARNTextureManager::sharedInstance().setGLTexture(image, QString::fromLatin1(kGlyphTextureAtlasName));
    // A copy for people to look at; nothing reads it back.
    const QString documents = sv::ApplicationPaths::documents();
    QSaveFile file(QDir(documents).filePath(QStringLiteral("glyphs2.png")));
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG"))
        file.commit();
    qCDebug(lcMapRenderer).noquote() << QStringLiteral("Documents: %1").arg(documents);
}

QImage TARNAtlasManager::drawAtlas(QSizeF size, double screenScale, QHash<QString, TARNAtlasRect>& metaDataContainer,
    const QMap<QString, QImage>& imageCollection, const RenderBlock& renderBlock) const
{
    QImage image = newAtlasImage(size, screenScale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    double x = 0;
    double y = 0;
    double rowHeight = 0;
    if (renderBlock)
        renderBlock(painter, metaDataContainer, size, x, y);
    for (auto it = imageCollection.cbegin(); it != imageCollection.cend(); ++it) {
        // Logos come at their own pixel size; they are packed at that size in points.
        const double w = it->width() / it->devicePixelRatio();
        const double h = it->height() / it->devicePixelRatio();
        if (x + w > size.width()) {
            x = 0;
            y += rowHeight;
            rowHeight = h;
        }
        rowHeight = std::max(rowHeight, h);
        if (y + h <= size.height()) {
            painter.drawImage(QRectF(x, y, w, h), *it);
            metaDataContainer.insert(it.key(), glTexCoordForRect(QRectF(x, y, w, h), size));
            x += w;
        }
    }
    painter.end();
    return image;
}

void TARNAtlasManager::generateAtlasWithName(const QString& name, QSizeF size, double screenScale,
    QHash<QString, TARNAtlasRect>& metaDataContainer, const QMap<QString, QImage>& imageCollection,
    const RenderBlock& renderBlock)
{
    const QImage image = drawAtlas(size, screenScale, metaDataContainer, imageCollection, renderBlock);
    TARNTextureManager::sharedInstance().setGLTexture(image, name);
}
