#include <ViewControllers/MapFeatures/TARNPlaybackDateSelectorViewController.h>

#include <Application/NSDateExtensions.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/DatePicker.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/ViewAnimation.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr double kTransitionDuration = 0.25;
constexpr QSize kCardSize(340, 330);
constexpr double kCornerRadius = 6.0;

// The window dimmed behind the card.
class DimmingView : public QWidget {
public:
    using QWidget::QWidget;
    double dim = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(dim)));
    }
};

// The white card with its rounded corners; its children are clipped to them.
class CardView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        painter.fillPath(path, Qt::white);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

sv::Button* makeTextButton(const QString& title, QWidget* parent)
{
    auto* button = new sv::Button(sv::Button::Type::System, parent);
    button->setTitleForState(title);
    button->setAdjustsFontSizeToFitWidth(true);
    QFont font = button->titleFont();
    font.setPixelSize(17);
    button->setTitleFont(font);
    button->setMinimumHeight(44);
    return button;
}

sv::Button* makeYearButton(const QString& image, QWidget* parent)
{
    auto* button = new sv::Button(sv::Button::Type::System, parent);
    button->setImageForState(sv::imageWithRenderingMode(sv::imageNamed(image), sv::ImageRenderingMode::AlwaysTemplate));
    button->setFixedSize(44, 44);
    return button;
}

} // namespace

namespace TARNPlaybackDateLimits {

QDateTime minimumDate(const QTimeZone& zone)
{
    return QDateTime(QDate(kFirstYear, 4, 1), QTime(14, 15, 0), zone);
}

QDateTime maximumDate(double serverSeconds)
{
    const qint64 seconds = qint64(std::floor(serverSeconds));
    const qint64 lastEnded = (seconds / 300) * 300 - 300;
    return QDateTime::fromSecsSinceEpoch(lastEnded, QTimeZone::utc());
}

std::optional<YearStep> stepYear(const QDateTime& date, int step, int currentYear, const QTimeZone& zone)
{
    const QDateTime local = date.toTimeZone(zone);
    int year = local.date().year();
    if (year + step >= kFirstYear && year + step <= currentYear)
        year += step;
    const QDate day(year, local.date().month(), local.date().day());
    if (!day.isValid())
        return std::nullopt;
    const QDateTime moved(day, local.time(), zone);
    if (!moved.isValid())
        return std::nullopt;
    return YearStep { moved, year };
}

} // namespace TARNPlaybackDateLimits

TARNPlaybackDateSelectorViewController::TARNPlaybackDateSelectorViewController(const QDateTime& date, QObject* parent)
    : sv::ViewController(parent)
    , m_serverNow([] { return TARNPlaneDataManager::sharedInstance().currentServerTS(); })
    , m_deviceNow([] { return QDateTime::currentDateTime(); })
{
    setObjectName(QStringLiteral("playbackDateSelector"));
    m_selectedDate = date.isValid()
        ? date
        : NSDateExtension::dateBySubtractingDays(TARNPlaneDataManager::sharedInstance().currentServerTime(), 1);
    setModalPresentationStyle(sv::ModalPresentationStyle::OverCurrentContext);
}

void TARNPlaybackDateSelectorViewController::setDelegate(QObject* owner, TARNPlaybackDateSelectorDelegate* delegate)
{
    m_delegateOwner = owner;
    m_delegate = delegate;
}

void TARNPlaybackDateSelectorViewController::setClocks(
    std::function<double()> serverNow, std::function<QDateTime()> deviceNow)
{
    m_serverNow = std::move(serverNow);
    m_deviceNow = std::move(deviceNow);
}

void TARNPlaybackDateSelectorViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("playbackDateSelectorView"));
    m_calendarBackgroundView = new DimmingView(root);
    m_calendarView = new CardView(root);
    m_calendarView->setObjectName(QStringLiteral("calendarView"));
    m_calendarView->resize(kCardSize);

    auto* layout = new QVBoxLayout(m_calendarView);
    layout->setContentsMargins(12, 8, 12, 4);
    layout->setSpacing(6);
    auto* yearRow = new QHBoxLayout;
    m_prevYearButton = makeYearButton(QStringLiteral("playback-prev"), m_calendarView);
    m_prevYearButton->setObjectName(QStringLiteral("prevYearButton"));
    m_nextYearButton = makeYearButton(QStringLiteral("playback-next"), m_calendarView);
    m_nextYearButton->setObjectName(QStringLiteral("nextYearButton"));
    m_yearLabel = new QLabel(m_calendarView);
    m_yearLabel->setObjectName(QStringLiteral("yearLabel"));
    m_yearLabel->setAlignment(Qt::AlignCenter);
    QFont yearFont = m_yearLabel->font();
    yearFont.setPixelSize(22);
    yearFont.setWeight(QFont::DemiBold);
    m_yearLabel->setFont(yearFont);
    yearRow->addWidget(m_prevYearButton);
    yearRow->addWidget(m_yearLabel, 1);
    yearRow->addWidget(m_nextYearButton);
    layout->addLayout(yearRow);

    m_datePicker = new sv::DatePicker(m_calendarView);
    m_datePicker->setObjectName(QStringLiteral("playbackDatePicker"));
    m_datePicker->setDatePickerMode(sv::DatePicker::Mode::DateAndTime);
    layout->addWidget(m_datePicker, 1);

    auto* buttons = new QHBoxLayout;
    m_cancelButton = makeTextButton(sv::localizedString("Cancel"), m_calendarView);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_setDateButton = makeTextButton(sv::localizedString("Set Date"), m_calendarView);
    m_setDateButton->setObjectName(QStringLiteral("setDateButton"));
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_setDateButton);
    layout->addLayout(buttons);
    setView(root);
}

void TARNPlaybackDateSelectorViewController::viewDidLoad()
{
    m_datePicker->setTimeZone(m_zone);
    m_datePicker->setMinimumDate(TARNPlaybackDateLimits::minimumDate(m_zone));
    m_datePicker->setMaximumDate(TARNPlaybackDateLimits::maximumDate(m_serverNow()));
    if (m_selectedDate.isValid())
        m_datePicker->setDate(m_selectedDate);
    adjustDatePickerWithYearAdjustment(0);

    m_prevYearButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { prevYear(); });
    m_nextYearButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { nextYear(); });
    m_setDateButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { setDate(); });
    m_cancelButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { dismiss(); });
    sv::AnalyticsLog::shared().logEvent(QStringLiteral("select_content"),
        { { QStringLiteral("content_type"), QStringLiteral("playback") },
            { QStringLiteral("item_id"), QStringLiteral("date_select") } });
}

void TARNPlaybackDateSelectorViewController::adjustDatePickerWithYearAdjustment(int step)
{
    const int currentYear = m_deviceNow().toTimeZone(m_zone).date().year();
    const auto moved = TARNPlaybackDateLimits::stepYear(m_datePicker->date(), step, currentYear, m_zone);
    if (!moved)
        return;
    m_datePicker->setDate(moved->date);
    m_yearLabel->setText(QString::number(moved->year));
    m_nextYearButton->setEnabled(moved->year < currentYear);
    m_prevYearButton->setEnabled(moved->year > TARNPlaybackDateLimits::kFirstYear);
}

void TARNPlaybackDateSelectorViewController::setDate()
{
    if (m_leaving)
        return;
    if (m_delegateOwner && m_delegate)
        m_delegate->playbackSelectorDidSelectDate(*this, m_datePicker->date());
    slideOut({});
}

void TARNPlaybackDateSelectorViewController::dismiss()
{
    if (m_leaving)
        return;
    if (m_delegateOwner && m_delegate)
        m_delegate->playbackSelectorDidDismiss(*this);
    slideOut({});
}

bool TARNPlaybackDateSelectorViewController::accessibilityPerformEscape()
{
    dismiss();
    return true;
}

void TARNPlaybackDateSelectorViewController::presentFrom(sv::ViewController* presenter)
{
    // The card makes its own entrance: the window's presentation only puts it on screen.
    presenter->presentViewController(this, false);
}

void TARNPlaybackDateSelectorViewController::viewWillLayoutSubviews()
{
    m_calendarBackgroundView->setGeometry(view()->rect());
    layoutCard(m_offset);
}

void TARNPlaybackDateSelectorViewController::layoutCard(double offset)
{
    m_offset = offset;
    const QSize size = kCardSize.boundedTo(view()->size());
    const QPoint centre = view()->rect().center();
    m_calendarView->setGeometry(
        int(centre.x() - size.width() / 2 + offset), centre.y() - size.height() / 2, size.width(), size.height());
}

void TARNPlaybackDateSelectorViewController::viewWillAppear(bool animated)
{
    sv::ViewController::viewWillAppear(animated);
    auto* dimming = static_cast<DimmingView*>(m_calendarBackgroundView);
    dimming->dim = 0.25;
    dimming->update();
    // In from the right, a window's height away, with a light spring.
    const double start = view()->height() > 0 ? view()->height() : 600;
    sv::setAlpha(m_calendarView, 0);
    layoutCard(start);
    QPointer<TARNPlaybackDateSelectorViewController> weakSelf(this);
    sv::ViewAnimation::animateWithSpring(kTransitionDuration, 0, 0.75, 0.065, [weakSelf, start] {
        if (!weakSelf)
            return;
        sv::ViewAnimation::animateProperty(weakSelf, "cardOffset", start, 0.0, [weakSelf](const QVariant& value) {
            if (weakSelf)
                weakSelf->layoutCard(value.toDouble());
        });
        sv::setAlpha(weakSelf->m_calendarView, 1.0);
    });
}

void TARNPlaybackDateSelectorViewController::slideOut(std::function<void()> completion)
{
    m_leaving = true;
    const double end = m_calendarView->height();
    QPointer<TARNPlaybackDateSelectorViewController> weakSelf(this);
    sv::ViewAnimation::animateWithSpring(
        kTransitionDuration, 0, 1.0, 0.065,
        [weakSelf, end] {
            if (!weakSelf)
                return;
            const double from = weakSelf->m_offset;
            if (!sv::ViewAnimation::animateProperty(
                    weakSelf, "cardOffset", from, end, [weakSelf](const QVariant& value) {
                        if (weakSelf)
                            weakSelf->layoutCard(value.toDouble());
                    }))
                weakSelf->layoutCard(end);
            sv::setAlpha(weakSelf->m_calendarView, 0.0);
        },
        [weakSelf, completion = std::move(completion)](bool) {
            if (!weakSelf)
                return;
            weakSelf->dismissViewController(false, completion);
        });
}
