#pragma once

#include <ViewControllers/SearchView/SearchResult.h>

#include <Platform/UI/AttributedString.h>
#include <Platform/UI/TableViewCell.h>
#include <Platform/UI/TableViewHeaderFooterView.h>

#include <QPointer>

class CircularCodeView;
class QLabel;

namespace sv {
class ImageView;
}

// The transparent base row of the search screens.
class SearchCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit SearchCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
};

// One result: a picture on the left (an airline's logo), the title and description with the
// matched parts highlighted, a code circle (airports and places) and, for past aircraft and
// flights, a template image on the right.
class SearchResultCell : public SearchCell {
    Q_OBJECT
public:
    explicit SearchResultCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] sv::ImageView* leftImageView() const { return m_leftImageView; }
    [[nodiscard]] sv::ImageView* rightImageView() const { return m_rightImageView; }
    [[nodiscard]] sv::AttributedLabel* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] sv::AttributedLabel* subtitleLabel() const { return m_subtitleLabel; }
    [[nodiscard]] CircularCodeView* circularCodeView() const { return m_circularCodeView; }
    // The trailing space of the title and the subtitle (20 while the right image shows).
    [[nodiscard]] int titleTrailingLayoutConstraint() const { return m_titleTrailing; }
    void setTrailingLayoutConstraints(int constant);

    void prepareForReuse() override;
    void layoutSubviews() override;
    [[nodiscard]] QSizeF sizeThatFits(QSizeF size) override;

private:
    sv::ImageView* m_leftImageView = nullptr;
    sv::ImageView* m_rightImageView = nullptr;
    sv::AttributedLabel* m_titleLabel = nullptr;
    sv::AttributedLabel* m_subtitleLabel = nullptr;
    CircularCodeView* m_circularCodeView = nullptr;
    int m_titleTrailing = 0;
};

// The start page's row when there are no recent searches: what the search finds.
class SearchTooltipCell : public sv::TableViewCell {
    Q_OBJECT
public:
    explicit SearchTooltipCell(
        CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {}, QWidget* parent = nullptr);
    [[nodiscard]] QLabel* explanatoryLabel() const { return m_explanatoryLabel; }
    [[nodiscard]] QSizeF sizeThatFits(QSizeF size) override;
    void layoutSubviews() override;

private:
    QLabel* m_explanatoryLabel = nullptr;
};

// A section header of the search screens with an optional accessory at its right edge, on the
// title's line and with the title's margin.
class SearchTableHeaderFooterView : public sv::TableViewHeaderFooterView {
    Q_OBJECT
public:
    explicit SearchTableHeaderFooterView(const QString& reuseIdentifier = {}, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget* view);
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    QPointer<QWidget> m_accessoryView;
};

// A row's text with its highlights and lighter bracket, as the labels draw it.
[[nodiscard]] sv::AttributedString attributedText(
    const QString& text, const SearchTextStyling& styling, const QColor& highlightColor);
