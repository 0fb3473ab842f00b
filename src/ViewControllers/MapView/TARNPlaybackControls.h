#pragma once

#include <QDateTime>

// What the map screen asks of the playback controls shown along its bottom edge; the
// playback screen implements it.
class TARNPlaybackControls {
public:
    virtual ~TARNPlaybackControls() = default;
    virtual void startPlaybackWithDate(const QDateTime& date) = 0;
    virtual void setShowLoadingActivityIndicator(bool show) = 0;
    virtual void updateUI() = 0;
};
