#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace sv {

// An item of a navigation bar: a titled button, an image button or a custom view.
// The item owns its custom view; the bar only borrows it while the item is shown.
class BarButtonItem : public QObject {
    Q_OBJECT
public:
    enum class Style { Plain, Done };
    // The spaces that arrange the items of a toolbar; they show nothing themselves.
    enum class SystemItem { None, FixedSpace, FlexibleSpace };

    BarButtonItem(const QString& title, Style style, std::function<void()> action, QObject* parent = nullptr);
    // A space item: `width` points for a fixed space, whatever is left for a flexible one.
    BarButtonItem(SystemItem item, double width = 0, QObject* parent = nullptr);
    BarButtonItem(const QIcon& image, std::function<void()> action, QObject* parent = nullptr);
    // Takes ownership of the view.
    explicit BarButtonItem(QWidget* customView, QObject* parent = nullptr);
    ~BarButtonItem() override;

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title);
    [[nodiscard]] QIcon image() const { return m_image; }
    [[nodiscard]] Style style() const { return m_style; }
    [[nodiscard]] SystemItem systemItem() const { return m_systemItem; }
    [[nodiscard]] bool isSpace() const { return m_systemItem != SystemItem::None; }
    [[nodiscard]] double width() const { return m_width; }
    [[nodiscard]] QWidget* customView() const { return m_customView; }
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // What the bar shows for this item; made on first use, the custom view when there is one.
    [[nodiscard]] QWidget* widget();
    // Runs the item's action, as a click on it does.
    void trigger();

signals:
    void changed();
    void triggered();

private:
    QString m_title;
    QIcon m_image;
    Style m_style = Style::Plain;
    SystemItem m_systemItem = SystemItem::None;
    double m_width = 0;
    std::function<void()> m_action;
    QPointer<QWidget> m_customView;
    QPointer<QWidget> m_button;
    bool m_enabled = true;
};

// What a controller shows in the navigation bar while it is on top.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title);
    // Borrowed: the owner keeps the view alive.
    [[nodiscard]] QWidget* titleView() const { return m_titleView; }
    void setTitleView(QWidget* view);

    [[nodiscard]] BarButtonItem* leftBarButtonItem() const { return m_left.isEmpty() ? nullptr : m_left.first(); }
    [[nodiscard]] BarButtonItem* rightBarButtonItem() const { return m_right.isEmpty() ? nullptr : m_right.first(); }
    [[nodiscard]] QList<BarButtonItem*> leftBarButtonItems() const;
    [[nodiscard]] QList<BarButtonItem*> rightBarButtonItems() const;
    void setLeftBarButtonItem(BarButtonItem* item, bool animated = false);
    void setRightBarButtonItem(BarButtonItem* item, bool animated = false);
    void setLeftBarButtonItems(const QList<BarButtonItem*>& items);
    void setRightBarButtonItems(const QList<BarButtonItem*>& items);
    [[nodiscard]] bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);

signals:
    void changed();

private:
    QString m_title;
    QPointer<QWidget> m_titleView;
    QList<QPointer<BarButtonItem>> m_left;
    QList<QPointer<BarButtonItem>> m_right;
    bool m_hidesBackButton = false;
};

} // namespace sv
