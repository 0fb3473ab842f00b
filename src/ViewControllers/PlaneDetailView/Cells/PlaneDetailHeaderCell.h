#pragma once

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailCell.h>

class ProgressView;
class QLabel;

namespace sv {
class ActivityIndicatorView;
class AttributedLabel;
class Button;
class ImageView;
class LiveLabel;
} // namespace sv

// Told of a click on the header's photo.
class PlaneDetailHeaderDelegate {
public:
    virtual ~PlaneDetailHeaderDelegate() = default;
    virtual void didTapAircraftPhoto(sv::ImageView* photo) = 0;
};

// The first row of the aircraft detail, in two arrangements: for the pane's preview strip the
// status line, both airports with their cities and times and the route progress; for the open
// or full-screen detail the aircraft's photo on blue, which fades in over the other as the pane
// opens (its alpha is set by the detail).
class PlaneDetailHeaderCell : public PlaneDetailCell {
    Q_OBJECT
public:
    [[nodiscard]] static QColor fullscreenBackgroundColor() { return QColor(102, 172, 236); }

    explicit PlaneDetailHeaderCell(QWidget* parent = nullptr);

    [[nodiscard]] PlaneDetailHeaderDelegate* delegate() const { return m_delegate; }
    void setDelegate(PlaneDetailHeaderDelegate* delegate) { m_delegate = delegate; }

    // The altitude and speed in it change with the refreshes of the live values: it reaches the
    // screen through a surface of its own.
    [[nodiscard]] sv::LiveLabel* statusLabel() const { return m_statusLabel; }
    [[nodiscard]] QLabel* departureAirportCode() const { return m_departureAirportCode; }
    [[nodiscard]] QLabel* departureAirportCity() const { return m_departureAirportCity; }
    [[nodiscard]] QLabel* arrivalAirportCode() const { return m_arrivalAirportCode; }
    [[nodiscard]] QLabel* arrivalAirportCity() const { return m_arrivalAirportCity; }
    [[nodiscard]] sv::AttributedLabel* depTime() const { return m_depTime; }
    [[nodiscard]] sv::AttributedLabel* arrTime() const { return m_arrTime; }
    [[nodiscard]] QWidget* previewContainerView() const { return m_previewContainerView; }
    [[nodiscard]] QWidget* fullscreenContainerView() const { return m_fullscreenContainerView; }
    [[nodiscard]] sv::ImageView* photoImageView() const { return m_photoImageView; }
    [[nodiscard]] sv::AttributedLabel* noPhotoLabel() const { return m_noPhotoLabel; }
    [[nodiscard]] sv::ActivityIndicatorView* activityIndicator() const { return m_activityIndicator; }
    [[nodiscard]] ProgressView* progressView() const { return m_progressView; }

    // Where the two arrangements sit, as offsets from the top (the phone's layout constraints):
    // full screen puts the photo at 0 and moves the preview up out of sight.
    [[nodiscard]] double fullscreenLayoutConstant() const { return m_fullscreenOffset; }
    void setFullscreenLayoutConstant(double offset);
    [[nodiscard]] double previewLayoutConstant() const { return m_previewOffset; }
    void setPreviewLayoutConstant(double offset);

    // A click on the photo: the delegate hears of it when there is a photo.
    void didTapPhoto();

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    PlaneDetailHeaderDelegate* m_delegate = nullptr;
    QWidget* m_previewContainerView = nullptr;
    QWidget* m_fullscreenContainerView = nullptr;
    sv::LiveLabel* m_statusLabel = nullptr;
    QLabel* m_departureAirportCode = nullptr;
    QLabel* m_departureAirportCity = nullptr;
    QLabel* m_arrivalAirportCode = nullptr;
    QLabel* m_arrivalAirportCity = nullptr;
    sv::AttributedLabel* m_depTime = nullptr;
    sv::AttributedLabel* m_arrTime = nullptr;
    ProgressView* m_progressView = nullptr;
    sv::ImageView* m_photoImageView = nullptr;
    sv::Button* m_photoButton = nullptr;
    sv::AttributedLabel* m_noPhotoLabel = nullptr;
    sv::ActivityIndicatorView* m_activityIndicator = nullptr;
    double m_fullscreenOffset = 0;
    double m_previewOffset = 0;
};
