#pragma once

// What the live traffic model uses of the map screen during playback: the playback
// controls and the coverage-gap alert. The map screen installs one object; without it the
// playback feed runs with no controls to tell. Main thread only.

#include <QDateTime>
#include <QString>

class TARNMapScreenServices {
public:
    virtual ~TARNMapScreenServices() = default;

    // The playback controls' loading indicator; nothing happens while they are not shown.
    virtual void setShowLoadingActivityIndicator(bool show) = 0;
    // The playback controls start playback at the date (with their speed slider's speed).
    virtual void startPlaybackWithDate(const QDateTime& date) = 0;
    virtual void hidePlaybackControls() = 0;
    // Shows "Coverage Gap" for the aircraft; the answer goes to
    // TARNPlaneDataManager::alertViewClickedButtonAtIndex().
    virtual void showCoverageGapAlert(const QString& adshex, double timestamp) = 0;

    static void install(TARNMapScreenServices* services);
    [[nodiscard]] static TARNMapScreenServices* shared();
};
