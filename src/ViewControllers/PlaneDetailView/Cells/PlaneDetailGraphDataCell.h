#pragma once

#include <ViewControllers/PlaneDetailView/Cells/PlaneDetailCell.h>

class QLabel;

namespace sv {
class Button;
class ImageView;
class LiveLabel;
} // namespace sv

// The altitude, speed and course row of the live section. The first two columns also switch
// the altitude and speed graph: while it shows, they take the colours of its two series and
// their chevrons turn a quarter turn. The third column turns a compass arrow by the heading.
class PlaneDetailGraphDataCell : public PlaneDetailCell {
    Q_OBJECT
public:
    static constexpr double kTurnDuration = 0.15;
    [[nodiscard]] static QColor altitudeSeriesColor() { return QColor(82, 191, 99); }
    [[nodiscard]] static QColor speedSeriesColor() { return QColor(208, 108, 248); }

    explicit PlaneDetailGraphDataCell(QWidget* parent = nullptr);

    void setGraphState(bool showing, bool animated);
    // Stores the flag only.
    [[nodiscard]] bool showingGraph() const { return m_showingGraph; }
    void setShowingGraph(bool showing) { m_showingGraph = showing; }

    [[nodiscard]] QLabel* columnTitle(int column) const;
    // The values change with the refreshes of the live values: they reach the screen through
    // surfaces of their own.
    [[nodiscard]] sv::LiveLabel* columnValue(int column) const;
    [[nodiscard]] sv::Button* columnButton(int column) const;
    [[nodiscard]] sv::ImageView* columnOneChevron() const { return m_chevrons[0]; }
    [[nodiscard]] sv::ImageView* columnTwoChevron() const { return m_chevrons[1]; }
    [[nodiscard]] QWidget* columnContainerView(int column) const;
    [[nodiscard]] sv::ImageView* columnThreeAccessoryView() const { return m_columnThreeAccessoryView; }
    [[nodiscard]] QWidget* separator() const { return m_separator; }

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    QLabel* m_titles[3] = {};
    sv::LiveLabel* m_values[3] = {};
    sv::Button* m_buttons[3] = {};
    sv::ImageView* m_chevrons[2] = {};
    QWidget* m_containers[2] = {};
    sv::ImageView* m_columnThreeAccessoryView = nullptr;
    QWidget* m_separator = nullptr;
    QColor m_titleColor;
    QColor m_valueColor;
    QColor m_separatorColor;
    bool m_showingGraph = false;
};
