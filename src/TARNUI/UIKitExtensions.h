#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QLabel;
class QWidget;

namespace sv {
class ImageView;
class ProgressHUD;
} // namespace sv

// The small operations the application adds to views, pictures and labels.

// A copy of `image` in `colour` where it is not transparent: every pixel keeps its alpha and
// takes the colour (drawn over the image in the source-atop mode). An empty image stays empty.
[[nodiscard]] QImage tint(const QImage& image, const QColor& colour);
// `image`'s size scaled by the smaller of the two ratios that fit it into `size`.
[[nodiscard]] QSizeF sizeToFit(const QImage& image, const QSizeF& size);

// Resizes the image view to the aspect-fit size of its picture in its present size, keeping its
// x and its vertical centre. Nothing without a picture.
void sizeToProportionallyFitContent(sv::ImageView* view);
// Where the picture lands aspect-fitted and centred in a rect of `rect`'s size, from that rect's
// own corner; the null rect without a picture.
[[nodiscard]] QRectF sizeForAspectFitImageInRect(const sv::ImageView* view, const QRectF& rect);

// A plain white page, opaque: the background of the screens and panes made in code.
[[nodiscard]] QWidget* makeWhitePage(QWidget* parent = nullptr);

// Covers `view` with the loading overlay: a square box, 10 points of margin, around a turning
// 45 × 45 propeller. Any overlay already there goes at once.
sv::ProgressHUD* showLoadingSpinner(QWidget* view, bool animated);
// Removes every loading overlay of `view`; nothing when there is none.
void hideLoadingSpinner(QWidget* view, bool animated);

// The text styles of the user's preferred fonts.
namespace TextStyle {
inline const QString Body = QStringLiteral("UICTFontTextStyleBody");
inline const QString Headline = QStringLiteral("UICTFontTextStyleHeadline");
inline const QString Subheadline = QStringLiteral("UICTFontTextStyleSubhead");
inline const QString Footnote = QStringLiteral("UICTFontTextStyleFootnote");
inline const QString Caption1 = QStringLiteral("UICTFontTextStyleCaption1");
inline const QString Caption2 = QStringLiteral("UICTFontTextStyleCaption2");
inline const QString Callout = QStringLiteral("UICTFontTextStyleCallout");
inline const QString Title1 = QStringLiteral("UICTFontTextStyleTitle1");
inline const QString Title2 = QStringLiteral("UICTFontTextStyleTitle2");
inline const QString Title3 = QStringLiteral("UICTFontTextStyleTitle3");
} // namespace TextStyle

// Posted (no object) when the user's text size changes; labels with a text style follow it.
inline const QString ContentSizeCategoryDidChangeNotification
    = QStringLiteral("UIContentSizeCategoryDidChangeNotification");
// The user's text size as a factor of the standard sizes (1.0); setting it posts the change.
[[nodiscard]] double preferredContentSizeScale();
void setPreferredContentSizeScale(double scale);
// The preferred font of a text style at the user's text size.
[[nodiscard]] QFont preferredFontForTextStyle(const QString& style);

// Gives `label` the preferred font of `style` now and on every change of the user's text size,
// for as long as the label lives. Each call registers once more.
void usePreferredFontForTextStyle(QLabel* label, const QString& style);
[[nodiscard]] QString textStyle(const QLabel* label);
void setTextStyle(QLabel* label, const QString& style);
void evaluateFont(QLabel* label);
