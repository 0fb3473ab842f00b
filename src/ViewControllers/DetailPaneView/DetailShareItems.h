#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

class TARNAnnotation;
class QWidget;

// The pieces of the share sheet of a selected marker that need no sheet: the marker's page on
// the public web site and the snapshot of the map screen with the pane on it.
class DetailShareItems {
public:
    // The logo badge's tab: 28 points high with the logo 20 high, 4 from its edges.
    static constexpr int kBadgeHeight = 28;
    static constexpr int kLogoHeight = 20;
    static constexpr int kLogoInset = 4;

    // base + "/flight/" + call sign for an aircraft, base + "/airport/" + IATA code for an
    // airport, with the code percent-encoded as one path segment; the site's root (base + "/")
    // when the marker has no code. `base` is written without a trailing slash.
    [[nodiscard]] static QUrl webAddress(const TARNAnnotation& annotation, const QString& base);
    [[nodiscard]] static QUrl webAddress(bool aircraft, const QString& code, const QString& base);

    // The map screen's view with the pane's root view drawn over it, at the screen's scale, and
    // the logo's badge in the top-right corner when there is a logo. Null when nothing can be
    // drawn.
    [[nodiscard]] static QImage snapshot(QWidget* mapScreen, QWidget* pane, const QImage& logo);
    // Draws the dark tab with the logo into the top-right corner of `image`, whose size in
    // points is `size`.
    static void drawBadge(QImage& image, const QImage& logo);
};
