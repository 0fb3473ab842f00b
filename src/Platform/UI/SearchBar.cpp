#include <Platform/UI/SearchBar.h>

#include <Platform/UI/ActivityIndicatorView.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Image.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/Localization.h>

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace sv {

namespace {
constexpr int kFieldHeight = 28;
constexpr int kSearchBarMargin = 8;

QImage magnifyingGlass()
{
    QImage image(QSize(14, 14) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(142, 142, 147), 1.6, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(1.5, 1.5, 8, 8));
    painter.drawLine(QPointF(8.5, 8.5), QPointF(12.5, 12.5));
    return image;
}
} // namespace

SearchBar::SearchBar(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_field = new TextField(this);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setDelegate(this);
    m_field->setClearButtonMode(TextField::ViewMode::WhileEditing);
    m_field->setAutocapitalizationType(TextField::Autocapitalization::None);
    m_field->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, true);
    m_glass = new ImageView(magnifyingGlass());
    m_glass->resize(20, 14);
    m_glass->setContentMode(ContentMode::Center);
    m_field->setLeftView(m_glass);
    m_field->setLeftViewMode(TextField::ViewMode::Always);
    m_field->setPlaceholder(localizedString("Search"));
    m_activityIndicator = new ActivityIndicatorView(ActivityIndicatorView::Style::Gray, this);
    m_activityIndicator->resize(16, 16);
    m_activityIndicator->hide();
    connect(m_field, &TextField::textChanged, this, [this](const QString& text) {
        if (m_delegate)
            m_delegate->searchBarTextDidChange(*this, text);
    });
    m_cancel = new Button(Button::Type::System, this);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setTitleForState(localizedString("Cancel"));
    m_cancel->hide();
    m_cancel->addTarget(this, ControlEvent::TouchUpInside, [this](Control*) {
        if (m_delegate)
            m_delegate->searchBarCancelButtonClicked(*this);
    });
    setFocusProxy(m_field);
    layoutContents();
}

SearchBar::~SearchBar()
{
    m_field->setDelegate(nullptr);
}

QString SearchBar::text() const
{
    return m_field->text();
}

void SearchBar::setText(const QString& text)
{
    if (text == m_field->text())
        return;
    m_field->setText(text);
    if (m_delegate)
        m_delegate->searchBarTextDidChange(*this, text);
}

QString SearchBar::placeholder() const
{
    return m_field->placeholder();
}

void SearchBar::setPlaceholder(const QString& placeholder)
{
    m_field->setPlaceholder(placeholder);
}

void SearchBar::setShowsCancelButton(bool shows, bool animated)
{
    Q_UNUSED(animated);
    m_showsCancel = shows;
    m_cancel->setVisible(shows);
    layoutContents();
}

void SearchBar::setSearchBarStyle(Style style)
{
    m_style = style;
    update();
}

void SearchBar::setBackgroundImage(const QImage& image)
{
    m_background = image;
    update();
}

void SearchBar::setImageForSearchBarIcon(const QImage& image, Icon icon)
{
    m_icons[int(icon)] = image;
    if (icon == Icon::Search)
        m_glass->setImage(image.isNull() ? magnifyingGlass() : image);
}

void SearchBar::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (loading) {
        m_leftViewBeforeLoading = m_field->leftView();
        m_field->setLeftView(m_activityIndicator);
        m_activityIndicator->startAnimating();
    } else {
        m_activityIndicator->stopAnimating();
        m_field->setLeftView(m_leftViewBeforeLoading);
        m_leftViewBeforeLoading = nullptr;
    }
}

QImage SearchBar::imageForSearchBarIcon(Icon icon) const
{
    return m_icons[int(icon)];
}

bool SearchBar::becomeFirstResponder()
{
    return m_field->becomeFirstResponder();
}

bool SearchBar::resignFirstResponder()
{
    return m_field->resignFirstResponder();
}

bool SearchBar::isFirstResponder() const
{
    return m_field->isEditing();
}

QSize SearchBar::sizeHint() const
{
    return QSize(320, 44);
}

void SearchBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutContents();
}

void SearchBar::layoutContents()
{
    int right = width() - kSearchBarMargin;
    if (m_showsCancel) {
        const QSize size = m_cancel->sizeHint();
        m_cancel->setGeometry(right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
        right -= size.width() + kSearchBarMargin;
    }
    m_field->setGeometry(
        kSearchBarMargin, (height() - kFieldHeight) / 2, std::max(0, right - kSearchBarMargin), kFieldHeight);
}

void SearchBar::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_background.isNull())
        painter.drawImage(QRectF(rect()), m_background);
    else if (m_style == Style::Default)
        painter.fillRect(rect(), QColor(201, 201, 206));
    // The field's rounded grey well.
    QPainterPath well;
    well.addRoundedRect(QRectF(m_field->geometry()), 8, 8);
    painter.fillPath(well, m_style == Style::Minimal ? QColor(142, 142, 147, 40) : QColor(Qt::white));
}

bool SearchBar::textFieldShouldBeginEditing(TextField& field)
{
    Q_UNUSED(field);
    return !m_delegate || m_delegate->searchBarShouldBeginEditing(*this);
}

void SearchBar::textFieldDidBeginEditing(TextField& field)
{
    Q_UNUSED(field);
    if (m_delegate)
        m_delegate->searchBarTextDidBeginEditing(*this);
}

void SearchBar::textFieldDidEndEditing(TextField& field)
{
    Q_UNUSED(field);
    if (m_delegate)
        m_delegate->searchBarTextDidEndEditing(*this);
}

bool SearchBar::textFieldShouldChangeCharactersInRangeReplacementString(
    TextField& field, int start, int length, const QString& replacement)
{
    Q_UNUSED(field);
    return !m_delegate
        || m_delegate->searchBarShouldChangeTextInRangeReplacementText(*this, start, length, replacement);
}

bool SearchBar::textFieldShouldReturn(TextField& field)
{
    Q_UNUSED(field);
    if (m_delegate)
        m_delegate->searchBarSearchButtonClicked(*this);
    return true;
}

} // namespace sv
