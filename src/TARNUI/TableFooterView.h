#pragma once

#include <Platform/UI/TableViewHeaderFooterView.h>

#include <QLabel>
#include <QPointer>

// A section footer holding one label that wraps its text inside margins of 16 points at the
// sides and 8 above; the label is exactly as tall as its wrapped text. The filter search
// registers it as "FooterCell" and sets the label's text, font, lines and colour for each use.
// It is only ever made by a table (or in code) from a reuse identifier: there is no other
// way to make one.
class TableFooterView : public sv::TableViewHeaderFooterView {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 16;
    static constexpr int kTopMargin = 8;

    explicit TableFooterView(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    TableFooterView(const TableFooterView&) = delete;
    TableFooterView& operator=(const TableFooterView&) = delete;

    [[nodiscard]] QLabel* label() const { return m_label; }
    // Replaces the stored label only; the new one is not put into the content view, and stays
    // owned by whoever made it.
    void setLabel(QLabel* label) { m_label = label; }

    void layoutSubviews() override;
    [[nodiscard]] QSizeF sizeThatFits(QSizeF size) override;

private:
    [[nodiscard]] int wrappedHeight(int width) const;

    QPointer<QLabel> m_label;
};
