#include <Platform/UI/TextField.h>

#include <Platform/Foundation/NotificationCenter.h>

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QValidator>

#include <algorithm>

namespace sv {

const QString TextField::TextDidBeginEditingNotification = QStringLiteral("UITextFieldTextDidBeginEditingNotification");
const QString TextField::TextDidChangeNotification = QStringLiteral("UITextFieldTextDidChangeNotification");
const QString TextField::TextDidEndEditingNotification = QStringLiteral("UITextFieldTextDidEndEditingNotification");

// Puts every edit the user makes before the delegate, as the range it replaces and the new text,
// and refuses the edits the delegate refuses.
class TextFieldGate : public QValidator {
public:
    explicit TextFieldGate(TextField* field)
        : QValidator(field)
        , m_field(field)
    {
    }
    State validate(QString& input, int& position) const override
    {
        Q_UNUSED(position);
        return m_field->allowChange(m_field->m_lastText, input) ? Acceptable : Invalid;
    }

private:
    TextField* m_field;
};

namespace {
constexpr int kAccessorySize = 22;
constexpr int kInset = 7;
// The air a line edit keeps at both ends of its text, whatever its style.
constexpr int kLineEditTextMargin = 2;
// Between the text and the views beside it.
constexpr int kLeftViewGap = 4;
constexpr int kRightViewGap = 2;

QImage clearGlyph()
{
    QImage image(QSize(16, 16) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(142, 142, 147));
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    return image;
}
} // namespace

TextField::TextField(QWidget* parent)
    : Control(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    m_edit->setValidator(new TextFieldGate(this));
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);

    m_clearButton = new QToolButton(this);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    m_clearButton->setAutoRaise(true);
    m_clearButton->setFocusPolicy(Qt::NoFocus);
    m_clearButton->setCursor(Qt::ArrowCursor);
    m_clearButton->setIcon(QIcon(QPixmap::fromImage(clearGlyph())));
    m_clearButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    m_clearButton->hide();
    connect(m_clearButton, &QToolButton::clicked, this, &TextField::clear);

    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_lastText = text;
        updateAccessories();
        sendActionsForControlEvents(ControlEvent::EditingChanged);
        emit textChanged(text);
        NotificationCenter::defaultCenter().postNotificationName(TextDidChangeNotification, this);
    });
    connect(m_edit, &QLineEdit::returnPressed, this, &TextField::returnPressed);
    updateInputHints();
    layoutContents();
}

TextField::~TextField() = default;

QString TextField::text() const
{
    // The line edit holds the proposed text while its validator asks the delegate.
    return m_deciding ? m_lastText : m_edit->text();
}

void TextField::setText(const QString& text)
{
    m_settingText = true;
    m_edit->setText(text);
    m_settingText = false;
    m_lastText = m_edit->text();
    updateAccessories();
}

QString TextField::placeholder() const
{
    return m_edit->placeholderText();
}

void TextField::setPlaceholder(const QString& placeholder)
{
    m_edit->setPlaceholderText(placeholder);
}

void TextField::setClearButtonMode(ViewMode mode)
{
    m_clearMode = mode;
    updateAccessories();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secure = secure;
    m_edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
    // Nothing of a secret may leave the field: no copying, no dragging, no context menu, and
    // no undo history holding what was typed.
    m_edit->setContextMenuPolicy(secure ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    m_edit->setDragEnabled(false);
    setText(text());
    updateInputHints();
}

void TextField::setKeyboardType(KeyboardType type)
{
    m_keyboard = type;
    updateInputHints();
}

void TextField::setAutocapitalizationType(Autocapitalization type)
{
    m_capitalization = type;
    updateInputHints();
}

void TextField::updateInputHints()
{
    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (m_keyboard) {
    case KeyboardType::NumberPad:
        hints |= Qt::ImhDigitsOnly;
        break;
    case KeyboardType::DecimalPad:
        hints |= Qt::ImhFormattedNumbersOnly;
        break;
    case KeyboardType::PhonePad:
        hints |= Qt::ImhDialableCharactersOnly;
        break;
    case KeyboardType::EmailAddress:
        hints |= Qt::ImhEmailCharactersOnly;
        break;
    case KeyboardType::URL:
        hints |= Qt::ImhUrlCharactersOnly;
        break;
    default:
        break;
    }
    if (m_capitalization == Autocapitalization::None)
        hints |= Qt::ImhNoAutoUppercase;
    if (m_capitalization == Autocapitalization::AllCharacters)
        hints |= Qt::ImhPreferUppercase;
    if (m_secure)
        hints |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    m_edit->setInputMethodHints(hints);
}

void TextField::setBorderStyle(BorderStyle style)
{
    m_border = style;
    layoutContents();
    update();
}

void TextField::setTextAlignment(Qt::Alignment alignment)
{
    m_edit->setAlignment(alignment);
}

void TextField::setTextColor(const QColor& colour)
{
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, colour);
    m_edit->setPalette(palette);
}

void TextField::setLeftView(QWidget* view)
{
    if (m_leftView && m_leftView->parentWidget() == this)
        m_leftView->hide();
    m_leftView = view;
    if (view)
        view->setParent(this);
    updateAccessories();
}

void TextField::setLeftViewMode(ViewMode mode)
{
    m_leftMode = mode;
    updateAccessories();
}

void TextField::setRightView(QWidget* view)
{
    if (m_rightView && m_rightView->parentWidget() == this)
        m_rightView->hide();
    m_rightView = view;
    if (view)
        view->setParent(this);
    updateAccessories();
}

void TextField::setRightViewMode(ViewMode mode)
{
    m_rightMode = mode;
    updateAccessories();
}

bool TextField::isEditing() const
{
    return m_editing;
}

bool TextField::becomeFirstResponder()
{
    m_edit->setFocus(Qt::OtherFocusReason);
    return m_edit->hasFocus() || m_editing;
}

bool TextField::resignFirstResponder()
{
    // Also while the window is in the background: the field would otherwise stay the window's
    // focus and take the keyboard back (and begin editing again) when the window comes forward.
    m_edit->clearFocus();
    return true;
}

void TextField::clear()
{
    if (m_delegate && !m_delegate->textFieldShouldClear(*this))
        return;
    if (text().isEmpty())
        return;
    setText(QString());
    sendActionsForControlEvents(ControlEvent::EditingChanged);
    emit textChanged(QString());
    NotificationCenter::defaultCenter().postNotificationName(TextDidChangeNotification, this);
}

bool TextField::allowChange(const QString& before, const QString& after)
{
    if (m_settingText || before == after || !m_delegate)
        return true;
    // The change as one replaced range: what lies between the common start and the common end.
    int prefix = 0;
    const int shorter = int(std::min(before.size(), after.size()));
    while (prefix < shorter && before[prefix] == after[prefix])
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const int length = int(before.size()) - prefix - suffix;
    const QString replacement = after.mid(prefix, after.size() - prefix - suffix);
    m_deciding = true;
    const bool allowed
        = m_delegate->textFieldShouldChangeCharactersInRangeReplacementString(*this, prefix, length, replacement);
    m_deciding = false;
    return allowed;
}

void TextField::returnPressed()
{
    if (m_delegate && !m_delegate->textFieldShouldReturn(*this))
        return;
    sendActionsForControlEvents(
        ControlEvents(ControlEvent::EditingDidEndOnExit) | ControlEvent::PrimaryActionTriggered);
}

bool TextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit)
        return Control::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        if (m_delegate && !m_delegate->textFieldShouldBeginEditing(*this)) {
            QMetaObject::invokeMethod(
                m_edit,
                [edit = QPointer<QLineEdit>(m_edit)] {
                    if (edit)
                        edit->clearFocus();
                },
                Qt::QueuedConnection);
            return false;
        }
        if (!m_editing) {
            m_editing = true;
            updateAccessories();
            if (m_delegate)
                m_delegate->textFieldDidBeginEditing(*this);
            sendActionsForControlEvents(ControlEvent::EditingDidBegin);
            NotificationCenter::defaultCenter().postNotificationName(TextDidBeginEditingNotification, this);
        }
        break;
    case QEvent::FocusOut:
        if (m_editing) {
            m_editing = false;
            updateAccessories();
            if (m_delegate)
                m_delegate->textFieldDidEndEditing(*this);
            sendActionsForControlEvents(ControlEvent::EditingDidEnd);
            NotificationCenter::defaultCenter().postNotificationName(TextDidEndEditingNotification, this);
        }
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        if (!m_secure)
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Undo)
            || key->matches(QKeySequence::Redo)) {
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return Control::eventFilter(watched, event);
}

bool TextField::shows(ViewMode mode) const
{
    switch (mode) {
    case ViewMode::Never:
        return false;
    case ViewMode::WhileEditing:
        return m_editing;
    case ViewMode::UnlessEditing:
        return !m_editing;
    case ViewMode::Always:
        return true;
    }
    return false;
}

void TextField::updateAccessories()
{
    if (m_leftView)
        m_leftView->setVisible(shows(m_leftMode));
    const bool clearShown = shows(m_clearMode) && !text().isEmpty();
    m_clearButton->setVisible(clearShown);
    if (m_rightView)
        m_rightView->setVisible(!clearShown && shows(m_rightMode));
    layoutContents();
}

void TextField::layoutContents()
{
    const int inset = m_border == BorderStyle::None ? 0 : kInset;
    int left = inset;
    int right = width() - inset;
    if (m_leftView && !m_leftView->isHidden()) {
        const QSize size = accessorySize(m_leftView);
        m_leftView->setGeometry(left, (height() - size.height()) / 2, size.width(), size.height());
        left += size.width() + kLeftViewGap;
    }
    if (!m_clearButton->isHidden()) {
        m_clearButton->setGeometry(
            right - kAccessorySize, (height() - kAccessorySize) / 2, kAccessorySize, kAccessorySize);
        right -= kAccessorySize + kRightViewGap;
    } else if (m_rightView && !m_rightView->isHidden()) {
        const QSize size = accessorySize(m_rightView);
        m_rightView->setGeometry(right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
        right -= size.width() + kRightViewGap;
    }
    m_edit->setGeometry(left, 0, std::max(0, right - left), height());
}

QSize TextField::accessorySize(const QWidget* view)
{
    return view->size().isEmpty() ? view->sizeHint() : view->size();
}

int TextField::widthToShow(const QString& text) const
{
    int width = 2 * (m_border == BorderStyle::None ? 0 : kInset);
    if (m_leftView && !m_leftView->isHidden())
        width += accessorySize(m_leftView).width() + kLeftViewGap;
    if (!m_clearButton->isHidden())
        width += kAccessorySize + kRightViewGap;
    else if (m_rightView && !m_rightView->isHidden())
        width += accessorySize(m_rightView).width() + kRightViewGap;
    const QMargins margins = m_edit->textMargins();
    return width + margins.left() + margins.right() + 2 * kLineEditTextMargin
        + QFontMetrics(m_edit->font()).horizontalAdvance(text);
}

void TextField::resizeEvent(QResizeEvent* event)
{
    Control::resizeEvent(event);
    layoutContents();
}

void TextField::focusInEvent(QFocusEvent* event)
{
    Control::focusInEvent(event);
    m_edit->setFocus(event->reason());
}

void TextField::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    if (m_border == BorderStyle::None)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(QColor(204, 204, 204), 1));
    painter.setBrush(Qt::white);
    const double radius = m_border == BorderStyle::RoundedRect ? 5.0 : 0.0;
    painter.drawRoundedRect(box, radius, radius);
}

QSize TextField::sizeHint() const
{
    return QSize(200, 30);
}

} // namespace sv
