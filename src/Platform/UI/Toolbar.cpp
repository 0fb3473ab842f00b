#include <Platform/UI/Toolbar.h>

#include <Platform/UI/Appearance.h>
#include <Platform/UI/BarButtonItem.h>

#include <QHBoxLayout>
#include <QPainter>

namespace sv {

namespace {
constexpr int kSideMargin = 8;
constexpr int kItemSpacing = 8;
} // namespace

Toolbar::Toolbar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("toolbar"));
    setFixedHeight(kHeight);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    m_layout->setSpacing(kItemSpacing);
}

Toolbar::~Toolbar()
{
    releaseWidgets();
}

QList<BarButtonItem*> Toolbar::items() const
{
    QList<BarButtonItem*> alive;
    for (const QPointer<BarButtonItem>& item : m_items) {
        if (item)
            alive.append(item);
    }
    return alive;
}

void Toolbar::setItems(const QList<BarButtonItem*>& items, bool animated)
{
    Q_UNUSED(animated);
    for (const QPointer<BarButtonItem>& item : std::as_const(m_items)) {
        if (item)
            disconnect(item, nullptr, this, nullptr);
    }
    m_items.clear();
    for (BarButtonItem* item : items) {
        m_items.append(item);
        connect(item, &BarButtonItem::changed, this, &Toolbar::rebuild);
        connect(item, &QObject::destroyed, this, &Toolbar::rebuild, Qt::QueuedConnection);
    }
    rebuild();
}

void Toolbar::setContainerClassName(const QString& name)
{
    m_containerClassName = name;
    update();
}

QSize Toolbar::sizeHint() const
{
    return { QWidget::sizeHint().width(), kHeight };
}

void Toolbar::releaseWidgets()
{
    // The widgets belong to their items: hand them back rather than let the bar delete them.
    for (const QPointer<QWidget>& widget : std::as_const(m_borrowed)) {
        if (widget) {
            m_layout->removeWidget(widget);
            widget->hide();
            widget->setParent(nullptr);
        }
    }
    m_borrowed.clear();
}

void Toolbar::rebuild()
{
    releaseWidgets();
    while (QLayoutItem* leftover = m_layout->takeAt(0))
        delete leftover;
    for (BarButtonItem* item : items()) {
        switch (item->systemItem()) {
        case BarButtonItem::SystemItem::FixedSpace:
            m_layout->addSpacing(int(item->width()));
            continue;
        case BarButtonItem::SystemItem::FlexibleSpace:
            m_layout->addStretch(1);
            continue;
        case BarButtonItem::SystemItem::None:
            break;
        }
        QWidget* widget = item->widget();
        m_layout->addWidget(widget);
        widget->setEnabled(item->isEnabled());
        widget->show();
        m_borrowed.append(widget);
    }
}

void Toolbar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    const Appearance::Bar look = Appearance::shared().resolvedToolbar(m_containerClassName);
    if (look.backgroundImage && !look.backgroundImage->isNull())
        painter.drawImage(rect(), *look.backgroundImage);
    else
        painter.fillRect(rect(), look.barTintColor.value_or(QColor(248, 248, 248)));
    painter.fillRect(QRect(0, 0, width(), 1), QColor(0, 0, 0, 50));
}

} // namespace sv
