#pragma once

#include <LiveTraffic/TARNAnnotation.h>
#include <Platform/Map/MapAnnotationView.h>

#include <QWidget>

#include <memory>

// Draws one marker's own image (an airport's) centred in a 25 x 25 view, for markers shown on
// the platform map as pinned views rather than in the GL overlay; its callout names the marker
// with its title and subtitle.
class TARNAnnotationView : public sv::MapAnnotationView {
    Q_OBJECT
public:
    static constexpr int kSide = 25;

    explicit TARNAnnotationView(
        const TARNAnnotationPtr& annotation, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] TARNAnnotationPtr annotation() const { return m_annotation.lock(); }
    void setAnnotation(const TARNAnnotationPtr& annotation);
    // A view taken up again for another marker draws afresh.
    void prepareForReuse() { update(); }
    [[nodiscard]] QString calloutTitle() const override;
    [[nodiscard]] QString calloutSubtitle() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::weak_ptr<TARNAnnotation> m_annotation;
};

// Cuts a marker's image out of the marker atlas and draws it centred, turned to the marker's
// heading unless rotation is off or the marker is drawn upright.
class TARNAnnotationRendererView : public QWidget {
    Q_OBJECT
public:
    explicit TARNAnnotationRendererView(QWidget* parent = nullptr);

    [[nodiscard]] TARNAnnotationPtr annotation() const { return m_annotation.lock(); }
    void setAnnotation(const TARNAnnotationPtr& annotation);
    [[nodiscard]] bool rotationEnabled() const { return m_rotationEnabled; }
    void setRotationEnabled(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawInRectFromRect(QPainter& painter, const QRectF& destination, const QRectF& source, const QImage& atlas,
        const TARNAnnotation& marker);

    std::weak_ptr<TARNAnnotation> m_annotation;
    bool m_rotationEnabled = true;
};
