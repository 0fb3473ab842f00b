#pragma once

#include <Platform/UI/ScrollView.h>

// A scroll view that keeps content smaller than itself in its middle rather than in its top
// left corner: a photo zoomed out, or narrower than the screen, sits centred.
class CentringScrollView : public sv::ScrollView {
    Q_OBJECT
public:
    explicit CentringScrollView(QWidget* parent = nullptr);

    // Insets the content by half the room left beside it on each axis (none on an axis where
    // the content is as large as the view or larger).
    void centerContent();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void didAddSubview(QWidget* view) override;
};
