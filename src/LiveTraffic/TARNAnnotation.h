#pragma once

// The base of every marker the GL map draws (aircraft and airports): position and map
// point, the screen point of the current frame, the heading with its short turn animation,
// the image size, and the GPU-ready quad cached between frames with the dirty flags that
// tell the renderer which cached pieces to rebuild.
//
// Threads: a marker has no lock of its own. Rows are applied on the networking queue while
// it holds the marker collection's queue, so every other reader or writer of a marker's
// fields (the renderer's frame, the label renderer, the screens) does its work inside
// TARNQuadTreeManager::performWithMarkers(), or on values copied there.

#include <LiveTraffic/TARNMarkerKinds.h>
#include <Platform/Map/MapGeometry.h>

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <memory>
#include <variant>

class TARNLiveTrafficContext;
struct QuadTreeItem;

struct GLVector2 {
    float x = 0;
    float y = 0;
};

struct GLColor {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
};

// One vertex of a textured quad: position in view units (origin top-left, y down), texture
// coordinate in the atlas, and a colour used by label quads only. 32 bytes, stride 32.
struct GLQuadVertex {
    GLVector2 geometryVertex;
    GLVector2 textureVertex;
    GLColor color;
};
static_assert(sizeof(GLQuadVertex) == 32);

// Four vertices in triangle-strip order.
struct GLQuad {
    GLQuadVertex bl;
    GLQuadVertex br;
    GLQuadVertex tl;
    GLQuadVertex tr;
};
static_assert(sizeof(GLQuad) == 128);

struct GLTexCoords {
    GLVector2 bl;
    GLVector2 br;
    GLVector2 tl;
    GLVector2 tr;
};
static_assert(sizeof(GLTexCoords) == 32);

// A 4x4 float matrix, column-major: m[column * 4 + row].
struct TARNMatrix4 {
    float m[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

    [[nodiscard]] static TARNMatrix4 identity() { return {}; }
    [[nodiscard]] static TARNMatrix4 translation(float x, float y, float z);
    [[nodiscard]] static TARNMatrix4 scaling(float x, float y, float z);
    [[nodiscard]] static TARNMatrix4 rotationZ(float radians);
    [[nodiscard]] TARNMatrix4 operator*(const TARNMatrix4& other) const;
    [[nodiscard]] float at(int row, int column) const { return m[column * 4 + row]; }
};

// Text, image, or no label at all.
using TARNLabelContent = std::variant<std::monostate, QString, QImage>;

// What only a drawn marker needs: its quad, model matrix and label glyphs, cached between
// frames. Made when the renderer first draws the marker and dropped when it stops drawing it,
// so that the thousands of aircraft outside the view carry none of it.
struct TARNAnnotationDrawState {
    GLQuad quad {};
    TARNMatrix4 matrix;
    std::unique_ptr<GLQuad[]> labelQuads;
    int labelQuadCount = 0;
    float labelRect[4] = { 0, 0, 0, 0 };
    double lastRenderedTS = 0; // the frame that last drew the marker
    double animatedRotation = 0; // the heading the frame draws, partway through a turn
};

class TARNAnnotation : public std::enable_shared_from_this<TARNAnnotation> {
public:
    TARNAnnotation();
    virtual ~TARNAnnotation();
    TARNAnnotation(const TARNAnnotation&) = delete;
    TARNAnnotation& operator=(const TARNAnnotation&) = delete;

    [[nodiscard]] virtual TARNMarkerKind markerKind() const { return TARNMarkerKind::annotation; }
    // The class name the marker collection groups by ("TARNPlane", "TARNAirport", ...).
    [[nodiscard]] QString className() const { return markerClassName(markerKind()); }

    [[nodiscard]] sv::Coordinate2D position() const { return m_position; }
    void setPosition(const sv::Coordinate2D& position) { m_position = position; }
    // Reads the drawn position; writing it has no effect: nothing ever read the written value
    // back, so no marker keeps it.
    [[nodiscard]] sv::Coordinate2D coordinate() const { return m_position; }
    void setCoordinate(const sv::Coordinate2D& /*coordinate*/) { }

    [[nodiscard]] virtual sv::MapPoint mapPoint() const { return m_mapPoint; }
    void setMapPoint(const sv::MapPoint& point) { m_mapPoint = point; }

    [[nodiscard]] QPointF screenPoint() const { return QPointF(m_screenPoint.x, m_screenPoint.y); }
    void setScreenPoint(const QPointF& point);

    [[nodiscard]] double lastUpdatedTS() const { return m_lastUpdatedTS; }
    void setLastUpdatedTS(double ts) { m_lastUpdatedTS = ts; }
    // The time of the last frame that drew the marker; 0 for a marker no frame draws now.
    [[nodiscard]] double lastRenderedTS() const { return m_draw ? m_draw->lastRenderedTS : 0; }
    void setLastRenderedTS(double ts) { drawState().lastRenderedTS = ts; }

    [[nodiscard]] QSizeF size() const { return QSizeF(m_size.x, m_size.y); }
    void setSize(const QSizeF& size);
    // Markers are drawn at their image's size: nothing ever set another scale, so no marker
    // keeps one.
    [[nodiscard]] double scale() const { return 1.0; }

    [[nodiscard]] double rotation() const { return m_rotation; }
    void setRotation(double rotation);
    // The heading the current frame draws (0 for a marker no frame draws now): a frame that
    // starts drawing a marker sets it before using it.
    [[nodiscard]] double animatedRotation() const { return m_draw ? m_draw->animatedRotation : 0; }
    void setAnimatedRotation(double rotation);
    [[nodiscard]] double previousRotation() const { return m_previousRotation; }
    void setPreviousRotation(double rotation) { m_previousRotation = rotation; }
    [[nodiscard]] double rotationChange() const { return m_rotationChange; }
    void setRotationChange(double change) { m_rotationChange = change; }
    [[nodiscard]] bool shouldUseAnimatedRotation() const { return m_shouldUseAnimatedRotation; }
    void setShouldUseAnimatedRotation(bool use) { m_shouldUseAnimatedRotation = use; }

    [[nodiscard]] int zIndex() const { return m_zIndex; }
    void setZIndex(int zIndex) { m_zIndex = zIndex; }
    [[nodiscard]] bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    [[nodiscard]] bool isPlane() const { return m_isPlane; }
    void setIsPlane(bool isPlane) { m_isPlane = isPlane; }
    [[nodiscard]] bool clampRotation() const { return m_clampRotation; }
    void setClampRotation(bool clamp) { m_clampRotation = clamp; }

    [[nodiscard]] const GLQuad& glQuad() const;
    void setGlQuad(const GLQuad& quad) { drawState().quad = quad; }
    // Texture coordinates of the marker image; subclasses compute them from the atlas (and
    // set the size on the way). The base answers the stored value.
    [[nodiscard]] virtual GLTexCoords glTexCoords();
    void setGlTexCoords(const GLTexCoords& coords);

    // Screen translation times the cached rotation and centring; rebuilds the cache when
    // shouldUpdateMatrix is raised.
    [[nodiscard]] TARNMatrix4 modelMatrix();
    // The cached quad, rebuilt where flags say it is stale. The viewport's height turns the
    // bottom-up frame of the screen point into the top-down frame of the vertices.
    const GLQuad& quadWithViewportRect(const QRectF& viewport);
    // Axis-aligned bounds of the drawn quad around the screen point (origin bottom-left).
    [[nodiscard]] QRectF boundingBox();

    // The label's glyph quads, owned by the marker; setting replaces (and frees) the old ones.
    [[nodiscard]] const GLQuad* cachedLabelQuads() const { return m_draw ? m_draw->labelQuads.get() : nullptr; }
    [[nodiscard]] int numCachedLabelQuads() const { return m_draw ? m_draw->labelQuadCount : 0; }
    void setCachedLabelQuads(std::unique_ptr<GLQuad[]> quads, int count);
    [[nodiscard]] QRectF cachedLabelRect() const
    {
        if (!m_draw)
            return {};
        const float* r = m_draw->labelRect;
        return QRectF(r[0], r[1], r[2], r[3]);
    }
    void setCachedLabelRect(const QRectF& rect)
    {
        float* r = drawState().labelRect;
        r[0] = float(rect.x());
        r[1] = float(rect.y());
        r[2] = float(rect.width());
        r[3] = float(rect.height());
    }
    // Drops the cached quad, matrix and label glyphs; the next frame that draws the marker
    // builds them again. Main thread, like every user of them.
    void releaseDrawState() { m_draw.reset(); }
    [[nodiscard]] bool hasDrawState() const { return m_draw != nullptr; }
    // The renderer's number of the last data reload that fetched the marker for drawing.
    [[nodiscard]] uint32_t drawnInReload() const { return m_drawnInReload; }
    void setDrawnInReload(uint32_t reload) { m_drawnInReload = reload; }

    [[nodiscard]] bool shouldUpdateMatrix() const { return m_shouldUpdateMatrix; }
    void setShouldUpdateMatrix(bool value) { m_shouldUpdateMatrix = value; }
    [[nodiscard]] bool shouldUpdateVertices() const { return m_shouldUpdateVertices; }
    void setShouldUpdateVertices(bool value) { m_shouldUpdateVertices = value; }
    [[nodiscard]] bool shouldUpdateTexCoords() const { return m_shouldUpdateTexCoords; }
    void setShouldUpdateTexCoords(bool value) { m_shouldUpdateTexCoords = value; }
    [[nodiscard]] bool shouldUpdateLabelVertices() const { return m_shouldUpdateLabelVertices; }
    void setShouldUpdateLabelVertices(bool value) { m_shouldUpdateLabelVertices = value; }
    [[nodiscard]] bool shouldUpdateLabelContent() const { return m_shouldUpdateLabelContent; }
    void setShouldUpdateLabelContent(bool value) { m_shouldUpdateLabelContent = value; }
    [[nodiscard]] bool hasHadInitialDataUpdate() const { return m_hasHadInitialDataUpdate; }
    void setHasHadInitialDataUpdate(bool value) { m_hasHadInitialDataUpdate = value; }

    // Hooks of the selection and the marker collection; an aircraft fetches or drops its flight
    // path through the context.
    virtual void didSelectAnnotation(TARNLiveTrafficContext& context);
    virtual void didDeselectAnnotation(TARNLiveTrafficContext& context);
    // Clears the GL map's selection, without callbacks, when it is this marker. Main thread.
    void willBeRemovedFromQuadTree();

    // The marker's place in the marker index, and whether the last filter test let it in. Kept
    // by the marker collection on its queue; an item belongs to the index numbered `tree`.
    [[nodiscard]] QuadTreeItem* indexItem(uint32_t tree) const { return m_indexTree == tree ? m_indexItem : nullptr; }
    void setIndexItem(QuadTreeItem* item, uint32_t tree)
    {
        m_indexItem = item;
        m_indexTree = tree;
    }
    // Asks the processor to fetch what setIndexItem and setPassesFilter write (one line, or
    // two), ahead of a pass that writes them into markers spread over the heap.
    void prefetchIndexPlace() const
    {
        __builtin_prefetch(&m_passesFilter, 1);
        __builtin_prefetch(&m_indexItem, 1);
    }
    // Asks the processor to fetch the marker's index item, which moving it within the index
    // reads. A stale item is only fetched, never read.
    void prefetchIndexItem() const { __builtin_prefetch(m_indexItem); }
    [[nodiscard]] bool passesFilter() const { return m_passesFilter; }
    void setPassesFilter(bool passes) { m_passesFilter = passes; }
    // Whether the marker is the one stored under its identifier in the full collection.
    [[nodiscard]] bool inCollection() const { return m_inCollection; }
    void setInCollection(bool stored) { m_inCollection = stored; }

    [[nodiscard]] virtual QString annotationName() const { return {}; }
    [[nodiscard]] virtual QImage imageRepresentation() const { return {}; }
    [[nodiscard]] virtual TARNLabelContent labelContent() { return {}; }
    [[nodiscard]] virtual QString uniqueID() const { return {}; }
    [[nodiscard]] virtual QString title() const { return {}; }
    [[nodiscard]] virtual QString subtitle() const { return {}; }
    [[nodiscard]] virtual double animatedRotationWithProgress(double progress) const;

protected:
    // Raises shouldUpdateMatrix and marks the first data update as done.
    void markDataUpdated();
    // Texture coordinates of an atlas entry, setting the size to its pixel size; a missing
    // entry gives zero coordinates and a zero size.
    GLTexCoords texCoordsForAtlasEntry(const QString& name, bool fallBackToDefault);

private:
    // Made on first use; a new one leaves every cached piece to be built again.
    TARNAnnotationDrawState& drawState();

    // Flags and small numbers first: a region query reads the class flag next to the
    // object's own weak reference, one cache line per marker found.
    bool m_shouldUseAnimatedRotation = false;
    bool m_selected = false;
    bool m_isPlane = false;
    bool m_clampRotation = false;
    bool m_shouldUpdateMatrix = true;
    bool m_shouldUpdateVertices = true;
    bool m_shouldUpdateTexCoords = true;
    bool m_shouldUpdateLabelVertices = true;
    bool m_shouldUpdateLabelContent = false;
    bool m_hasHadInitialDataUpdate = false;
    bool m_passesFilter = false;
    bool m_inCollection = false;
    int m_zIndex = 0;
    uint32_t m_drawnInReload = 0;
    uint32_t m_indexTree = 0;
    // Beside the filter flag and the tree number: a rebuild writes the three together.
    QuadTreeItem* m_indexItem = nullptr;
    sv::Coordinate2D m_position;
    sv::MapPoint m_mapPoint;
    GLVector2 m_screenPoint; // two floats, as the GL view's units
    double m_lastUpdatedTS = 0;
    GLVector2 m_size; // width and height
    double m_rotation = 0;
    double m_previousRotation = 0;
    double m_rotationChange = 0;
    std::unique_ptr<TARNAnnotationDrawState> m_draw;
};

using TARNAnnotationPtr = std::shared_ptr<TARNAnnotation>;

// Asks the processor to fetch a marker's bytes (and the shared pointer's counts just before a
// marker made with make_shared) ahead of a pass that reads markers spread over the heap.
inline void prefetchMarker(const TARNAnnotation* marker, size_t bytes)
{
    const char* start = reinterpret_cast<const char*>(marker);
    __builtin_prefetch(start - 16, 1);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(start + offset, 1);
}

// The same for a pass that reads only the bytes [from, from + bytes) of each marker: it fetches
// those lines alone rather than the whole marker.
inline void prefetchMarkerPart(const TARNAnnotation* marker, size_t from, size_t bytes)
{
    const char* start = reinterpret_cast<const char*>(marker) + from;
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(start + offset, 1);
}
