#pragma once

#include <Platform/UI/CollectionViewLayout.h>

#include <QPointer>
#include <QWidget>

namespace sv {

// A view a collection view places and hands out again: its cells and supplementary views.
class CollectionReusableView : public QWidget {
    Q_OBJECT
public:
    explicit CollectionReusableView(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    // Clears what belonged to the previous element; runs when the view is handed out again.
    virtual void prepareForReuse() { }
    // Takes the frame, alpha, z order and visibility the layout chose.
    virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes);
    virtual void layoutSubviews() { }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class CollectionView;
    QString m_reuseIdentifier;
};

// One item of a collection: screens put their widgets into `contentView`. Selection and
// highlight show through `selectedBackgroundView` when there is one.
class CollectionViewCell : public CollectionReusableView {
    Q_OBJECT
public:
    explicit CollectionViewCell(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* contentView() const { return m_contentView; }
    // Both taken over by the cell; a view replaced by another is deleted.
    [[nodiscard]] QWidget* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(QWidget* view);
    [[nodiscard]] QWidget* selectedBackgroundView() const { return m_selectedBackgroundView; }
    void setSelectedBackgroundView(QWidget* view);

    [[nodiscard]] bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted);

    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    void updateSelectedBackground();

    QWidget* m_contentView = nullptr;
    QPointer<QWidget> m_backgroundView;
    QPointer<QWidget> m_selectedBackgroundView;
    bool m_selected = false;
    bool m_highlighted = false;
};

} // namespace sv
