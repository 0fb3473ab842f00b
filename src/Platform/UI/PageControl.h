#pragma once

#include "Control.h"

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

    int m_pages = 0;
    int m_current = 0;
    bool m_hidesForSinglePage = false;
    QColor m_dot = QColor(255, 255, 255, 90);
    QColor m_currentDot = Qt::white;
};

} // namespace sv
