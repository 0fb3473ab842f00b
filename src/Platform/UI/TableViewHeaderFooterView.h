#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;

namespace sv {

// The view above or below a section: a text label (and a detail text label) in a content
// view, or whatever a screen puts there. Reused like cells.
class TableViewHeaderFooterView : public QWidget {
    Q_OBJECT
public:
    explicit TableViewHeaderFooterView(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    ~TableViewHeaderFooterView() override;

    [[nodiscard]] QString reuseIdentifier() const { return m_reuseIdentifier; }
    [[nodiscard]] QWidget* contentView() const { return m_contentView; }
    [[nodiscard]] QLabel* textLabel();
    [[nodiscard]] QLabel* detailTextLabel();
    // Takes ownership; a view replaced by another is deleted.
    [[nodiscard]] QWidget* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(QWidget* view);

    virtual void layoutSubviews();
    void setNeedsLayout();
    [[nodiscard]] virtual QSizeF sizeThatFits(QSizeF size);
    virtual void prepareForReuse();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class TableView;
    // The table's style decides how the standard label looks.
    void setGroupedAppearance(bool grouped, bool footer);

    QString m_reuseIdentifier;
    QWidget* m_contentView = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_detailTextLabel = nullptr;
    QPointer<QWidget> m_backgroundView;
    bool m_grouped = false;
    bool m_footer = false;
    bool m_inLayout = false;
};

} // namespace sv
