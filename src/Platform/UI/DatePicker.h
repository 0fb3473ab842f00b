#pragma once

#include <Platform/UI/Control.h>

#include <QDateTime>
#include <QTimeZone>

class QDateTimeEdit;

namespace sv {

// A date, a time, or both, picked within a minimum and a maximum, with minutes in steps of the
// minute interval. The user's changes send ValueChanged; a date set from code is kept within the
// limits (as the phone's picker does) and tells no target.
class DatePicker : public Control {
    Q_OBJECT
public:
    enum class Mode { Time, Date, DateAndTime };

    explicit DatePicker(QWidget* parent = nullptr);

    [[nodiscard]] Mode datePickerMode() const { return m_mode; }
    void setDatePickerMode(Mode mode);
    [[nodiscard]] QDateTime date() const { return m_date; }
    void setDate(const QDateTime& date, bool animated = false);
    // An invalid date removes the limit.
    [[nodiscard]] QDateTime minimumDate() const { return m_minimum; }
    void setMinimumDate(const QDateTime& date);
    [[nodiscard]] QDateTime maximumDate() const { return m_maximum; }
    void setMaximumDate(const QDateTime& date);
    // 1 to 30, a divisor of 60; anything else is taken as 1.
    [[nodiscard]] int minuteInterval() const { return m_interval; }
    void setMinuteInterval(int minutes);
    [[nodiscard]] QTimeZone timeZone() const { return m_zone; }
    void setTimeZone(const QTimeZone& zone);

    // Steps the field under the keyboard focus as a user would (used by keys and the wheel).
    void stepSection(int section, int steps);
    [[nodiscard]] QDateTimeEdit* editor() const { return m_editor; }
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void dateChanged(const QDateTime& date);

private:
    friend class IntervalDateTimeEdit;
    [[nodiscard]] QDateTime clamped(const QDateTime& date) const;
    void applyLimits();
    void showDate();
    void userPicked(const QDateTime& date);

    QDateTimeEdit* m_editor = nullptr;
    Mode m_mode = Mode::DateAndTime;
    QDateTime m_date;
    QDateTime m_minimum;
    QDateTime m_maximum;
    int m_interval = 1;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    bool m_showing = false;
};

} // namespace sv
