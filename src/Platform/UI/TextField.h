#pragma once

#include <Platform/UI/Control.h>

#include <QPointer>

class QLineEdit;
class QToolButton;

namespace sv {

class TextField;

// Asked and told about the steps of editing a text field. A change is described as the
// platform does: the range of the old text it replaces (start and length) and the new text.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field)
    {
        Q_UNUSED(field);
        return true;
    }
    virtual void textFieldDidBeginEditing(TextField& field) { Q_UNUSED(field); }
    virtual void textFieldDidEndEditing(TextField& field) { Q_UNUSED(field); }
    virtual bool textFieldShouldChangeCharactersInRangeReplacementString(
        TextField& field, int start, int length, const QString& replacement)
    {
        Q_UNUSED(field);
        Q_UNUSED(start);
        Q_UNUSED(length);
        Q_UNUSED(replacement);
        return true;
    }
    virtual bool textFieldShouldClear(TextField& field)
    {
        Q_UNUSED(field);
        return true;
    }
    // Return pressed. The field sends EditingDidEndOnExit and PrimaryActionTriggered when true.
    virtual bool textFieldShouldReturn(TextField& field)
    {
        Q_UNUSED(field);
        return true;
    }
};

// A one-line text field with a placeholder, a clear button, views beside the text and secure
// entry. Secure text is drawn as dots, cannot be copied, cut, dragged or undone, and is kept
// away from input methods' dictionaries. Editing sends EditingDidBegin, EditingChanged and
// EditingDidEnd; Return asks the delegate, then sends EditingDidEndOnExit.
class TextField : public Control {
    Q_OBJECT
public:
    enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };
    enum class KeyboardType { Default, NumbersAndPunctuation, URL, NumberPad, PhonePad, EmailAddress, DecimalPad };
    enum class Autocapitalization { None, Words, Sentences, AllCharacters };
    enum class BorderStyle { None, Line, RoundedRect };

    // Posted through the default notification centre with the field as object.
    static const QString TextDidBeginEditingNotification;
    static const QString TextDidChangeNotification;
    static const QString TextDidEndEditingNotification;

    explicit TextField(QWidget* parent = nullptr);
    ~TextField() override;

    [[nodiscard]] QString text() const;
    // Tells the delegate nothing, as on the phone.
    void setText(const QString& text);
    [[nodiscard]] QString placeholder() const;
    void setPlaceholder(const QString& placeholder);
    [[nodiscard]] ViewMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(ViewMode mode);
    [[nodiscard]] bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    [[nodiscard]] KeyboardType keyboardType() const { return m_keyboard; }
    void setKeyboardType(KeyboardType type);
    [[nodiscard]] Autocapitalization autocapitalizationType() const { return m_capitalization; }
    void setAutocapitalizationType(Autocapitalization type);
    void setBorderStyle(BorderStyle style);
    void setTextAlignment(Qt::Alignment alignment);
    void setTextColor(const QColor& colour);

    // Borrowed views beside the text, shown by their modes.
    [[nodiscard]] QWidget* leftView() const { return m_leftView; }
    void setLeftView(QWidget* view);
    void setLeftViewMode(ViewMode mode);
    [[nodiscard]] QWidget* rightView() const { return m_rightView; }
    void setRightView(QWidget* view);
    void setRightViewMode(ViewMode mode);

    [[nodiscard]] TextFieldDelegate* delegate() const { return m_delegate; }
    void setDelegate(TextFieldDelegate* delegate) { m_delegate = delegate; }

    [[nodiscard]] bool isEditing() const;
    bool becomeFirstResponder();
    bool resignFirstResponder();
    // As a click on the clear button.
    void clear();

    // The editor inside, for layouts and tests.
    [[nodiscard]] QLineEdit* lineEdit() const { return m_edit; }
    [[nodiscard]] QToolButton* clearButton() const { return m_clearButton; }
    [[nodiscard]] QSize sizeHint() const override;
    // The width that shows `text` (a text or a placeholder) whole, beside the views shown now.
    [[nodiscard]] int widthToShow(const QString& text) const;

signals:
    void textChanged(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class TextFieldGate;
    void layoutContents();
    [[nodiscard]] static QSize accessorySize(const QWidget* view);
    void updateAccessories();
    void updateInputHints();
    [[nodiscard]] bool shows(ViewMode mode) const;
    bool allowChange(const QString& before, const QString& after);
    void returnPressed();

    QLineEdit* m_edit = nullptr;
    QToolButton* m_clearButton = nullptr;
    QPointer<QWidget> m_leftView;
    QPointer<QWidget> m_rightView;
    ViewMode m_leftMode = ViewMode::Never;
    ViewMode m_rightMode = ViewMode::Never;
    ViewMode m_clearMode = ViewMode::Never;
    bool m_secure = false;
    KeyboardType m_keyboard = KeyboardType::Default;
    Autocapitalization m_capitalization = Autocapitalization::Sentences;
    BorderStyle m_border = BorderStyle::None;
    TextFieldDelegate* m_delegate = nullptr;
    QString m_lastText;
    bool m_settingText = false;
    // While the delegate decides on an edit, text() is still the text before it.
    bool m_deciding = false;
    bool m_editing = false;
};

} // namespace sv
