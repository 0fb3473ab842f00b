#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;

namespace sv {

class BarButtonItem;

// A bar of items along the bottom of a screen: buttons arranged left to right, kept apart by
// fixed and flexible space items, over the toolbar look of Appearance (for the container class
// the bar is given). The bar borrows the items' widgets; the items stay with their owner.
class Toolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    explicit Toolbar(QWidget* parent = nullptr);
    ~Toolbar() override;

    [[nodiscard]] QList<BarButtonItem*> items() const;
    void setItems(const QList<BarButtonItem*>& items, bool animated = false);
    void setContainerClassName(const QString& name);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void releaseWidgets();

    QHBoxLayout* m_layout = nullptr;
    QList<QPointer<BarButtonItem>> m_items;
    QList<QPointer<QWidget>> m_borrowed;
    QString m_containerClassName;
};

} // namespace sv
