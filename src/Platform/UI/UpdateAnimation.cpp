#include <Platform/UI/UpdateAnimation.h>

#include <Platform/UI/ViewAnimation.h>

#include <QVariantAnimation>

#include <cmath>

namespace sv {

UpdateAnimation::Item UpdateAnimation::Item::ghostOf(QWidget* view)
{
    Item item;
    item.view = view;
    item.from = view->geometry();
    item.to = item.from;
    item.toAlpha = 0.0;
    item.ghost = true;
    return item;
}

std::optional<UpdateAnimation::Item> UpdateAnimation::Origins::glideOf(
    QWidget* view, const std::function<void(Item& item)>& appear) const
{
    Item item;
    item.view = view;
    item.to = view->geometry();
    if (const auto it = m_frames.find(view); it != m_frames.end()) {
        item.from = it->second;
        if (item.from == item.to)
            return std::nullopt;
        return item;
    }
    item.from = item.to;
    item.fromAlpha = 0.0;
    appear(item);
    return item;
}

UpdateAnimation::UpdateAnimation(std::vector<Item> items, int milliseconds, Retire retire, QObject* parent)
    : QObject(parent)
    , m_items(std::move(items))
    , m_retire(std::move(retire))
{
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(milliseconds);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, &UpdateAnimation::finish);
}

UpdateAnimation::~UpdateAnimation()
{
    finish();
}

void UpdateAnimation::start()
{
    apply(0.0);
    m_animation->start();
}

void UpdateAnimation::apply(double t)
{
    for (const Item& item : m_items) {
        if (!item.view)
            continue;
        auto lerp = [t](int a, int b) { return int(std::round(a + (b - a) * t)); };
        item.view->setGeometry(QRect(lerp(item.from.x(), item.to.x()), lerp(item.from.y(), item.to.y()),
            lerp(item.from.width(), item.to.width()), lerp(item.from.height(), item.to.height())));
        if (item.fromAlpha != 1.0 || item.toAlpha != 1.0)
            setAlpha(item.view, item.fromAlpha + (item.toAlpha - item.fromAlpha) * t);
        item.view->show();
    }
}

void UpdateAnimation::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_animation->disconnect(this);
    m_animation->stop();
    for (const Item& item : m_items) {
        if (!item.view)
            continue;
        if (item.fromAlpha != 1.0 || item.toAlpha != 1.0)
            setAlpha(item.view, 1.0);
        if (item.ghost) {
            if (m_retire)
                m_retire(item.view);
        } else {
            item.view->setGeometry(item.to);
        }
    }
    m_items.clear();
    emit finished();
}

} // namespace sv
