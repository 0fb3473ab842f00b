#pragma once

#include <Platform/Map/MapGeometry.h>

#include <QMutex>
#include <QPointF>
#include <QSizeF>

#include <memory>
#include <vector>

#include <MapRenderer/TARNStreamBuffers.h>

class TARNDayNightShader;

// Where the sun stands overhead at an instant.
struct TARNSubsolarPoint {
    double declination = 0; // degrees, the subsolar latitude
    double longitude = 0; // degrees in [-180, 180)
};

// Shades the night side of the visible map: for the instant it shows, finds the line
// between day and night (the solar terminator) in every column of the view and prepares a
// translucent black triangle strip over the part of each column that lies in darkness.
// GL work on the GUI thread with the map's context current.
class TARNDayNightMapOverlay {
public:
    // The night side's shade, unpremultiplied.
    static constexpr float kShadeRed = 6.0f / 255;
    static constexpr float kShadeGreen = 12.0f / 255;
    static constexpr float kShadeBlue = 40.0f / 255;
    static constexpr float kShadeAlpha = 0.5f;

    TARNDayNightMapOverlay();
    ~TARNDayNightMapOverlay();
    TARNDayNightMapOverlay(const TARNDayNightMapOverlay&) = delete;
    TARNDayNightMapOverlay& operator=(const TARNDayNightMapOverlay&) = delete;

    // Seconds since 1970 of the instant shown; the creation time until the owner sets it.
    [[nodiscard]] double currentTS() const { return m_currentTS; }
    void setCurrentTS(double ts) { m_currentTS = ts; }

    // Rebuilds the terminator and the strip for the visible map rect drawn into a view of
    // that size (points); returns the number of indices to draw (0 when nothing is visible).
    unsigned calculateWithViewportRect(const sv::MapRect& visibleMapRect, QSizeF viewSize);
    // Whether the line of the last calculation crosses the view; when it does not, the whole
    // view lies on one side of it, and a drift that keeps it out of view changes nothing.
    [[nodiscard]] bool lineInView() const { return m_lineInView; }
    // Whether the line at that instant crosses the visible map rect drawn into a view of that size.
    [[nodiscard]] static bool lineCrossesView(double unixTime, const sv::MapRect& visibleMapRect, QSizeF viewSize);
    // Draws the last strip with the view's projection. Blending must be on.
    void draw(const float* projectionMatrix, unsigned indexCount);

    // The terminator of the last calculation, one point per column, y measured from the
    // bottom of the view. Any thread.
    [[nodiscard]] std::vector<QPointF> pointCollection() const;

    // The sun's position by the almanac's low-precision formulae (about 0.01 degrees
    // between 1950 and 2050, far finer than a line on a map needs).
    [[nodiscard]] static TARNSubsolarPoint subsolarPointAt(double unixTime);
    // Latitude (degrees) where the sun is on the horizon at a longitude; ±90 at an equinox.
    [[nodiscard]] static double terminatorLatitude(const TARNSubsolarPoint& sun, double longitude);
    // Seconds the line takes to drift one point sideways on a map showing that many map
    // points per point: the sun goes round the world once a day.
    [[nodiscard]] static double secondsForTerminatorToMove(double mapPointsPerPoint);
    // Day of the year in UTC, 1 for 1 January.
    [[nodiscard]] static int getDayOfYear(double unixTime);

private:
    void ensureGLObjects();
    // Marks the columns where the line bends by more than a quarter point from a straight run.
    void markBends(double columnWidth);

    double m_currentTS = 0;
    bool m_lineInView = false;
    std::unique_ptr<TARNDayNightShader> m_shader;
    TARNStreamBuffers m_buffers;
    // Kept between frames so that a steady view allocates nothing.
    std::vector<float> m_vertices;
    std::vector<unsigned> m_indices;
    std::vector<double> m_columnY; // the line's clamped height in each column
    std::vector<char> m_bend;
    unsigned m_uploadedIndexCount = 0;

    mutable QMutex m_pointsMutex;
    std::vector<QPointF> m_pointCollection;
    // The previous collection, reused for the next calculation.
    std::vector<QPointF> m_scratchPoints;
};
