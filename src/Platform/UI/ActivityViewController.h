#pragma once

#include <Platform/UI/ViewController.h>

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace sv {

// The kinds of activity the share sheet knows. The built-in ones it can offer here are copy,
// save image, mail and open in browser; the others only name what callers may exclude.
namespace ActivityType {
inline const QString CopyToPasteboard = QStringLiteral("sv.activity.CopyToPasteboard");
inline const QString SaveToPictures = QStringLiteral("sv.activity.SaveToPictures");
inline const QString Mail = QStringLiteral("sv.activity.Mail");
inline const QString OpenInBrowser = QStringLiteral("sv.activity.OpenInBrowser");
inline const QString Print = QStringLiteral("sv.activity.Print");
inline const QString AssignToContact = QStringLiteral("sv.activity.AssignToContact");
inline const QString PostToTwitter = QStringLiteral("sv.activity.PostToTwitter");
inline const QString PostToFacebook = QStringLiteral("sv.activity.PostToFacebook");
inline const QString PostToWeibo = QStringLiteral("sv.activity.PostToWeibo");
} // namespace ActivityType

// Gives the item to share once the activity is known (a text per destination, say). Its
// placeholder stands for the item until then, and is what it gives by default.
class ActivityItemProvider {
public:
    explicit ActivityItemProvider(QVariant placeholderItem)
        : m_placeholder(std::move(placeholderItem))
    {
    }
    virtual ~ActivityItemProvider() = default;
    [[nodiscard]] const QVariant& placeholderItem() const { return m_placeholder; }
    // A QString, QUrl or QImage; an invalid value shares nothing for that activity.
    [[nodiscard]] virtual QVariant itemForActivityType(const QString& activityType)
    {
        Q_UNUSED(activityType);
        return m_placeholder;
    }

private:
    QVariant m_placeholder;
};

// One thing to share: a text, a URL, an image or a provider of one.
struct ActivityItem {
    ActivityItem(const QString& text)
        : value(text)
    {
    }
    ActivityItem(const char* text)
        : value(QString::fromUtf8(text))
    {
    }
    ActivityItem(const QUrl& url)
        : value(url)
    {
    }
    ActivityItem(const QImage& image)
        : value(image)
    {
    }
    template <typename Provider, typename = std::enable_if_t<std::is_base_of_v<ActivityItemProvider, Provider>>>
    ActivityItem(std::shared_ptr<Provider> provider)
        : provider(std::move(provider))
    {
    }
    QVariant value;
    std::shared_ptr<ActivityItemProvider> provider;
};

class ActivityViewController;

// What an activity that leaves nothing on screen tells the user once the sheet has gone: a file
// saved and where it went, or why it could not be.
struct ActivityNotice {
    bool failed = false;
    QString title;
    QString message;
};

// An entry of the share sheet. The sheet asks whether it can act on the items, hands them over,
// then either presents its screen or asks it to perform; either way the activity ends by calling
// activityDidFinish, which closes the sheet's business and reports to its completion.
class Activity : public QObject {
    Q_OBJECT
public:
    enum class Category { Action, Share };

    explicit Activity(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    [[nodiscard]] virtual QString activityType() const = 0;
    [[nodiscard]] virtual QString activityTitle() const = 0;
    [[nodiscard]] virtual QImage activityImage() const { return {}; }
    [[nodiscard]] virtual Category activityCategory() const { return Category::Action; }
    [[nodiscard]] virtual bool canPerformWithActivityItems(const QVariantList& items) = 0;
    virtual void prepareWithActivityItems(const QVariantList& items) { Q_UNUSED(items); }
    // A screen to present instead of performing; the sheet's presenter takes ownership.
    [[nodiscard]] virtual ViewController* activityViewController() { return nullptr; }
    // The work, for activities without a screen. The default finishes at once, not completed.
    virtual void performActivity() { activityDidFinish(false); }
    // Asked once performActivity has returned; none by default.
    [[nodiscard]] virtual std::optional<ActivityNotice> activityNotice() const { return std::nullopt; }

    // Ends the activity; the sheet's completion hears whether it completed. Once only.
    void activityDidFinish(bool completed);

signals:
    void finished(bool completed);

private:
    bool m_finished = false;
};

// The share sheet: offers the activities that can act on the items — copy to the clipboard,
// save the image to the Pictures folder, mail through a mailto: link, open the link in the
// browser, and the caller's own — as a popover beside its source view, or as a card in a
// narrow window. Its completion hears the chosen activity's type (empty when cancelled) and
// whether the activity completed.
class ActivityViewController : public ViewController {
    Q_OBJECT
public:
    using Completion = std::function<void(const QString& activityType, bool completed)>;

    // Takes ownership of the application activities.
    ActivityViewController(
        std::vector<ActivityItem> items, const QList<Activity*>& applicationActivities = {}, QObject* parent = nullptr);
    ~ActivityViewController() override;

    [[nodiscard]] QStringList excludedActivityTypes() const { return m_excluded; }
    void setExcludedActivityTypes(const QStringList& types) { m_excluded = types; }
    void setCompletionWithItemsHandler(Completion completion) { m_completion = std::move(completion); }

    // The activities the sheet offers for its items, in order: built-in, then the caller's.
    [[nodiscard]] QList<Activity*> availableActivities();
    // As a click on the activity's entry. Returns false when the sheet does not offer it.
    bool performActivityOfType(const QString& activityType);
    // As a click on Cancel.
    void cancel();

    // The items as the activity of `type` gets them (providers asked).
    [[nodiscard]] QVariantList itemsForActivityType(const QString& type) const;

    // Where "save image" writes; the user's Pictures folder unless set (tests set their own).
    static void setPicturesDirectory(const QString& directory);
    [[nodiscard]] static QString picturesDirectory();

    // How long the word of a finished activity stays over the window.
    static constexpr int kNoticeMilliseconds = 3000;

protected:
    void loadView() override;

private:
    void finish(const QString& type, bool completed);
    void makeBuiltInActivities();
    // A failure as an alert over what `presenter` shows, that the user acknowledges; a success
    // as a passing word over the window, that takes no clicks.
    static void showNotice(const ActivityNotice& notice, ViewController* presenter);

    std::vector<ActivityItem> m_items;
    std::vector<std::unique_ptr<Activity>> m_builtIn;
    QList<QPointer<Activity>> m_application;
    QStringList m_excluded;
    Completion m_completion;
    bool m_done = false;
};

} // namespace sv
