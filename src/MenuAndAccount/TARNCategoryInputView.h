#pragma once

#include <Platform/UI/Button.h>

#include <QFont>
#include <QImage>
#include <QList>
#include <QPointer>

class TARNCategoryInputView;

namespace sv {
class ViewController;
}

// One choice of the drop-down: a short title on the button, a long one in the picker.
struct TARNCategoryItem {
    QString shortTitle;
    QString longTitle;
};

class TARNCategoryInputViewDelegate {
public:
    virtual ~TARNCategoryInputViewDelegate() = default;
    virtual void categoryInputViewDidSelectOption(TARNCategoryInputView& view, int index)
    {
        Q_UNUSED(view);
        Q_UNUSED(index);
    }
    // The delegate shows the picker (a sheet of actions anchored to the button).
    virtual void presentCategoryPicker(TARNCategoryInputView& view, sv::ViewController* picker) = 0;
};

// A drop-down of categories: the chosen category's short title and an arrow; a click offers
// every category's long title in a sheet of actions, with "Cancel".
class TARNCategoryInputView : public sv::Button {
    Q_OBJECT
public:
    static constexpr int kMargin = 16;
    static constexpr int kArrowGap = 9;

    explicit TARNCategoryInputView(QWidget* parent = nullptr);
    explicit TARNCategoryInputView(const QList<TARNCategoryItem>& categories, QWidget* parent = nullptr);

    [[nodiscard]] const QList<TARNCategoryItem>& categories() const { return m_categories; }
    void setCategories(const QList<TARNCategoryItem>& categories);
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    [[nodiscard]] QString cachedTitle() const { return m_cachedTitle; }
    void setTitle(const QString& title);
    [[nodiscard]] QFont titleFont() const { return m_titleFont; }
    [[nodiscard]] QImage dropdownArrow() const { return m_dropdownArrow; }
    [[nodiscard]] TARNCategoryInputViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TARNCategoryInputViewDelegate* delegate) { m_delegate = delegate; }

    // The title's width in the title font, the margins, the gap and the arrow.
    [[nodiscard]] QSize intrinsicContentSize() const;
    [[nodiscard]] QSize sizeHint() const override { return intrinsicContentSize(); }
    // The width it takes with the longest of its short titles: the room a layout keeps for
    // whichever the user chooses.
    [[nodiscard]] int widestWidth() const;
    void didTapSelectorButton();
    // Where the title and the arrow are drawn.
    [[nodiscard]] QRectF titleFrame() const;
    [[nodiscard]] QRectF arrowFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void commonInit();
    [[nodiscard]] double titleWidth() const { return titleWidth(m_cachedTitle); }
    [[nodiscard]] double titleWidth(const QString& title) const;
    [[nodiscard]] double widthWithTitle(const QString& title) const;

    QList<TARNCategoryItem> m_categories;
    int m_selectedIndex = 0;
    QString m_cachedTitle;
    QFont m_titleFont;
    QImage m_dropdownArrow;
    TARNCategoryInputViewDelegate* m_delegate = nullptr;
};
