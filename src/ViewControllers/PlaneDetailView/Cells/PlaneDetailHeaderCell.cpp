#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>

#include <ViewControllers/DetailPaneView/DetailPaneStateMachine.h>

#include <Platform/Http/ServiceConfiguration.h>
#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/AttributedString.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/LiveLabel.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <Platform/UI/ViewAnimation.h>
#include <TARNUI/ProgressView.h>

#include <QLabel>

using namespace DetailLabelStyle;

namespace {

// What the phone's pane shows of the header in preview: its strip less the title bar above and
// the button bar below; the preview arrangement (status 16, codes 34, cities 16, times 13) fits.
constexpr int kPreviewStripHeight = int(DetailPaneStateMachine::kPreviewHeight) - sv::NavigationBar::kHeight
    - int(DetailPaneStateMachine::kTabBarHeight);
constexpr int kPreviewArrangementHeight = 16 + 34 + 16 + 13;
static_assert(kPreviewArrangementHeight <= kPreviewStripHeight);

// The service's page where people send in their own photos.
QString photoUploadPage()
{
    QString site = sv::ServiceConfiguration::shared().websiteURL();
    if (!site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    return site + QStringLiteral("photos/upload");
}

} // namespace

PlaneDetailHeaderCell::PlaneDetailHeaderCell(QWidget* parent)
    : PlaneDetailCell(parent)
{
    using namespace PlaneDetailPalette;
    m_previewContainerView = new QWidget(this);
    QWidget* preview = m_previewContainerView;
    m_statusLabel = makeLabel<sv::LiveLabel>(preview, pixelFont(13, QFont::Medium), titleColor(), Qt::AlignHCenter);
    // The row's own white fills every pixel under it.
    m_statusLabel->setBackdrop(this);
    m_departureAirportCode = makeLabel(preview, pixelFont(30, QFont::Bold), valueColor(), Qt::AlignLeft);
    m_arrivalAirportCode = makeLabel(preview, pixelFont(30, QFont::Bold), valueColor(), Qt::AlignRight);
    m_departureAirportCity = makeLabel(preview, pixelFont(13, QFont::Normal), titleColor(), Qt::AlignLeft);
    m_arrivalAirportCity = makeLabel(preview, pixelFont(13, QFont::Normal), titleColor(), Qt::AlignRight);
    m_depTime = makeAttributedLabel(preview, pixelFont(10), titleColor(), Qt::AlignLeft);
    m_arrTime = makeAttributedLabel(preview, pixelFont(10), titleColor(), Qt::AlignRight);
    m_progressView = new ProgressView(m_previewContainerView);
    m_progressView->setBarBackgroundColor(QColor(229, 235, 241));

    m_fullscreenContainerView = new QWidget(this);
    m_fullscreenContainerView->setAutoFillBackground(true);
    QPalette palette = m_fullscreenContainerView->palette();
    palette.setColor(QPalette::Window, fullscreenBackgroundColor());
    m_fullscreenContainerView->setPalette(palette);
    m_photoImageView = new sv::ImageView(m_fullscreenContainerView);
    m_photoImageView->setContentMode(sv::ContentMode::ScaleAspectFill);
    m_noPhotoLabel = new sv::AttributedLabel(m_fullscreenContainerView);
    m_noPhotoLabel->setNumberOfLines(0);
    m_noPhotoLabel->setTextAlignment(Qt::AlignCenter);
    m_noPhotoLabel->setTextColor(Qt::white);
    {
        sv::AttributedString text;
        QFont heading;
        heading.setPixelSize(17);
        heading.setWeight(QFont::DemiBold);
        text.append(
            // A text layout breaks lines only at the line separator, not at a newline.
            sv::localizedString("No photo available") + QChar(QChar::LineSeparator),
            { heading, QColor(Qt::white), {}, {} });
        QFont small;
        small.setPixelSize(13);
        text.append(sv::localizedString("Upload your own at ") + photoUploadPage(),
            { small, QColor::fromRgbF(1, 1, 1, 0.7f), {}, {} });
        m_noPhotoLabel->setAttributedText(text);
    }
    m_activityIndicator
        = new sv::ActivityIndicatorView(sv::ActivityIndicatorView::Style::White, m_fullscreenContainerView);
    m_activityIndicator->setHidesWhenStopped(false);
    m_photoButton = new sv::Button(sv::Button::Type::Custom, m_fullscreenContainerView);
    m_photoButton->addTarget(this, sv::ControlEvent::TouchUpInside, [this](sv::Control*) { didTapPhoto(); });
    // The photo arrangement shows once the pane opens.
    sv::setAlpha(m_fullscreenContainerView, 0);
    m_activityIndicator->startAnimating();
}

void PlaneDetailHeaderCell::setFullscreenLayoutConstant(double offset)
{
    m_fullscreenOffset = offset;
    layoutSubviews();
}

void PlaneDetailHeaderCell::setPreviewLayoutConstant(double offset)
{
    m_previewOffset = offset;
    layoutSubviews();
}

void PlaneDetailHeaderCell::didTapPhoto()
{
    if (!m_photoImageView->image().isNull() && m_delegate)
        m_delegate->didTapAircraftPhoto(m_photoImageView);
}

void PlaneDetailHeaderCell::prepareForReuse()
{
    PlaneDetailCell::prepareForReuse();
    m_activityIndicator->startAnimating();
}

void PlaneDetailHeaderCell::layoutSubviews()
{
    const int w = width();
    const int h = height();
    m_previewContainerView->setGeometry(0, int(m_previewOffset), w, h);
    m_fullscreenContainerView->setGeometry(0, int(m_fullscreenOffset), w, h);

    const int inset = 15;
    // The preview arrangement: status line, codes either side of the route bar, cities, times,
    // all within the header's top that the phone's pane shows in preview, between its title
    // bar and its button bar.
    const int statusTop = (kPreviewStripHeight - kPreviewArrangementHeight) / 2;
    m_statusLabel->setGeometry(inset, statusTop, w - 2 * inset, 16);
    const int codeTop = statusTop + 16;
    const int codeWidth = 96;
    m_departureAirportCode->setGeometry(inset, codeTop, codeWidth, 34);
    m_arrivalAirportCode->setGeometry(w - inset - codeWidth, codeTop, codeWidth, 34);
    m_progressView->setGeometry(inset + codeWidth + 8, codeTop + 15, std::max(0, w - 2 * (inset + codeWidth + 8)), 5);
    const int cityTop = codeTop + 34;
    const int cityWidth = (w - 2 * inset) / 2 - 4;
    m_departureAirportCity->setGeometry(inset, cityTop, cityWidth, 16);
    m_arrivalAirportCity->setGeometry(w - inset - cityWidth, cityTop, cityWidth, 16);
    m_depTime->setGeometry(inset, cityTop + 16, cityWidth, 13);
    m_arrTime->setGeometry(w - inset - cityWidth, cityTop + 16, cityWidth, 13);

    // The photo arrangement: the picture fills it, the message or the spinner in the middle.
    m_photoImageView->setGeometry(0, 0, w, h);
    m_photoButton->setGeometry(0, 0, w, h);
    m_noPhotoLabel->setGeometry(inset, 0, w - 2 * inset, h);
    m_activityIndicator->setGeometry((w - 37) / 2, (h - 37) / 2, 37, 37);
}
