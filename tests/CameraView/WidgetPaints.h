#pragma once

// Counts the paint events one widget receives while this object lives.

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

class WidgetPaints : public QObject {
public:
    explicit WidgetPaints(QWidget* widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~WidgetPaints() override
    {
        if (m_widget)
            m_widget->removeEventFilter(this);
    }
    [[nodiscard]] int count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        m_count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    int m_count = 0;
};
