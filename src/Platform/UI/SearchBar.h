#pragma once

#include <Platform/UI/TextField.h>

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace sv {

class ActivityIndicatorView;
class Button;
class ImageView;
class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& bar)
    {
        Q_UNUSED(bar);
        return true;
    }
    virtual void searchBarTextDidBeginEditing(SearchBar& bar) { Q_UNUSED(bar); }
    virtual void searchBarTextDidEndEditing(SearchBar& bar) { Q_UNUSED(bar); }
    virtual void searchBarTextDidChange(SearchBar& bar, const QString& text)
    {
        Q_UNUSED(bar);
        Q_UNUSED(text);
    }
    virtual bool searchBarShouldChangeTextInRangeReplacementText(
        SearchBar& bar, int start, int length, const QString& replacement)
    {
        Q_UNUSED(bar);
        Q_UNUSED(start);
        Q_UNUSED(length);
        Q_UNUSED(replacement);
        return true;
    }
    virtual void searchBarSearchButtonClicked(SearchBar& bar) { Q_UNUSED(bar); }
    virtual void searchBarCancelButtonClicked(SearchBar& bar) { Q_UNUSED(bar); }
};

// A search field: a rounded text field with a magnifying glass on its left and a clear button
// while there is text, and a Cancel button beside it when asked for. Return is the search
// button. While the bar's owner says it is loading, a small spinning indicator stands in the
// place of the magnifying glass.
class SearchBar : public QWidget, private TextFieldDelegate {
    Q_OBJECT
public:
    enum class Style { Default, Prominent, Minimal };
    enum class Icon { Search, Clear, Bookmark, ResultsList };

    explicit SearchBar(QWidget* parent = nullptr);
    ~SearchBar() override;

    [[nodiscard]] QString text() const;
    // Tells the delegate of the change, as on the phone.
    void setText(const QString& text);
    [[nodiscard]] QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    [[nodiscard]] bool showsCancelButton() const { return m_showsCancel; }
    void setShowsCancelButton(bool shows, bool animated = false);
    [[nodiscard]] Style searchBarStyle() const { return m_style; }
    void setSearchBarStyle(Style style);
    void setBackgroundImage(const QImage& image);
    // The magnifying glass (Search) may be replaced; the other icons are kept for the bar's owner.
    void setImageForSearchBarIcon(const QImage& image, Icon icon);
    [[nodiscard]] QImage imageForSearchBarIcon(Icon icon) const;

    [[nodiscard]] bool loading() const { return m_loading; }
    // Setting the value it already has does nothing.
    void setLoading(bool loading);
    [[nodiscard]] ActivityIndicatorView* activityIndicator() const { return m_activityIndicator; }

    [[nodiscard]] SearchBarDelegate* delegate() const { return m_delegate; }
    void setDelegate(SearchBarDelegate* delegate) { m_delegate = delegate; }

    [[nodiscard]] TextField* searchTextField() const { return m_field; }
    [[nodiscard]] Button* cancelButton() const { return m_cancel; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    [[nodiscard]] bool isFirstResponder() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool textFieldShouldBeginEditing(TextField& field) override;
    void textFieldDidBeginEditing(TextField& field) override;
    void textFieldDidEndEditing(TextField& field) override;
    bool textFieldShouldChangeCharactersInRangeReplacementString(
        TextField& field, int start, int length, const QString& replacement) override;
    bool textFieldShouldReturn(TextField& field) override;
    void layoutContents();

    TextField* m_field = nullptr;
    ImageView* m_glass = nullptr;
    ActivityIndicatorView* m_activityIndicator = nullptr;
    // What the field showed on its left before loading began.
    QPointer<QWidget> m_leftViewBeforeLoading;
    bool m_loading = false;
    Button* m_cancel = nullptr;
    bool m_showsCancel = false;
    Style m_style = Style::Default;
    QImage m_background;
    QImage m_icons[4];
    SearchBarDelegate* m_delegate = nullptr;
};

} // namespace sv
