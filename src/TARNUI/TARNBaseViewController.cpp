#include <TARNUI/TARNBaseViewController.h>

#include <Platform/Foundation/DispatchQueue.h>
#include <Platform/UI/BarButtonItem.h>
#include <TARNUI/UIKitExtensions.h>

#include <QWidget>

namespace {
// The platform's keyboard notices. A desktop keyboard is always there, so nothing posts
// them today; screens keep their hooks for an on-screen keyboard.
const QString kKeyboardDidShow = QStringLiteral("UIKeyboardDidShowNotification");
const QString kKeyboardWillShow = QStringLiteral("UIKeyboardWillShowNotification");
const QString kKeyboardWillHide = QStringLiteral("UIKeyboardWillHideNotification");
const QString kKeyboardDidHide = QStringLiteral("UIKeyboardDidHideNotification");
} // namespace

TARNBaseViewController::TARNBaseViewController(QObject* parent)
    : sv::ViewController(parent)
{
    setPreferredContentSize(QSize(0, kPreferredContentHeight));
}

TARNBaseViewController::~TARNBaseViewController() = default;

void TARNBaseViewController::viewWillAppear(bool animated)
{
    sv::ViewController::viewWillAppear(animated);
    observeWhileVisible(kKeyboardDidShow, [this](const sv::Notification& n) { keyboardWasShown(n); });
    observeWhileVisible(kKeyboardWillShow, [this](const sv::Notification& n) { keyboardWillBeShown(n); });
    observeWhileVisible(kKeyboardWillHide, [this](const sv::Notification& n) { keyboardWillBeHidden(n); });
    observeWhileVisible(kKeyboardDidHide, [this](const sv::Notification& n) { keyboardWasHidden(n); });
    m_visible = true;
}

void TARNBaseViewController::viewDidDisappear(bool animated)
{
    sv::ViewController::viewDidDisappear(animated);
    m_observers.clear();
    m_visible = false;
}

void TARNBaseViewController::observeWhileVisible(
    const QString& name, std::function<void(const sv::Notification&)> handler)
{
    m_observers.push_back(sv::NotificationCenter::defaultCenter().addObserverForName(
        name, nullptr, &sv::DispatchQueue::main(), std::move(handler)));
}

void TARNBaseViewController::close()
{
    dismissViewController(true);
}

void TARNBaseViewController::closePress(QObject* sender)
{
    Q_UNUSED(sender);
    close();
}

void TARNBaseCustomViewController::loadView()
{
    setView(makeWhitePage());
}
