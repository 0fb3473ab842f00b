#include <Platform/UI/DatePicker.h>

#include <QDateTimeEdit>
#include <QHBoxLayout>

#include <algorithm>

namespace sv {

// A date-time editor whose minutes step by the picker's interval.
class IntervalDateTimeEdit : public QDateTimeEdit {
public:
    explicit IntervalDateTimeEdit(DatePicker* picker)
        : QDateTimeEdit(picker)
        , m_picker(picker)
    {
    }
    void stepBy(int steps) override
    {
        if (currentSection() == MinuteSection && m_picker->m_interval > 1) {
            const int interval = m_picker->m_interval;
            QDateTime value = dateTime();
            const int minute = value.time().minute();
            // From a minute off the grid, the first step lands on the grid.
            const int snapped = steps > 0 ? (minute / interval + steps) * interval
                                          : ((minute + interval - 1) / interval + steps) * interval;
            value = value.addSecs(qint64(snapped - minute) * 60);
            setDateTime(value);
            return;
        }
        QDateTimeEdit::stepBy(steps);
    }

private:
    DatePicker* m_picker;
};

DatePicker::DatePicker(QWidget* parent)
    : Control(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new IntervalDateTimeEdit(this);
    m_editor->setCalendarPopup(true);
    // The editor shows the picker's zone's wall-clock fields; UTC has no clock changes to skip
    // or repeat an hour of them.
    m_editor->setTimeSpec(Qt::UTC);
    layout->addWidget(m_editor);
    setFocusProxy(m_editor);
    m_date = QDateTime::currentDateTime().toTimeZone(m_zone);
    m_date.setTime(QTime(m_date.time().hour(), m_date.time().minute()));
    setDatePickerMode(Mode::DateAndTime);
    connect(m_editor, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        if (!m_showing)
            userPicked(value);
    });
}

void DatePicker::setDatePickerMode(Mode mode)
{
    m_mode = mode;
    switch (mode) {
    case Mode::Time:
        m_editor->setDisplayFormat(QStringLiteral("HH:mm"));
        break;
    case Mode::Date:
        m_editor->setDisplayFormat(QStringLiteral("ddd d MMM yyyy"));
        break;
    case Mode::DateAndTime:
        m_editor->setDisplayFormat(QStringLiteral("ddd d MMM yyyy  HH:mm"));
        break;
    }
    showDate();
}

QDateTime DatePicker::clamped(const QDateTime& date) const
{
    QDateTime result = date;
    if (m_minimum.isValid() && result < m_minimum)
        result = m_minimum;
    if (m_maximum.isValid() && result > m_maximum)
        result = m_maximum;
    return result.toTimeZone(m_zone);
}

void DatePicker::setDate(const QDateTime& date, bool animated)
{
    Q_UNUSED(animated);
    if (!date.isValid())
        return;
    const QDateTime value = clamped(date);
    if (value == m_date)
        return;
    m_date = value;
    showDate();
    emit dateChanged(m_date);
}

void DatePicker::setMinimumDate(const QDateTime& date)
{
    m_minimum = date;
    if (m_minimum.isValid() && m_maximum.isValid() && m_maximum < m_minimum)
        m_maximum = m_minimum;
    applyLimits();
}

void DatePicker::setMaximumDate(const QDateTime& date)
{
    m_maximum = date;
    if (m_minimum.isValid() && m_maximum.isValid() && m_minimum > m_maximum)
        m_minimum = m_maximum;
    applyLimits();
}

void DatePicker::applyLimits()
{
    const QDateTime before = m_date;
    m_date = clamped(m_date);
    showDate();
    if (m_date != before)
        emit dateChanged(m_date);
}

void DatePicker::setMinuteInterval(int minutes)
{
    m_interval = (minutes >= 1 && minutes <= 30 && 60 % minutes == 0) ? minutes : 1;
}

void DatePicker::setTimeZone(const QTimeZone& zone)
{
    m_zone = zone.isValid() ? zone : QTimeZone::systemTimeZone();
    m_date = m_date.toTimeZone(m_zone);
    showDate();
}

void DatePicker::showDate()
{
    m_showing = true;
    // The editor's own limits stay open: the picker keeps its dates within its limits itself,
    // with their seconds, which the editor's minute-wide fields would round away.
    m_editor->clearMinimumDateTime();
    m_editor->clearMaximumDateTime();
    const QDateTime wall = m_date.toTimeZone(m_zone);
    m_editor->setDateTime(QDateTime(wall.date(), wall.time(), Qt::UTC));
    m_showing = false;
}

void DatePicker::userPicked(const QDateTime& picked)
{
    QDateTime value(picked.date(), picked.time(), m_zone);
    // What the user picks lies on the minute grid.
    const QTime time = value.time();
    const int minute = time.minute() / m_interval * m_interval;
    value.setTime(QTime(time.hour(), minute));
    value = clamped(value);
    const bool changed = value != m_date;
    m_date = value;
    if (value.time() != picked.time() || value.date() != picked.date())
        showDate();
    if (changed) {
        emit dateChanged(m_date);
        sendActionsForControlEvents(ControlEvent::ValueChanged);
    }
}

void DatePicker::stepSection(int section, int steps)
{
    m_editor->setCurrentSection(QDateTimeEdit::Section(section));
    m_editor->stepBy(steps);
}

QSize DatePicker::sizeHint() const
{
    return m_editor->sizeHint();
}

} // namespace sv
