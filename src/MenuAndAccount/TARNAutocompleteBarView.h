#pragma once

#include <Platform/UI/ScrollView.h>

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class TARNAutocompleteBarView;
class TARNTokenButton;

class TARNAutocompleteDelegate {
public:
    virtual ~TARNAutocompleteDelegate() = default;
    virtual void autocompleteBarDidSelectSuggestion(TARNAutocompleteBarView& bar, TARNTokenButton& suggestion) = 0;
};

// The row of suggestions under the value field: a drag that starts on a token scrolls the row.
class TARNAutocompleteScrollView : public sv::ScrollView {
    Q_OBJECT
public:
    using sv::ScrollView::ScrollView;

protected:
    bool touchShouldBeginScrolling(QPointF point) const override;
};

// The bar of suggestions that goes with the value field: "Type for suggestions" until there are
// some, then one scrolling row of tokens; a pressed token goes to the delegate.
class TARNAutocompleteBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 42;
    static constexpr int kLabelInset = 10;
    static constexpr int kFirstTokenX = 4;
    static constexpr int kTokenGap = 5;

    explicit TARNAutocompleteBarView(QWidget* parent = nullptr);

    [[nodiscard]] TARNAutocompleteScrollView* scrollView() const { return m_scrollView; }
    [[nodiscard]] QLabel* placeholderLabel() const { return m_placeholderLabel; }
    [[nodiscard]] TARNAutocompleteDelegate* delegate() const { return m_delegate; }
    void setDelegate(TARNAutocompleteDelegate* delegate) { m_delegate = delegate; }

    // Replaces the row; the bar takes the tokens. None (or an empty list) shows the placeholder.
    void showSuggestions(const QList<TARNTokenButton*>& suggestions);
    [[nodiscard]] QList<TARNTokenButton*> suggestions() const;
    void didPressSuggestion(TARNTokenButton* suggestion);

    [[nodiscard]] QSize sizeHint() const override { return { 320, kHeight }; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TARNAutocompleteScrollView* m_scrollView = nullptr;
    QLabel* m_placeholderLabel = nullptr;
    QList<QPointer<TARNTokenButton>> m_tokens;
    TARNAutocompleteDelegate* m_delegate = nullptr;
};
