#include <Platform/UI/ActivityViewController.h>

#include <Platform/UI/AlertController.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Localization.h>
#include <Platform/UI/ProgressHUD.h>
#include <Platform/UI/Window.h>

#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMimeData>
#include <QStandardPaths>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace sv {

void Activity::activityDidFinish(bool completed)
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished(completed);
}

namespace {

QString& picturesOverride()
{
    static QString directory;
    return directory;
}

QStringList textsOf(const QVariantList& items)
{
    QStringList texts;
    for (const QVariant& item : items) {
        if (item.typeId() == QMetaType::QString && !item.toString().isEmpty())
            texts << item.toString();
        else if (item.typeId() == QMetaType::QUrl && item.toUrl().isValid())
            texts << item.toUrl().toString();
    }
    return texts;
}

QList<QUrl> urlsOf(const QVariantList& items)
{
    QList<QUrl> urls;
    for (const QVariant& item : items)
        if (item.typeId() == QMetaType::QUrl && item.toUrl().isValid())
            urls << item.toUrl();
    return urls;
}

QList<QImage> imagesOf(const QVariantList& items)
{
    QList<QImage> images;
    for (const QVariant& item : items)
        if (item.typeId() == QMetaType::QImage && !item.value<QImage>().isNull())
            images << item.value<QImage>();
    return images;
}

// Copy: every text and link as text, the links as URLs too, and the first picture.
class CopyActivity : public Activity {
public:
    QString activityType() const override { return ActivityType::CopyToPasteboard; }
    QString activityTitle() const override { return localizedString("Copy"); }
    bool canPerformWithActivityItems(const QVariantList& items) override
    {
        return !textsOf(items).isEmpty() || !imagesOf(items).isEmpty();
    }
    void prepareWithActivityItems(const QVariantList& items) override { m_items = items; }
    void performActivity() override
    {
        auto* data = new QMimeData;
        const QStringList texts = textsOf(m_items);
        if (!texts.isEmpty())
            data->setText(texts.join(QLatin1Char('\n')));
        const QList<QUrl> urls = urlsOf(m_items);
        if (!urls.isEmpty())
            data->setUrls(urls);
        const QList<QImage> images = imagesOf(m_items);
        if (!images.isEmpty())
            data->setImageData(images.first());
        QGuiApplication::clipboard()->setMimeData(data);
        activityDidFinish(true);
    }

private:
    QVariantList m_items;
};

// Save image: each picture as a PNG file in the Pictures folder, under a name that is new there.
class SaveImageActivity : public Activity {
public:
    QString activityType() const override { return ActivityType::SaveToPictures; }
    QString activityTitle() const override { return localizedString("Save Image"); }
    bool canPerformWithActivityItems(const QVariantList& items) override { return !imagesOf(items).isEmpty(); }
    void prepareWithActivityItems(const QVariantList& items) override { m_images = imagesOf(items); }
    void performActivity() override
    {
        const QString directory = ActivityViewController::picturesDirectory();
        QString problem;
        if (directory.isEmpty())
            problem = localizedString("This computer has no Pictures folder to save it in.");
        else if (!QDir().mkpath(directory))
            problem = stringWithFormat(
                localizedString("The folder %@ could not be made."), { QDir::toNativeSeparators(directory) });
        const QString stem
            = QStringLiteral("Skyvane %1")
                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss")));
        QStringList written;
        for (const QImage& image : m_images) {
            if (!problem.isEmpty())
                break;
            QString path = QDir(directory).filePath(stem + QStringLiteral(".png"));
            for (int n = 2; QFileInfo::exists(path); ++n)
                path = QDir(directory).filePath(QStringLiteral("%1 (%2).png").arg(stem).arg(n));
            QImageWriter writer(path, "png");
            if (writer.write(image))
                written << QDir::toNativeSeparators(path);
            else
                problem = stringWithFormat(localizedString("%@ could not be written: %@"),
                    { QDir::toNativeSeparators(path), writer.errorString() });
        }
        // The desktop shows no photo library that fills up: the user is told where the picture
        // went, or why it is not there.
        if (!problem.isEmpty())
            m_notice = ActivityNotice { true, localizedString("Unable to Save Image"), problem };
        else
            m_notice = ActivityNotice { false, localizedString("Image Saved"),
                stringWithFormat(localizedString("Saved to %@"), { written.join(QStringLiteral(", ")) }) };
        activityDidFinish(problem.isEmpty());
    }
    std::optional<ActivityNotice> activityNotice() const override { return m_notice; }

private:
    QList<QImage> m_images;
    std::optional<ActivityNotice> m_notice;
};

// Mail: a new message in the desktop's mail program, the texts and links as its body.
class MailActivity : public Activity {
public:
    QString activityType() const override { return ActivityType::Mail; }
    QString activityTitle() const override { return localizedString("Mail"); }
    bool canPerformWithActivityItems(const QVariantList& items) override { return !textsOf(items).isEmpty(); }
    void prepareWithActivityItems(const QVariantList& items) override { m_items = items; }
    void performActivity() override
    {
        QUrl url(QStringLiteral("mailto:"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("body"),
            QString::fromLatin1(QUrl::toPercentEncoding(textsOf(m_items).join(QLatin1Char('\n')))));
        url.setQuery(query);
        activityDidFinish(QDesktopServices::openUrl(url));
    }

private:
    QVariantList m_items;
};

// Open in browser: the first web link, in the desktop's browser.
class OpenInBrowserActivity : public Activity {
public:
    QString activityType() const override { return ActivityType::OpenInBrowser; }
    QString activityTitle() const override { return localizedString("Open in Browser"); }
    bool canPerformWithActivityItems(const QVariantList& items) override { return webLink(items).isValid(); }
    void prepareWithActivityItems(const QVariantList& items) override { m_url = webLink(items); }
    void performActivity() override { activityDidFinish(QDesktopServices::openUrl(m_url)); }

private:
    static QUrl webLink(const QVariantList& items)
    {
        for (const QUrl& url : urlsOf(items))
            if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))
                return url;
        return {};
    }
    QUrl m_url;
};

} // namespace

ActivityViewController::ActivityViewController(
    std::vector<ActivityItem> items, const QList<Activity*>& applicationActivities, QObject* parent)
    : ViewController(parent)
    , m_items(std::move(items))
{
    for (Activity* activity : applicationActivities) {
        if (!activity)
            continue;
        activity->setParent(this);
        m_application.append(activity);
    }
    makeBuiltInActivities();
    // A popover beside its source on a wide window; a card on a narrow one.
    const Window* window = Window::keyWindow();
    const bool compact = window && window->traitCollection().isCompactInEitherDirection();
    setModalPresentationStyle(compact ? ModalPresentationStyle::Alert : ModalPresentationStyle::Popover);
    setPreferredContentSize(QSize(280, 0));
}

ActivityViewController::~ActivityViewController()
{
    // Closed without a choice (a click outside the popover): that is a cancel.
    if (!m_done && m_completion)
        m_completion(QString(), false);
}

void ActivityViewController::makeBuiltInActivities()
{
    m_builtIn.push_back(std::make_unique<CopyActivity>());
    m_builtIn.push_back(std::make_unique<SaveImageActivity>());
    m_builtIn.push_back(std::make_unique<MailActivity>());
    m_builtIn.push_back(std::make_unique<OpenInBrowserActivity>());
}

QVariantList ActivityViewController::itemsForActivityType(const QString& type) const
{
    QVariantList items;
    for (const ActivityItem& item : m_items) {
        QVariant value = item.provider ? item.provider->itemForActivityType(type) : item.value;
        if (value.isValid() && !value.isNull())
            items.append(value);
    }
    return items;
}

QList<Activity*> ActivityViewController::availableActivities()
{
    QList<Activity*> list;
    for (const auto& activity : m_builtIn)
        if (!m_excluded.contains(activity->activityType())
            && activity->canPerformWithActivityItems(itemsForActivityType(activity->activityType())))
            list.append(activity.get());
    for (const auto& activity : m_application)
        if (activity && !m_excluded.contains(activity->activityType())
            && activity->canPerformWithActivityItems(itemsForActivityType(activity->activityType())))
            list.append(activity);
    return list;
}

bool ActivityViewController::performActivityOfType(const QString& activityType)
{
    if (m_done)
        return false;
    Activity* chosen = nullptr;
    for (Activity* activity : availableActivities())
        if (activity->activityType() == activityType)
            chosen = activity;
    if (!chosen)
        return false;
    m_done = true;
    // The activity may outlive the sheet (its screen stays up after the sheet has gone), so it
    // carries the completion itself.
    Completion completion = std::exchange(m_completion, {});
    connect(chosen, &Activity::finished, chosen, [completion, activityType](bool completed) {
        if (completion)
            completion(activityType, completed);
    });
    chosen->prepareWithActivityItems(itemsForActivityType(activityType));
    if (ViewController* screen = chosen->activityViewController()) {
        chosen->setParent(screen);
        m_application.removeAll(chosen);
        QPointer<ViewController> presenter = presentingViewController();
        if (!presenter) {
            screen->deleteLater();
            chosen->activityDidFinish(false);
            return true;
        }
        dismissViewController(true, [presenter, screen] {
            if (presenter)
                presenter->presentViewController(screen, true);
            else
                delete screen;
        });
        return true;
    }
    chosen->performActivity();
    const std::optional<ActivityNotice> notice = chosen->activityNotice();
    QPointer<ViewController> presenter = presentingViewController();
    if (!presenter) {
        if (notice)
            showNotice(*notice, nullptr);
        return true;
    }
    // Told once the sheet has gone, over what it leaves on screen.
    dismissViewController(true, [presenter, notice] {
        if (notice)
            showNotice(*notice, presenter);
    });
    return true;
}

void ActivityViewController::showNotice(const ActivityNotice& notice, ViewController* presenter)
{
    Window* window = presenter && presenter->window() ? presenter->window() : Window::keyWindow();
    if (!window)
        return;
    if (notice.failed) {
        ViewController* over = presenter ? presenter : window->rootViewController();
        if (!over)
            return;
        auto* alert = new AlertController(notice.title, notice.message, AlertController::Style::Alert);
        alert->setObjectName(QStringLiteral("activityNotice"));
        alert->addAction({ localizedString("OK"), AlertController::ActionStyle::Cancel, {} });
        over->frontmostPresentedViewController()->presentViewController(alert, true);
        return;
    }
    auto* hud = new ProgressHUD(window);
    hud->setObjectName(QStringLiteral("activityNotice"));
    hud->setAttribute(Qt::WA_TransparentForMouseEvents);
    hud->setMode(ProgressHUD::Mode::Text);
    hud->setLabelText(notice.title);
    hud->setDetailsLabelText(notice.message);
    hud->show(true);
    QPointer<ProgressHUD> shown(hud);
    QTimer::singleShot(kNoticeMilliseconds, hud, [shown] {
        if (shown)
            shown->hide(true);
    });
}

void ActivityViewController::cancel()
{
    if (m_done)
        return;
    m_done = true;
    if (auto completion = std::exchange(m_completion, {}))
        completion(QString(), false);
    if (presentingViewController())
        dismissViewController(true);
}

void ActivityViewController::setPicturesDirectory(const QString& directory)
{
    picturesOverride() = directory;
}

QString ActivityViewController::picturesDirectory()
{
    if (!picturesOverride().isEmpty())
        return picturesOverride();
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

void ActivityViewController::loadView()
{
    auto* root = new QFrame;
    root->setObjectName(QStringLiteral("activitySheet"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(2);
    for (Activity* activity : availableActivities()) {
        auto* button = new Button(Button::Type::System, root);
        button->setObjectName(QStringLiteral("activity:%1").arg(activity->activityType()));
        button->setTitleForState(activity->activityTitle());
        if (!activity->activityImage().isNull())
            button->setImageForState(
                activity->activityImage().scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        button->setContentEdgeInsets(QMarginsF(12, 8, 12, 8));
        button->setMinimumHeight(44);
        const QString type = activity->activityType();
        button->addTarget(this, ControlEvent::TouchUpInside, [this, type](Control*) { performActivityOfType(type); });
        layout->addWidget(button);
    }
    auto* cancelButton = new Button(Button::Type::System, root);
    cancelButton->setObjectName(QStringLiteral("activityCancel"));
    cancelButton->setTitleForState(localizedString("Cancel"));
    QFont bold = cancelButton->font();
    bold.setBold(true);
    cancelButton->setTitleFont(bold);
    cancelButton->setMinimumHeight(44);
    cancelButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control*) { cancel(); });
    layout->addWidget(cancelButton);
    setView(root);
    setPreferredContentSize(QSize(280, root->sizeHint().height()));
}

} // namespace sv
