#pragma once

#include <Platform/UI/Control.h>

#include <QImage>
#include <QStringList>

#include <vector>

namespace sv {

// A row of segments, each with a title or an image (an image wins over a title), of which at
// most one is selected. A click on another enabled segment selects it and sends ValueChanged;
// Left and Right do the same from the keyboard. Selecting from code tells no target.
class SegmentedControl : public Control {
    Q_OBJECT
public:
    static constexpr int kNoSegment = -1;
    static constexpr int kDefaultHeight = 29;

    explicit SegmentedControl(QWidget* parent = nullptr);
    // One segment per title, none selected.
    explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    [[nodiscard]] int numberOfSegments() const { return int(m_segments.size()); }
    void insertSegmentWithTitle(const QString& title, int index, bool animated = false);
    void insertSegmentWithImage(const QImage& image, int index, bool animated = false);
    void removeSegmentAtIndex(int index, bool animated = false);
    void removeAllSegments();

    void setTitleForSegmentAtIndex(const QString& title, int index);
    [[nodiscard]] QString titleForSegmentAtIndex(int index) const;
    void setImageForSegmentAtIndex(const QImage& image, int index);
    [[nodiscard]] QImage imageForSegmentAtIndex(int index) const;
    void setEnabledForSegmentAtIndex(bool enabled, int index);
    [[nodiscard]] bool isEnabledForSegmentAtIndex(int index) const;
    // 0 sizes the segment by the control (equal widths, or by content when apportioned).
    void setWidthForSegmentAtIndex(double width, int index);
    [[nodiscard]] double widthForSegmentAtIndex(int index) const;
    void setApportionsSegmentWidthsByContent(bool apportions);

    [[nodiscard]] int selectedSegmentIndex() const { return m_selected; }
    // Out-of-range indices select nothing.
    void setSelectedSegmentIndex(int index);
    // A momentary control shows a press but keeps no selection.
    [[nodiscard]] bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary) { m_momentary = momentary; }

    // The segment under a point, or kNoSegment.
    [[nodiscard]] int segmentAtPoint(QPointF point) const;
    [[nodiscard]] QRectF rectForSegmentAtIndex(int index) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void selectedSegmentIndexChanged(int index);

protected:
    bool beginTracking(QPointF position) override;
    bool continueTracking(QPointF position) override;
    void endTracking(QPointF position) override;
    void cancelTracking() override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Segment {
        QString title;
        QImage image;
        bool enabled = true;
        double width = 0;
    };
    void insertSegment(Segment segment, int index);
    [[nodiscard]] std::vector<double> segmentWidths() const;
    [[nodiscard]] double contentWidth(const Segment& segment) const;
    void userSelect(int index);

    std::vector<Segment> m_segments;
    int m_selected = kNoSegment;
    int m_pressed = kNoSegment;
    bool m_momentary = false;
    bool m_apportionsByContent = false;
};

} // namespace sv
