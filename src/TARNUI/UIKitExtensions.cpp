#include <TARNUI/UIKitExtensions.h>

#include <TARNUI/ProgressIndicatorView.h>

#include <Platform/Foundation/NotificationCenter.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/ProgressHUD.h>

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <vector>

QImage tint(const QImage& image, const QColor& colour)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return image;
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(image.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(0, 0, image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(result.rect(), colour);
    return result;
}

QSizeF sizeToFit(const QImage& image, const QSizeF& size)
{
    const QSizeF own = image.deviceIndependentSize();
    if (own.isEmpty())
        return QSizeF();
    const double ratio = std::min(size.width() / own.width(), size.height() / own.height());
    return own * ratio;
}

QWidget* makeWhitePage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, Qt::white);
    page->setPalette(palette);
    return page;
}

void sizeToProportionallyFitContent(sv::ImageView* view)
{
    if (!view || view->image().isNull())
        return;
    const QRectF frame = view->geometry();
    const QSizeF fitted = sizeToFit(view->image(), frame.size());
    const double y = frame.y() + frame.height() / 2 - fitted.height() / 2;
    view->setGeometry(QRectF(frame.x(), y, fitted.width(), fitted.height()).toRect());
}

QRectF sizeForAspectFitImageInRect(const sv::ImageView* view, const QRectF& rect)
{
    if (!view || view->image().isNull() || view->image().deviceIndependentSize().isEmpty())
        return QRectF();
    const double w = view->image().deviceIndependentSize().width();
    const double h = view->image().deviceIndependentSize().height();
    const double W = rect.width(), H = rect.height();
    if (w / h < W / H) {
        const double width = w * H / h;
        return QRectF((W - width) / 2, 0, width, H);
    }
    const double height = h * W / w;
    return QRectF(0, (H - height) / 2, W, height);
}

sv::ProgressHUD* showLoadingSpinner(QWidget* view, bool animated)
{
    if (!view)
        return nullptr;
    hideLoadingSpinner(view, false);
    sv::ProgressHUD* hud = sv::ProgressHUD::showHUDAddedTo(view, animated);
    if (!hud)
        return nullptr;
    hud->setMode(sv::ProgressHUD::Mode::CustomView);
    hud->setSquare(true);
    hud->setMargin(10);
    hud->setCustomView(new ProgressIndicatorView(QRect(0, 0, 45, 45)));
    return hud;
}

void hideLoadingSpinner(QWidget* view, bool animated)
{
    sv::ProgressHUD::hideAllHUDsForView(view, animated);
}

namespace {
double& contentSizeScale()
{
    static double scale = 1.0;
    return scale;
}

// The standard point sizes and weights of the text styles.
QFont fontForStyle(const QString& style, double scale)
{
    static const QHash<QString, std::pair<double, QFont::Weight>> table {
        { TextStyle::Body, { 17, QFont::Normal } },
        { TextStyle::Headline, { 17, QFont::DemiBold } },
        { TextStyle::Subheadline, { 15, QFont::Normal } },
        { TextStyle::Footnote, { 13, QFont::Normal } },
        { TextStyle::Caption1, { 12, QFont::Normal } },
        { TextStyle::Caption2, { 11, QFont::Normal } },
        { TextStyle::Callout, { 16, QFont::Normal } },
        { TextStyle::Title1, { 28, QFont::Normal } },
        { TextStyle::Title2, { 22, QFont::Normal } },
        { TextStyle::Title3, { 20, QFont::Normal } },
    };
    const auto entry = table.value(style, { 17, QFont::Normal });
    QFont font;
    font.setPixelSize(int(std::lround(entry.first * scale)));
    font.setWeight(entry.second);
    return font;
}

constexpr const char* kTextStyleProperty = "svTextStyle";

// Keeps a label's registrations for the text-size change; they go with the label.
class TextStyleFollower : public QObject {
public:
    explicit TextStyleFollower(QLabel* label)
        : QObject(label)
    {
    }
    std::vector<sv::NotificationObserver> observers;
};
} // namespace

double preferredContentSizeScale()
{
    return contentSizeScale();
}

void setPreferredContentSizeScale(double scale)
{
    if (scale <= 0 || scale == contentSizeScale())
        return;
    contentSizeScale() = scale;
    sv::NotificationCenter::defaultCenter().postNotificationName(ContentSizeCategoryDidChangeNotification);
}

QFont preferredFontForTextStyle(const QString& style)
{
    return fontForStyle(style, contentSizeScale());
}

QString textStyle(const QLabel* label)
{
    return label ? label->property(kTextStyleProperty).toString() : QString();
}

void setTextStyle(QLabel* label, const QString& style)
{
    if (label)
        label->setProperty(kTextStyleProperty, style.isEmpty() ? QVariant() : QVariant(style));
}

void evaluateFont(QLabel* label)
{
    if (label)
        label->setFont(preferredFontForTextStyle(textStyle(label)));
}

void usePreferredFontForTextStyle(QLabel* label, const QString& style)
{
    if (!label)
        return;
    setTextStyle(label, style);
    evaluateFont(label);
    auto* follower = label->findChild<TextStyleFollower*>(QString(), Qt::FindDirectChildrenOnly);
    if (!follower)
        follower = new TextStyleFollower(label);
    QPointer<QLabel> guard(label);
    follower->observers.push_back(sv::NotificationCenter::defaultCenter().addObserverForName(
        ContentSizeCategoryDidChangeNotification, nullptr, nullptr, [guard](const sv::Notification&) {
            if (guard)
                evaluateFont(guard);
        }));
}
