#pragma once

#include <ViewControllers/MapFeatures/TARNPlaybackDateSelectorViewController.h>

#include <ViewControllers/MapView/TARNPlaybackControls.h>

#include <Platform/UI/ViewController.h>

#include <QDateTime>
#include <QLocale>
#include <QPointer>

class QLabel;
class TARNPlaybackBackgroundView;
class TARNPlaybackDateButton;
class TARNPlaybackSlider;

namespace sv {
class ActivityIndicatorView;
class Button;
} // namespace sv

// The strip along the bottom of the map while past traffic is replayed: the playback clock as
// a two-line date over a date button, play/pause, stop, the speed slider and a loading spinner.
// It drives the live-traffic model's playback; the renderer calls updateUI every frame while
// playback runs. Opened without a date it asks for one first (after the data warning when the
// connection is metered).
class TARNPlaybackViewController : public sv::ViewController,
                                   public TARNPlaybackControls,
                                   public TARNPlaybackDateSelectorDelegate {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 60;

    explicit TARNPlaybackViewController(const QDateTime& date, QObject* parent = nullptr);
    ~TARNPlaybackViewController() override;

    [[nodiscard]] QDateTime selectedDate() const { return m_selectedDate; }
    [[nodiscard]] bool hasBeenPresented() const { return m_hasBeenPresented; }

    void startPlaybackWithDate(const QDateTime& date) override;
    void updateUI() override;
    void setShowLoadingActivityIndicator(bool show) override;

    void playButtonPressed();
    void stopPlayback();
    void setPlaybackSpeed();
    void presentDateSelector();

    void playbackSelectorDidSelectDate(
        TARNPlaybackDateSelectorViewController& selector, const QDateTime& date) override;
    void playbackSelectorDidDismiss(TARNPlaybackDateSelectorViewController& selector) override;

    // The formatter's output for a date, in the label's first line.
    [[nodiscard]] QString formattedDate(const QDateTime& date) const;
    // The date selector while it is open.
    [[nodiscard]] TARNPlaybackDateSelectorViewController* dateSelector() const { return m_dateSelector; }
    [[nodiscard]] QLabel* dateLabel() const { return m_dateLabel; }
    [[nodiscard]] TARNPlaybackDateButton* dateButton() const { return m_dateButton; }
    [[nodiscard]] sv::Button* playButton() const { return m_playButton; }
    [[nodiscard]] sv::Button* stopButton() const { return m_stopButton; }
    [[nodiscard]] TARNPlaybackSlider* speedSlider() const { return m_speedSlider; }
    [[nodiscard]] sv::ActivityIndicatorView* activityIndicatorView() const { return m_activityIndicatorView; }
    // The strip's full height: the strip and, above it, room for the slider's knob.
    [[nodiscard]] int preferredHeight() const;

signals:
    // The date selector opened (for observers such as tests).
    void dateSelectorPresented();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    // The replayed moment: what the strip shows, and where the date selector opens meanwhile.
    [[nodiscard]] static QDateTime replayedMoment();
    void presentDatePickerIfNecessary();
    void showPlayImage(bool paused);

    QDateTime m_selectedDate;
    bool m_hasBeenPresented = false;
    bool m_warningShowing = false;
    QLocale m_locale;
    QString m_dateFormat;
    QPointer<TARNPlaybackDateSelectorViewController> m_dateSelector;

    TARNPlaybackBackgroundView* m_backgroundView = nullptr;
    QLabel* m_dateLabel = nullptr;
    TARNPlaybackDateButton* m_dateButton = nullptr;
    sv::Button* m_playButton = nullptr;
    sv::Button* m_stopButton = nullptr;
    TARNPlaybackSlider* m_speedSlider = nullptr;
    sv::ActivityIndicatorView* m_activityIndicatorView = nullptr;
    QString m_lastLabelText;
};
