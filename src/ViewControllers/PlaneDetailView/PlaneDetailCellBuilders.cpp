#include <ViewControllers/PlaneDetailView/PlaneDetailCellBuilders.h>

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailAircraftImageCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailColumnCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpandedOverviewCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailExpansionCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailFlightCells.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailGraphDataCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailHeaderCell.h>
#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailText.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailData.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailDaysOfOperationView.h>
#include <ViewControllers/PlaneDetailView/PlaneDetailRelativeTime.h>

#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/ViewAnimation.h>
#include <TARNUI/ProgressView.h>
#include <TARNUI/TARNLabel.h>
#include <TARNUI/UIImageViewAligned.h>

#include <QLabel>

#include <cmath>

using namespace DetailLabelStyle;

namespace PlaneDetailCellBuilders {

namespace {

void setFontIfChanged(QLabel* label, int pixelSize, QFont::Weight weight)
{
    QFont font = label->font();
    if (font.pixelSize() == pixelSize && font.weight() == weight)
        return;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
}

// A relative time, or "N/A" without one.
DetailTextRuns relativeTime(const std::optional<QDateTime>& time, const RelativeTimeFont& timeFont,
    const RelativeTimeFont& wordFont, double now)
{
    if (!time)
        return { DetailTextRun { sv::localizedString("N/A"), 0, QFont::Normal } };
    return relativeTimeAttributedString(*time, timeFont, wordFont, now, QLocale().uiLanguages());
}

void setBarColour(ProgressView* bar, const QColor& colour)
{
    if (bar->barForegroundColor() != colour)
        bar->setBarForegroundColor(colour);
}

void setProgress(ProgressView* bar, double progress)
{
    if (bar->progressValue() != progress)
        bar->setProgressValue(progress);
}

// The picture a view shows. An aligned view draws its picture in an inner view and keeps none of
// its own: judged by its own, a reused row would keep the previous aircraft's airline logo.
QImage shownImage(const sv::ImageView& view)
{
    if (const auto* aligned = qobject_cast<const UIImageViewAligned*>(&view))
        return aligned->image();
    return view.image();
}

void setImageIfChanged(sv::ImageView* view, const QImage& image)
{
    const QImage shown = shownImage(*view);
    if (shown.cacheKey() != image.cacheKey() || shown.isNull() != image.isNull())
        view->setImage(image);
}

} // namespace

QColor strongRowSeparatorColor()
{
    return QColor(221, 221, 221);
}

void updateHeaderStatus(PlaneDetailHeaderCell& cell, const HeaderInputs& inputs)
{
    setText(cell.statusLabel(), planeDetailStatusLine(*inputs.data, inputs.altitude, inputs.speed, *inputs.units));
}

void updateTitleLine(sv::AttributedLabel& titleLabel, const PlaneDetailData& data, bool replay)
{
    if (!data.info())
        return;
    const PlaneDetailTitleLine title = planeDetailTitleLine(data.aircraft(), replay);
    if (titleLabel.numberOfLines() != title.lines)
        titleLabel.setNumberOfLines(title.lines);
    setAttributedTextIfChanged(&titleLabel, title.runs);
}

void configureHeaderCell(
    PlaneDetailHeaderCell& cell, const HeaderInputs& inputs, bool updateStaticData, sv::AttributedLabel* titleLabel)
{
    const PlaneDetailData& data = *inputs.data;
    if (!data.info())
        return;
    const PlaneDetailHeaderContent content = planeDetailHeaderContent(data, inputs.now);
    if (updateStaticData) {
        if (titleLabel)
            updateTitleLine(*titleLabel, data, inputs.replay);
        if (inputs.forceFullscreen) {
            sv::setAlpha(cell.fullscreenContainerView(), 1);
            cell.fullscreenContainerView()->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        }
        updateHeaderStatus(cell, inputs);
        setText(cell.departureAirportCode(), content.departureCode);
        setText(cell.arrivalAirportCode(), content.arrivalCode);
        if (inputs.showBoldAirportCodes) {
            setFontIfChanged(cell.departureAirportCode(), 28, QFont::ExtraBold);
            setFontIfChanged(cell.arrivalAirportCode(), 28, QFont::ExtraBold);
        }
        setText(cell.departureAirportCity(), content.departureCity);
        setText(cell.arrivalAirportCity(), content.arrivalCity);
        if (inputs.forceFullscreen) {
            cell.setFullscreenLayoutConstant(0);
            cell.setPreviewLayoutConstant(-cell.fullscreenContainerView()->height());
        }
    }

    setImageIfChanged(cell.photoImageView(), data.thumbnailImage());
    cell.noPhotoLabel()->setVisible(!content.hasPhotos);
    cell.activityIndicator()->setVisible(content.spinnerVisible);

    const RelativeTimeFont small { 10, QFont::Normal };
    setAttributedTextIfChanged(cell.arrTime(), relativeTime(content.arrivalTime, small, small, inputs.now));
    setBarColour(cell.progressView(), content.barColor);
    setAttributedTextIfChanged(cell.depTime(), relativeTime(content.departureTime, small, small, inputs.now));
    setProgress(cell.progressView(), content.progress);
}

void configureOverviewCell(PlaneDetailExpandedOverviewCell& cell, const OverviewInputs& inputs, bool updateStaticData)
{
    const PlaneDetailData& data = *inputs.data;
    const PlaneDetailOverviewContent content
        = planeDetailOverviewContent(data, inputs.listWidth, *inputs.units, inputs.now);
    if (updateStaticData) {
        cell.departureScheduledLabel()->setTextTruncatedText(content.scheduledCaption, content.scheduledCaption);
        cell.arrivalScheduledLabel()->setTextTruncatedText(content.scheduledCaption, content.scheduledCaption);
        cell.setTimeConstraints(content.departureConstraint, content.arrivalConstraint);
        setText(cell.departureAirportCode(), content.departureCode);
        setText(cell.arrivalAirportCode(), content.arrivalCode);
        if (inputs.showBoldAirportCodes) {
            setFontIfChanged(cell.departureAirportCode(), 42, QFont::Black);
            setFontIfChanged(cell.arrivalAirportCode(), 42, QFont::Black);
        }
        setText(cell.departureAirportCity(), content.departureCity);
        setText(cell.arrivalAirportCity(), content.arrivalCity);
        // A reused row must not keep the previous aircraft's journey time.
        setText(cell.totalTravelTimeLabel(), content.journeyTime.value_or(QString()));
        cell.airlineImageView()->imageView()->setImage(data.airlineImage());
        cell.airlineImageView()->setVisible(!data.airlineImage().isNull());
    }
    // A replayed flight's times become actual as the replay passes them.
    const auto setCaption = [&](TARNLabel* label, const QString& caption) {
        if (updateStaticData || label->text() != caption)
            label->setTextTruncatedText(caption, caption);
    };
    if (updateStaticData || data.aircraft().replayed) {
        setCaption(cell.departureActualLabel(), content.departure.actualCaption);
        setCaption(cell.arrivalActualLabel(), content.arrival.actualCaption);
    }

    const RelativeTimeFont timeFont { 16, QFont::DemiBold };
    const RelativeTimeFont wordFont { 12, QFont::Normal };
    const auto end = [&](const PlaneDetailOverviewEnd& values, sv::AttributedLabel* relative, QLabel* scheduled,
                         QLabel* actual, CircularView* dot) {
        setAttributedTextIfChanged(relative, relativeTime(values.relativeTime, timeFont, wordFont, inputs.now));
        setText(scheduled, values.scheduled);
        setText(actual, values.actual);
        if (values.hasStatus && dot->backgroundColor() != values.dotColor)
            dot->setBackgroundColor(values.dotColor);
        dot->setVisible(!values.dotHidden);
    };
    end(content.arrival, cell.arrivalTime(), cell.arrivalScheduled(), cell.arrivalActual(),
        cell.arrivalActCircularView());
    end(content.departure, cell.departureTime(), cell.departureScheduled(), cell.departureActual(),
        cell.departureActCircularView());

    cell.setProgress(content.progress);
    // Distances of an aircraft between unknown airports cannot be measured.
    setText(cell.distanceTravelled(), content.distanceTravelled.value_or(sv::localizedString("N/A")));
    setText(cell.distanceRemaining(), content.distanceRemaining.value_or(sv::localizedString("N/A")));
    setBarColour(cell.progressView(), content.barColor);
    cell.circularView()->setFillColor(content.barColor);
}

void configureIdentifierCell(PlaneDetailThreeColumnCell& cell, const PlaneDetailAircraft& aircraft)
{
    configureThreeColumnCell(cell, planeDetailIdentifierColumns(aircraft), false);
    cell.topSeparator()->hide();
    cell.bottomSeparator()->show();
}

void updateLiveValues(PlaneDetailGraphDataCell& cell, const PlaneDetailLiveValuesContent& values)
{
    setText(cell.columnValue(1), values.altitude.value_or(QString()));
    setText(cell.columnValue(2), values.speed.value_or(QString()));
    setText(cell.columnValue(3), values.course.value_or(QString()));
    sv::ImageView* arrow = cell.columnThreeAccessoryView();
    if (arrow->image().isNull())
        arrow->setImage(sv::imageNamed(QStringLiteral("compass-arrow")));
    // Turned by the float value of pi over 180, as the heading arrow has always been.
    const double radians = values.heading * double(float(M_PI) / 180.0f);
    if (std::abs(arrow->rotation() - radians) > 1e-9)
        sv::ViewAnimation::performWithoutAnimation([&] { arrow->setRotation(radians); });
    arrow->show();
}

void configureLiveValuesCell(PlaneDetailGraphDataCell& cell, const PlaneDetailLiveValuesContent& values,
    bool showingGraph, QObject* context, const std::function<void()>& toggleGraph)
{
    cell.setGraphState(showingGraph, false);
    const QImage chevron
        = sv::imageWithRenderingMode(sv::imageNamed(QStringLiteral("chevron")), sv::ImageRenderingMode::AlwaysTemplate);
    const char* titles[] = { "Altitude", "Speed", "Course" };
    for (int column = 1; column <= 3; ++column)
        setText(cell.columnTitle(column), sv::localizedString(titles[column - 1]));
    for (int column = 1; column <= 2; ++column) {
        sv::Button* button = cell.columnButton(column);
        button->removeAllTargets();
        button->addTarget(context, sv::ControlEvent::TouchUpInside, [toggleGraph](sv::Control*) {
            if (toggleGraph)
                toggleGraph();
        });
        button->setEnabled(true);
        sv::ImageView* chevronView = column == 1 ? cell.columnOneChevron() : cell.columnTwoChevron();
        chevronView->setImage(chevron);
        // The chevrons show the way into the graph; they turn while it is shown.
        chevronView->show();
    }
    cell.separator()->hide();
    updateLiveValues(cell, values);
}

void configureExpansionCell(PlaneDetailExpansionCell& cell, DetailSections base, bool expanded, bool replay)
{
    setText(cell.titleLabel(), planeDetailExpansionTitle(base, replay));
    cell.setExpansionState(expanded, false);
}

void configureThreeColumnCell(PlaneDetailThreeColumnCell& cell, const std::vector<DetailColumn>& columns, bool expanded,
    QObject* context, const std::function<void(QWidget*)>& help)
{
    for (size_t i = 0; i < columns.size() && i < 3; ++i) {
        const DetailColumn& column = columns[i];
        cell.setColumnValue(int(i) + 1, column.title, column.value,
            column.shortTitle.isNull() ? std::nullopt : std::optional<QString>(column.shortTitle));
    }
    const QImage helpIcon
        = sv::imageWithRenderingMode(sv::imageNamed(QStringLiteral("help")), sv::ImageRenderingMode::AlwaysTemplate);
    for (size_t i = 0; i < columns.size() && i < 3; ++i) {
        if (!columns[i].help || !help)
            continue;
        cell.setColumnHelpText(int(i) + 1, int(*columns[i].help), context, help);
        sv::ImageView* accessory = cell.columnAccessoryView(int(i) + 1);
        accessory->setImage(helpIcon);
        accessory->show();
    }
    cell.setExpanded(expanded);
    cell.layoutSubviews();
}

void configureSingleColumnCell(PlaneDetailSingleColumnCell& cell, const DetailColumn& column, bool expanded)
{
    cell.setValue(column.title, column.value);
    cell.setExpanded(expanded);
    cell.layoutSubviews();
}

void configureAircraftImageCell(PlaneDetailAircraftImageCell& cell, const PlaneDetailData& data)
{
    setImageIfChanged(cell.imageView(), data.aircraftImage());
    PlaneDetailCell::setSeparatorColor(cell.separator(), strongRowSeparatorColor());
}

void configureAircraftTypeCell(PlaneDetailTwoColumnCell& cell, const PlaneDetailData& data, QObject* context,
    const std::function<void()>& showHistory)
{
    const std::vector<DetailColumn> columns = planeDetailAircraftRow(data, 1);
    cell.columnTwoButton()->addTarget(context, sv::ControlEvent::TouchUpInside, [showHistory](sv::Control*) {
        if (showHistory)
            showHistory();
    });
    cell.columnTwoButton()->setEnabled(true);
    cell.columnTwoChevron()->show();
    cell.setColumnValue(1, columns[0].title, columns[0].value);
    cell.setColumnValue(2, columns[1].title, columns[1].value);
    cell.columnTwoChevron()->setImage(
        sv::imageWithRenderingMode(sv::imageNamed(QStringLiteral("chevron")), sv::ImageRenderingMode::AlwaysTemplate));
}

void configureFlightHeaderCell(PlaneDetailFlightHeaderCell& cell, const PlaneDetailData& data)
{
    const PlaneDetailFlightHeaderContent content = planeDetailFlightHeader(data);
    setImageIfChanged(cell.airlineImageView(), data.airlineImage());
    cell.airlineImageView()->setAlignment(UIImageViewAlignmentMask::right);
    cell.airlineImageView()->setContentMode(sv::ContentMode::ScaleAspectFit);
    setText(cell.titleLabel(), content.title);
    setText(cell.valueLabel(), content.operatorName);
    PlaneDetailCell::setSeparatorColor(cell.topSeparator(), strongRowSeparatorColor());
}

void configureDaysOfOperationCell(PlaneDetailDaysOfOperationCell& cell, const PlaneDetailData& data)
{
    setText(cell.titleLabel(), sv::localizedString("Days of Operation"));
    const std::optional<QString> days = planeDetailDaysOfOperation(data);
    cell.daysOfOperationView()->setDaysOfOperation(days);
    if (!days || days->isEmpty()) {
        sv::setAlpha(cell.daysOfOperationView(), 0.5);
        setAlpha(cell.titleLabel(), 0.25);
    }
    PlaneDetailCell::setSeparatorColor(cell.separator(), strongRowSeparatorColor());
}

} // namespace PlaneDetailCellBuilders
