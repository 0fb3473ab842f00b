#pragma once

#include <Platform/UI/ViewController.h>

#include <QDateTime>
#include <QPointer>
#include <QTimeZone>

#include <functional>
#include <optional>

class QLabel;
class TARNPlaybackDateSelectorViewController;

namespace sv {
class Button;
class DatePicker;
} // namespace sv

class TARNPlaybackDateSelectorDelegate {
public:
    virtual ~TARNPlaybackDateSelectorDelegate() = default;
    virtual void playbackSelectorDidSelectDate(TARNPlaybackDateSelectorViewController& selector, const QDateTime& date)
        = 0;
    virtual void playbackSelectorDidDismiss(TARNPlaybackDateSelectorViewController& selector) = 0;
};

// The limits of the playback date and the year steps, apart from any widget.
namespace TARNPlaybackDateLimits {
inline constexpr int kFirstYear = 2011;
// 1 April 2011, 14:15:00 in `zone`: the first moment with recorded traffic.
[[nodiscard]] QDateTime minimumDate(const QTimeZone& zone);
// The start of the last five-minute interval that has ended on the server's clock.
[[nodiscard]] QDateTime maximumDate(double serverSeconds);
// `date` moved by `step` years in `zone` while the year stays within 2011 and `currentYear`
// (otherwise unchanged), and the year it stands in; nothing when the day does not exist in that
// year (29 February).
struct YearStep {
    QDateTime date;
    int year = 0;
};
[[nodiscard]] std::optional<YearStep> stepYear(const QDateTime& date, int step, int currentYear, const QTimeZone& zone);
} // namespace TARNPlaybackDateLimits

// The small calendar card from which playback starts: a date-and-time picker between the first
// recorded moment and the last whole five minutes, buttons for the previous and next year, and
// "Set Date" and "Cancel". It slides in from the right over the dimmed window.
class TARNPlaybackDateSelectorViewController : public sv::ViewController {
    Q_OBJECT
public:
    // Without a date the card opens on the server's time a day ago.
    explicit TARNPlaybackDateSelectorViewController(const QDateTime& date, QObject* parent = nullptr);

    [[nodiscard]] QDateTime selectedDate() const { return m_selectedDate; }
    void setDelegate(QObject* owner, TARNPlaybackDateSelectorDelegate* delegate);

    // The clocks: the server's (seconds since 1970) sets the latest date, the device's the
    // current year. Tests set their own before the view loads.
    void setClocks(std::function<double()> serverNow, std::function<QDateTime()> deviceNow);
    void setTimeZone(const QTimeZone& zone) { m_zone = zone; }

    void adjustDatePickerWithYearAdjustment(int step);
    void prevYear() { adjustDatePickerWithYearAdjustment(-1); }
    void nextYear() { adjustDatePickerWithYearAdjustment(1); }
    void setDate();
    void dismiss();
    // Escape is the card's "Cancel": its delegate hears of it as of the button, so that a strip
    // still waiting for its first date goes with the card.
    bool accessibilityPerformEscape() override;

    [[nodiscard]] sv::DatePicker* datePicker() const { return m_datePicker; }
    [[nodiscard]] sv::Button* prevYearButton() const { return m_prevYearButton; }
    [[nodiscard]] sv::Button* nextYearButton() const { return m_nextYearButton; }
    [[nodiscard]] sv::Button* setDateButton() const { return m_setDateButton; }
    [[nodiscard]] sv::Button* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] QLabel* yearLabel() const { return m_yearLabel; }
    [[nodiscard]] QWidget* calendarView() const { return m_calendarView; }

    // Presents the card over the whole window from `presenter`, sliding in.
    void presentFrom(sv::ViewController* presenter);

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

private:
    void slideOut(std::function<void()> completion);
    void layoutCard(double offset);

    QDateTime m_selectedDate;
    QPointer<QObject> m_delegateOwner;
    TARNPlaybackDateSelectorDelegate* m_delegate = nullptr;
    std::function<double()> m_serverNow;
    std::function<QDateTime()> m_deviceNow;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    double m_offset = 0;
    bool m_leaving = false;

    QWidget* m_calendarBackgroundView = nullptr;
    QWidget* m_calendarView = nullptr;
    sv::DatePicker* m_datePicker = nullptr;
    sv::Button* m_prevYearButton = nullptr;
    sv::Button* m_nextYearButton = nullptr;
    QLabel* m_yearLabel = nullptr;
    sv::Button* m_setDateButton = nullptr;
    sv::Button* m_cancelButton = nullptr;
};
