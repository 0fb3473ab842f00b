#pragma once

#include <Platform/UI/Control.h>

namespace sv {

// A row of dots, one per page, the current one highlighted. A click left or right of the
// current dot moves one page that way and sends ValueChanged; so do the arrow keys.
class PageControl : public Control {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent = nullptr);

    [[nodiscard]] int numberOfPages() const { return m_pages; }
    void setNumberOfPages(int pages);
    [[nodiscard]] int currentPage() const { return m_current; }
    // Kept within the pages.
    void setCurrentPage(int page);
    [[nodiscard]] bool hidesForSinglePage() const { return m_hidesForSinglePage; }
    void setHidesForSinglePage(bool hides);
    void setPageIndicatorTintColor(const QColor& colour);
    void setCurrentPageIndicatorTintColor(const QColor& colour);
    // Draws the dots scaled about the control's centre (a screen that wants a discreet
    // indicator draws it at half size); clicks follow the drawn dots.
    [[nodiscard]] double scale() const { return m_scale; }
    void setScale(double scale);

    // The size the dots of `pages` pages take.
    [[nodiscard]] static QSize sizeForNumberOfPages(int pages);
    [[nodiscard]] QSize sizeHint() const override { return sizeForNumberOfPages(m_pages); }

signals:
    void currentPageChanged(int page);

protected:
    void endTracking(QPointF position) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateVisibility();
    void userMove(int step);
    [[nodiscard]] double dotCentreX(int page) const;

    int m_pages = 0;
    int m_current = 0;
    bool m_hidesForSinglePage = false;
    double m_scale = 1.0;
    QColor m_dot = QColor(255, 255, 255, 90);
    QColor m_currentDot = Qt::white;
};

} // namespace sv
