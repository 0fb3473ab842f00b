#include <MenuAndAccount/TARNAuthFormView.h>

#include <QEvent>

#include <MenuAndAccount/TARNAuthManager.h>

#include <Platform/UI/AlertController.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/NavigationController.h>
#include <TARNUI/UIKitExtensions.h>

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kPageMargin = 20;
constexpr int kFieldHeight = 40;
constexpr int kButtonHeight = 44;
} // namespace

TARNAuthFormView::TARNAuthFormView(Callback completion, Callback failure, QObject* parent)
    : TARNBaseViewController(parent)
    , m_completionCallback(std::move(completion))
    , m_failureCallback(std::move(failure))
{
}

TARNAuthFormView::~TARNAuthFormView() = default;

bool TARNAuthFormView::shouldAutorotateToInterfaceOrientation(sv::InterfaceOrientation orientation) const
{
    return orientation == sv::InterfaceOrientation::Portrait;
}

unsigned TARNAuthFormView::supportedInterfaceOrientations() const
{
    return 1u << unsigned(sv::InterfaceOrientation::Portrait);
}

void TARNAuthFormView::loadView()
{
    QWidget* page = makeWhitePage();
    m_layout = new QVBoxLayout(page);
    m_layout->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    m_layout->setSpacing(12);
    m_layout->setAlignment(Qt::AlignTop);
    setView(page);
}

void TARNAuthFormView::viewDidDisappear(bool animated)
{
    TARNBaseViewController::viewDidDisappear(animated);
    forgetTypedPasswords();
    if (m_exitCallback) {
        const Callback exit = std::move(m_exitCallback);
        m_exitCallback = {};
        exit();
    }
}

void TARNAuthFormView::forgetTypedPasswords()
{
    // A typed password lives no longer than the screen showing it.
    for (const QPointer<sv::TextField>& field : std::as_const(m_fields)) {
        if (field && field->isSecureTextEntry())
            field->setText({});
    }
}

bool TARNAuthFormView::eventFilter(QObject* watched, QEvent* event)
{
    // Covered by another screen of its stack, or hidden with a sheet whose appearance is not
    // forwarded: either way the page is off screen.
    if (watched == viewIfLoaded() && event->type() == QEvent::Hide)
        forgetTypedPasswords();
    return TARNBaseViewController::eventFilter(watched, event);
}

void TARNAuthFormView::closeFlow()
{
    m_exitCallback = m_failureCallback ? m_failureCallback : Callback([] {});
    close();
}

QList<sv::TextField*> TARNAuthFormView::textFields() const
{
    QList<sv::TextField*> fields;
    for (const QPointer<sv::TextField>& field : m_fields) {
        if (field)
            fields.append(field);
    }
    return fields;
}

void TARNAuthFormView::buildForm(const FormTexts& texts, bool withPassword)
{
    setTitle(texts.title);
    m_headingLabel = makeHeading(texts.heading);
    m_descriptionLabel = makeDescription(texts.description);
    m_emailTextField = makeEmailField();
    if (withPassword)
        m_passwordTextField = makePasswordField();
    m_submitButton = makeButton(texts.button, true, [this] { submit(); });
}

QLabel* TARNAuthFormView::makeHeading(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPointSizeF(22);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setWordWrap(true);
    m_layout->addWidget(label);
    return label;
}

QLabel* TARNAuthFormView::makeDescription(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(90, 90, 90));
    label->setPalette(palette);
    m_layout->addWidget(label);
    return label;
}

sv::TextField* TARNAuthFormView::makeEmailField()
{
    auto* field = new sv::TextField;
    field->setObjectName(QStringLiteral("emailTextField"));
    field->setPlaceholder(sv::localizedString("Email address"));
    field->setKeyboardType(sv::TextField::KeyboardType::EmailAddress);
    field->setAutocapitalizationType(sv::TextField::Autocapitalization::None);
    field->setBorderStyle(sv::TextField::BorderStyle::RoundedRect);
    field->setClearButtonMode(sv::TextField::ViewMode::WhileEditing);
    field->setFixedHeight(kFieldHeight);
    field->setDelegate(this);
    m_layout->addWidget(field);
    m_fields.append(field);
    return field;
}

sv::TextField* TARNAuthFormView::makePasswordField()
{
    auto* field = new sv::TextField;
    field->setObjectName(QStringLiteral("passwordTextField"));
    field->setPlaceholder(sv::localizedString("Password"));
    field->setSecureTextEntry(true);
    field->setAutocapitalizationType(sv::TextField::Autocapitalization::None);
    field->setBorderStyle(sv::TextField::BorderStyle::RoundedRect);
    field->setFixedHeight(kFieldHeight);
    field->setDelegate(this);
    m_layout->addWidget(field);
    m_fields.append(field);
    return field;
}

sv::Button* TARNAuthFormView::makeButton(
    const QString& title, bool primary, std::function<void()> action, QBoxLayout* layout)
{
    auto* button = new sv::Button(primary ? sv::Button::Type::Custom : sv::Button::Type::System);
    button->setTitleForState(title);
    button->setFixedHeight(kButtonHeight);
    if (primary) {
        button->setBackgroundColor(QColor(89, 119, 230));
        button->setTitleColorForState(Qt::white);
        button->setCornerRadius(6);
    }
    button->addTarget(this, sv::ControlEvent::TouchUpInside, [action = std::move(action)](sv::Control*) { action(); });
    (layout ? layout : m_layout)->addWidget(button);
    return button;
}

bool TARNAuthFormView::textFieldShouldReturn(sv::TextField& field)
{
    const QList<sv::TextField*> fields = textFields();
    const int index = int(fields.indexOf(&field));
    if (index >= 0 && index + 1 < fields.size()) {
        fields.at(index + 1)->becomeFirstResponder();
        return false;
    }
    field.resignFirstResponder();
    submit();
    return false;
}

void TARNAuthFormView::sendRequest(QVariantMap fields, bool handOverTemporaryAccount, std::function<void()> success,
    std::function<void(const QByteArray& reply)> failure)
{
    TARNAuthManager& accounts = TARNAuthManager::sharedInstance();
    if (handOverTemporaryAccount) {
        if (const std::optional<QVariantMap> temporary = accounts.temporaryAccountFields())
            fields.insert(*temporary);
    }
    showLoadingSpinner(view(), true);
    QPointer<TARNAuthFormView> weakSelf(this);
    accounts.performRequest(
        fields,
        [weakSelf, success = std::move(success)](const QByteArray&) {
            if (!weakSelf)
                return;
            hideLoadingSpinner(weakSelf->view(), true);
            success();
        },
        [weakSelf, failure = std::move(failure)](const QByteArray& reply, const sv::Error&) {
            if (!weakSelf)
                return;
            hideLoadingSpinner(weakSelf->view(), true);
            failure(reply);
        });
}

void TARNAuthFormView::sendForm(const QString& action, bool handOverTemporaryAccount,
    std::function<void(const QVariantMap& fields)> success, const char* failureFallback, const QString& failureButton)
{
    QVariantMap fields { { QStringLiteral("action"), action }, { QStringLiteral("email"), m_emailTextField->text() } };
    if (m_passwordTextField)
        fields.insert(QStringLiteral("password"), m_passwordTextField->text());
    sendRequest(
        fields, handOverTemporaryAccount, [fields, success = std::move(success)] { success(fields); },
        [this, failureFallback, failureButton](const QByteArray& reply) {
            showMessage(sv::localizedString("Error"), failureMessage(reply, failureFallback), failureButton);
        });
}

bool TARNAuthFormView::keepAccount(const QVariantMap& fields, const QString& refusal, const QString& button)
{
    if (!TARNAuthManager::sharedInstance().storeUserCredentials(fields)) {
        showMessage(sv::localizedString("Error"), refusal, button);
        return false;
    }
    m_passwordTextField->setText({});
    return true;
}

void TARNAuthFormView::showMessage(const QString& title, const QString& message, const QString& button)
{
    showMessage(this, title, message, button);
}

void TARNAuthFormView::showMessage(
    sv::ViewController* presenter, const QString& title, const QString& message, const QString& button)
{
    auto* alert = new sv::AlertController(title, message, sv::AlertController::Style::Alert);
    alert->setObjectName(QStringLiteral("accountMessage"));
    alert->addAction({ button, sv::AlertController::ActionStyle::Cancel, {} });
    presenter->presentViewController(alert, true);
}

QString TARNAuthFormView::failureMessage(const QByteArray& reply, const char* fallback)
{
    const QString response = TARNAuthManager::responseMessage(reply);
    if (!response.isEmpty())
        return response;
    return sv::localizedString(fallback) + QLatin1Char(' ') + TARNAuthManager::supportAddress();
}
