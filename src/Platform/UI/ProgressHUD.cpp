#include <Platform/UI/ProgressHUD.h>

#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/ViewAnimation.h>

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace sv {

namespace {
constexpr double kFadeDuration = 0.3;
constexpr double kHudSpacing = 4;
constexpr double kRingSize = 37;
} // namespace

ProgressHUD* ProgressHUD::showHUDAddedTo(QWidget* view, bool animated)
{
    if (!view)
        return nullptr;
    auto* hud = new ProgressHUD(view);
    hud->show(animated);
    return hud;
}

QList<ProgressHUD*> ProgressHUD::allHUDsForView(QWidget* view)
{
    QList<ProgressHUD*> list;
    if (!view)
        return list;
    for (ProgressHUD* hud : view->findChildren<ProgressHUD*>(Qt::FindDirectChildrenOnly))
        if (!hud->m_hiding)
            list.append(hud);
    return list;
}

int ProgressHUD::hideAllHUDsForView(QWidget* view, bool animated)
{
    const QList<ProgressHUD*> huds = allHUDsForView(view);
    for (ProgressHUD* hud : huds)
        hud->hide(animated);
    return int(huds.size());
}

ProgressHUD::ProgressHUD(QWidget* view)
    : QWidget(view)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(view->rect());
    view->installEventFilter(this);
    m_spinner = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, this);
    m_label = new QLabel(this);
    m_details = new QLabel(this);
    for (QLabel* label : { m_label, m_details }) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
        label->hide();
    }
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    setMode(Mode::Indeterminate);
    QWidget::hide();
}

void ProgressHUD::setMode(Mode mode)
{
    m_mode = mode;
    if (mode == Mode::Indeterminate)
        m_spinner->startAnimating();
    else
        m_spinner->stopAnimating();
    if (m_customView)
        m_customView->setVisible(mode == Mode::CustomView);
    layoutContents();
}

void ProgressHUD::setCustomView(QWidget* view)
{
    if (m_customView && m_customView != view)
        m_customView->deleteLater();
    m_customView = view;
    if (view) {
        view->setParent(this);
        view->setVisible(m_mode == Mode::CustomView);
    }
    layoutContents();
}

void ProgressHUD::setSquare(bool square)
{
    m_square = square;
    layoutContents();
}

void ProgressHUD::setMargin(double margin)
{
    m_margin = margin;
    layoutContents();
}

void ProgressHUD::setLabelText(const QString& text)
{
    m_label->setText(text);
    m_label->setVisible(!text.isEmpty());
    layoutContents();
}

QString ProgressHUD::labelText() const
{
    return m_label->text();
}

void ProgressHUD::setDetailsLabelText(const QString& text)
{
    m_details->setText(text);
    m_details->setVisible(!text.isEmpty());
    layoutContents();
}

void ProgressHUD::setProgress(double progress)
{
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void ProgressHUD::setDimsBackground(bool dims)
{
    m_dims = dims;
    update();
}

void ProgressHUD::show(bool animated)
{
    raise();
    QWidget::show();
    setAlpha(this, animated ? 0.0 : 1.0);
    if (animated)
        ViewAnimation::animate(kFadeDuration, [this] { setAlpha(this, 1.0); });
}

void ProgressHUD::hide(bool animated)
{
    if (m_hiding)
        return;
    m_hiding = true;
    // The work is done: while the HUD fades, a click is the covered view's.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!animated || !isVisible()) {
        deleteLater();
        QWidget::hide();
        return;
    }
    QPointer<ProgressHUD> self(this);
    ViewAnimation::animate(
        kFadeDuration, [this] { setAlpha(this, 0.0); },
        [self](bool) {
            if (self)
                self->deleteLater();
        });
}

QSizeF ProgressHUD::contentSize() const
{
    QSizeF indicator;
    if (m_mode == Mode::Indeterminate)
        indicator = m_spinner->sizeHint();
    else if (m_mode == Mode::Determinate)
        indicator = QSizeF(kRingSize, kRingSize);
    else if (m_mode == Mode::CustomView && m_customView)
        indicator = m_customView->size();
    double w = indicator.width();
    double h = indicator.height();
    for (QLabel* label : { m_label, m_details }) {
        if (label->isHidden())
            continue;
        const QSize size = label->sizeHint();
        w = std::max(w, std::min<double>(size.width(), width() - 4 * m_margin));
        h += (h > 0 ? kHudSpacing : 0) + label->heightForWidth(int(w));
    }
    return QSizeF(w, h);
}

QRectF ProgressHUD::boxRect() const
{
    const QSizeF content = contentSize();
    double w = content.width() + 2 * m_margin;
    double h = content.height() + 2 * m_margin;
    if (m_square)
        w = h = std::max(w, h);
    return QRectF(width() / 2.0 - w / 2, height() / 2.0 - h / 2, w, h);
}

void ProgressHUD::layoutContents()
{
    const QRectF box = boxRect();
    const QSizeF content = contentSize();
    double y = box.center().y() - content.height() / 2;
    auto place = [&](QWidget* widget, QSizeF size) {
        widget->setGeometry(QRectF(box.center().x() - size.width() / 2, y, size.width(), size.height()).toRect());
        y += size.height() + kHudSpacing;
    };
    if (m_mode == Mode::Indeterminate)
        place(m_spinner, m_spinner->sizeHint());
    else if (m_mode == Mode::Determinate)
        y += kRingSize + kHudSpacing;
    else if (m_mode == Mode::CustomView && m_customView)
        place(m_customView, m_customView->size());
    for (QLabel* label : { m_label, m_details })
        if (!label->isHidden())
            place(label, QSizeF(content.width(), label->heightForWidth(int(content.width()))));
    update();
}

bool ProgressHUD::eventFilter(QObject* watched, QEvent* event)
{
    // The HUD keeps covering its view as the view changes size.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        layoutContents();
    }
    return QWidget::eventFilter(watched, event);
}

void ProgressHUD::mousePressEvent(QMouseEvent* event)
{
    // Clicks on the covered view wait until the work is done.
    event->accept();
}

void ProgressHUD::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_dims)
        painter.fillRect(rect(), QColor(0, 0, 0, 50));
    const QRectF box = boxRect();
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    painter.fillPath(path, QColor(0, 0, 0, 204));
    if (m_mode == Mode::Determinate) {
        const QSizeF content = contentSize();
        const QRectF ring(
            box.center().x() - kRingSize / 2, box.center().y() - content.height() / 2, kRingSize, kRingSize);
        painter.setPen(QPen(QColor(255, 255, 255, 80), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(ring.adjusted(1, 1, -1, -1));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPie(ring.adjusted(3, 3, -3, -3), 90 * 16, -int(std::lround(m_progress * 360 * 16)));
    }
}

} // namespace sv
