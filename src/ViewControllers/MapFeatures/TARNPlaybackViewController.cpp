/*
 * Passes what the user does with the replay controls to the shared TARNPlaneDataManager, which
 * holds the clock, the paused flag and the speed. The first appearance goes from the optional data
 * warning to presentDatePickerIfNecessary, which starts at the constructor's date or opens the
 * selector; a date chosen there comes back through the delegate methods into
 * startPlaybackWithDate. While a replay runs, updateUI reads the model's clock back into the
 * label. The widgets are null until loadView has run, so startPlaybackWithDate loads the view
 * first and updateUI returns without it.
 */
#include <ViewControllers/MapFeatures/TARNPlaybackViewController.h>

#include <ViewControllers/MapFeatures/TARNPlaybackSlider.h>

#include <LiveTraffic/TARNMapScreenServices.h>
#include <LiveTraffic/TARNPlaneDataManager.h>
#include <Platform/Foundation/DateFormatStyle.h>
#include <Platform/Foundation/UserDefaults.h>
#include <Platform/Http/NetworkReachabilityManager.h>
#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/AlertController.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/Window.h>

#include <QLabel>

#include <cmath>

namespace {

// Set by the alert's "Don't remind me again" action and read in viewWillAppear; a plain OK leaves
// it unset.
const QString kDataWarningKey = QStringLiteral("kHasSeenPlaybackDataWarningPersist");
// The product is formed before the division, so this is exactly kHeight - 16 even for an odd knob
// height. It is also the y at which the strip itself starts inside the view.
constexpr int kKnobRoom = 2 * (TARNPlaybackSliderKnobLayer::kHeight - 16) / 2;
constexpr int kButtonSize = 40;

QImage templateImage(const QString& name)
{
    return sv::imageWithRenderingMode(sv::imageNamed(name), sv::ImageRenderingMode::AlwaysTemplate);
}

// Playback can fetch a lot: the warning is for connections that are metered or down. A desktop
// without a network backend reports nothing, which counts as an ordinary connection.
bool onMeteredConnection()
{
    using Status = sv::NetworkReachabilityManager::Status;
    const Status status = sv::NetworkReachabilityManager::sharedManager().networkReachabilityStatus();
    return status == Status::ReachableViaWWAN || status == Status::NotReachable;
}

} // namespace

TARNPlaybackViewController::TARNPlaybackViewController(const QDateTime& date, QObject* parent)
    : sv::ViewController(parent)
    , m_selectedDate(date)
{
    setObjectName(QStringLiteral("playbackControls"));
}

// The selector can outlive this controller, so its delegate is cleared to keep it from calling a
// destroyed object. The QPointer is already null if the selector went first.
TARNPlaybackViewController::~TARNPlaybackViewController()
{
    if (m_dateSelector)
        m_dateSelector->setDelegate(nullptr, nullptr);
}

int TARNPlaybackViewController::preferredHeight() const
{
    return kKnobRoom + kStripHeight;
}

// Everything is a child of the background view, which owns it. The date button is created after
// the label and so lies above it, taking the taps, and the slider is raised last because its knob
// reaches over the strip's edge.
void TARNPlaybackViewController::loadView()
{
    m_backgroundView = new TARNPlaybackBackgroundView;
    m_backgroundView->setObjectName(QStringLiteral("playbackView"));
    m_backgroundView->resize(480, preferredHeight());
    m_backgroundView->setPreferredHeight(preferredHeight());

    m_playButton = new sv::Button(sv::Button::Type::System, m_backgroundView);
    m_playButton->setObjectName(QStringLiteral("playButton"));
    m_playButton->setFixedSize(kButtonSize, kButtonSize);
    m_stopButton = new sv::Button(sv::Button::Type::System, m_backgroundView);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setFixedSize(kButtonSize, kButtonSize);
    m_stopButton->setImageForState(templateImage(QStringLiteral("playbackStopButton")));

    m_dateLabel = new QLabel(m_backgroundView);
    m_dateLabel->setObjectName(QStringLiteral("dateLabel"));
    m_dateLabel->setAlignment(Qt::AlignCenter);
    // Rich text because updateUI sets HTML; anything put into this label has to be escaped
    // accordingly.
    m_dateLabel->setTextFormat(Qt::RichText);
    m_dateButton = new TARNPlaybackDateButton(m_backgroundView);
    m_dateButton->setObjectName(QStringLiteral("dateButton"));

    m_activityIndicatorView = new sv::ActivityIndicatorView(sv::ActivityIndicatorView::Style::Gray, m_backgroundView);
    m_activityIndicatorView->setObjectName(QStringLiteral("playbackSpinner"));

    m_speedSlider = new TARNPlaybackSlider(m_backgroundView);
    m_backgroundView->setPlaybackSlider(m_speedSlider);
    m_backgroundView->setStripTop(kKnobRoom);
    m_speedSlider->raise();
    setView(m_backgroundView);
}

void TARNPlaybackViewController::viewDidLoad()
{
    // False gives the pause image: a replay starts running as soon as a date is known.
    showPlayImage(false);
    m_dateLabel->setText(sv::localizedString("Select a date to begin playback"));

    const bool tablet = traitCollection().idiom == sv::UserInterfaceIdiom::Pad;
    // Kept for formattedDate, which has an empty pattern until this has run. Tablets get the long
    // date and other devices the short one, both followed by a space and the time.
    m_dateFormat = sv::dateFormatForStyle(m_locale, tablet ? sv::DateFormatStyle::Long : sv::DateFormatStyle::Short)
        + u' ' + sv::timeFormatForStyle(m_locale, sv::DateFormatStyle::Medium);

    m_playButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { playButtonPressed(); });
    m_stopButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { stopPlayback(); });
    m_dateButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { presentDateSelector(); });
    m_speedSlider->addTarget(this, sv::ControlEvent::ValueChanged, [this](sv::Control*) { setPlaybackSpeed(); });
}

void TARNPlaybackViewController::viewWillLayoutSubviews()
{
    const int width = view()->width();
    const int top = kKnobRoom;
    // Below the slider's band, the strip's own row.
    const int rowTop = top + TARNPlaybackBackgroundView::kHandOverBand;
    const int rowHeight = kStripHeight - TARNPlaybackBackgroundView::kHandOverBand;
    const int buttonTop = rowTop + (rowHeight - kButtonSize) / 2;
    // Centred on the strip's top edge, so half of the slider lies in the knob room above and half
    // over the strip.
    m_speedSlider->setGeometry(0, top - m_speedSlider->minimumHeight() / 2, width, m_speedSlider->minimumHeight());
    m_playButton->move(8, buttonTop);
    m_stopButton->move(8 + kButtonSize + 4, buttonTop);
    // At a width of 480 the buttons start at 8 and 52, the label runs from 100 to 432 and the
    // spinner starts at 436.
    const int labelLeft = 8 + 2 * kButtonSize + 12;
    const int labelRight = width - kButtonSize - 8;
    // Below a width of 148 the right edge would fall left of the left one, so the width is held at
    // zero.
    const QRect labelRect(labelLeft, top + 8, std::max(0, labelRight - labelLeft), kStripHeight - 10);
    m_dateLabel->setGeometry(labelRect);
    m_dateButton->setGeometry(labelRect);
    m_activityIndicatorView->setGeometry(width - kButtonSize - 4, buttonTop, kButtonSize, kButtonSize);
    m_backgroundView->setStripTop(top);
}

void TARNPlaybackViewController::viewWillAppear(bool animated)
{
    sv::ViewController::viewWillAppear(animated);
    // The view may appear again while the alert is still up; the alert's own actions then carry on
    // to the date picker.
    if (m_warningShowing)
        return;
    if (onMeteredConnection() && !sv::UserDefaults::standard().boolForKey(kDataWarningKey)) {
        m_warningShowing = true;
        auto* alert = new sv::AlertController(sv::localizedString("Warning"),
            sv::localizedString("Playback can use a lot of data, it is recommended you use Wi-Fi with this feature"),
            sv::AlertController::Style::Alert);
        // The actions may run after this controller is gone, hence the guarded pointer.
        QPointer<TARNPlaybackViewController> weakSelf(this);
        alert->addAction({ sv::localizedString("OK"), sv::AlertController::ActionStyle::Cancel, [weakSelf] {
                              if (!weakSelf)
                                  return;
                              weakSelf->m_warningShowing = false;
                              weakSelf->presentDatePickerIfNecessary();
                          } });
        alert->addAction(
            { sv::localizedString("Don't remind me again"), sv::AlertController::ActionStyle::Default, [weakSelf] {
                 // Saved before the controller is checked, so the choice is kept even if the strip
                 // has been closed meanwhile.
                 sv::UserDefaults::standard().setBool(true, kDataWarningKey);
                 sv::UserDefaults::standard().synchronize();
                 if (!weakSelf)
                     return;
                 weakSelf->m_warningShowing = false;
                 weakSelf->presentDatePickerIfNecessary();
             } });
        sv::Window* window = sv::Window::keyWindow();
        sv::ViewController* presenter = window ? window->rootViewController() : nullptr;
        if (presenter) {
            presenter->frontmostPresentedViewController()->presentViewController(alert, true);
            return;
        }
        // With nothing to present it the alert would never be answered, so it is dropped, the flag
        // is reset and the date picker follows at once.
        delete alert;
        m_warningShowing = false;
    }
    presentDatePickerIfNecessary();
}

// Acts once per controller. startPlaybackWithDate sets the same flag, so a replay started before
// the view appears is neither restarted nor followed by the selector.
void TARNPlaybackViewController::presentDatePickerIfNecessary()
{
    if (m_hasBeenPresented)
        return;
    m_hasBeenPresented = true;
    if (m_selectedDate.isValid())
        startPlaybackWithDate(m_selectedDate);
    else
        presentDateSelector();
}

void TARNPlaybackViewController::presentDateSelector()
{
    // The pointer clears itself when the selector is destroyed, so this blocks a second selector
    // just while one exists.
    if (m_dateSelector)
        return;
    sv::Window* window = sv::Window::keyWindow();
    if (!window && isViewLoaded())
        window = qobject_cast<sv::Window*>(view()->window());
    sv::ViewController* root = window ? window->rootViewController() : nullptr;
    // Nothing opens without a root controller. The first-appearance flag is already set by then,
    // so the next attempt comes from a tap on the date button.
    if (!root)
        return;
    // A replay under way is changed from the moment the strip shows, not from where it began.
    const bool replaying = TARNPlaneDataManager::sharedInstance().playbackActive();
    auto* selector = new TARNPlaybackDateSelectorViewController(replaying ? replayedMoment() : m_selectedDate);
    selector->setDelegate(this, this);
    m_dateSelector = selector;
    selector->presentFrom(root);
    emit dateSelectorPresented();
}

// An invalid date is ignored and leaves the current replay and the stored date as they are.
void TARNPlaybackViewController::startPlaybackWithDate(const QDateTime& date)
{
    if (!date.isValid())
        return;
    m_selectedDate = date;
    m_hasBeenPresented = true;
    // Must come before showPlayImage, which uses the play button without a null check.
    loadViewIfNeeded();
    showPlayImage(false);
    // Sent before the start, so the model has the slider's speed when the replay begins.
    setPlaybackSpeed();
    TARNPlaneDataManager::sharedInstance().startPlaybackWithTimestamp(double(date.toSecsSinceEpoch()));
}

void TARNPlaybackViewController::updateUI()
{
    if (!isViewLoaded())
        return;
    const QDateTime date = replayedMoment();
    // Both values are escaped because they land inside HTML. They go into one arg call, which
    // replaces both markers in a single pass, so a percent sign in the date cannot be taken for a
    // marker.
    const QString text = QStringLiteral("<div style=\"line-height:120%\" align=\"center\">"
                                        "<span style=\"font-size:18px; color:black\">%1</span><br>"
                                        "<span style=\"font-size:11px\">%2</span></div>")
                             .arg(formattedDate(date).toHtmlEscaped(),
                                 sv::localizedString("Showing historic flights. Tap to change date.").toHtmlEscaped());
    // The renderer asks every frame; the label repaints only when its text changes.
    if (text == m_lastLabelText)
        return;
    // Starts out empty, so the first call replaces the "Select a date" prompt.
    m_lastLabelText = text;
    m_dateLabel->setText(text);
}

// Rounds the model's fractional clock down: 1000.9 gives second 1000, and the label's text stays
// the same until 1001.
QDateTime TARNPlaybackViewController::replayedMoment()
{
    // In whole seconds, as the strip writes it.
    return QDateTime::fromSecsSinceEpoch(
        qint64(std::floor(TARNPlaneDataManager::sharedInstance().playbackCurrentTS())));
}

QString TARNPlaybackViewController::formattedDate(const QDateTime& date) const
{
    return m_locale.toString(date.toLocalTime(), m_dateFormat);
}

// Returns early when the spinner is already in the wanted state, so repeated calls are cheap. The
// label and its button are hidden while it turns, so the date cannot be tapped during loading.
void TARNPlaybackViewController::setShowLoadingActivityIndicator(bool show)
{
    if (!isViewLoaded() || m_activityIndicatorView->isAnimating() == show)
        return;
    if (show)
        m_activityIndicatorView->startAnimating();
    else
        m_activityIndicatorView->stopAnimating();
    m_dateLabel->setHidden(show);
    m_dateButton->setHidden(show);
}

void TARNPlaybackViewController::playButtonPressed()
{
    TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
    planes.setPlaybackPaused(!planes.playbackPaused());
    // Read back from the model rather than assumed, so the image matches the state the model
    // really holds.
    showPlayImage(planes.playbackPaused());
}

// Shows what the next tap will do: the play image while paused, the pause image while running.
void TARNPlaybackViewController::showPlayImage(bool paused)
{
    m_playButton->setImageForState(
        templateImage(paused ? QStringLiteral("playbackPlayButton") : QStringLiteral("playbackPauseButton")));
}

void TARNPlaybackViewController::stopPlayback()
{
    TARNPlaneDataManager& planes = TARNPlaneDataManager::sharedInstance();
    // Stopping playback takes the strip away; a strip whose playback never began goes itself.
    if (planes.playbackActive())
        planes.stopPlayback();
    else if (TARNMapScreenServices* services = TARNMapScreenServices::shared())
        services->hidePlaybackControls();
}

void TARNPlaybackViewController::setPlaybackSpeed()
{
    if (!m_speedSlider)
        return;
    // The fraction is cut off, not rounded: a slider at 2.9 asks for speed 2.
    TARNPlaneDataManager::sharedInstance().setPreferredPlaybackSpeed(int(std::trunc(m_speedSlider->value())));
}

void TARNPlaybackViewController::playbackSelectorDidSelectDate(
    TARNPlaybackDateSelectorViewController& selector, const QDateTime& date)
{
    Q_UNUSED(selector);
    m_selectedDate = date;
    startPlaybackWithDate(date);
}

// The stored date tells whether there is anything to replay. With a valid one, from this or an
// earlier choice, the strip stays; without one it has nothing to show and is hidden.
void TARNPlaybackViewController::playbackSelectorDidDismiss(TARNPlaybackDateSelectorViewController& selector)
{
    Q_UNUSED(selector);
    if (m_selectedDate.isValid())
        return;
    if (TARNMapScreenServices* services = TARNMapScreenServices::shared())
        services->hidePlaybackControls();
}
