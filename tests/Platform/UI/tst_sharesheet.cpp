#include <Platform/UI/ActivityViewController.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/Window.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace sv;

namespace {
// Gives a different text to the copy activity than to every other one.
class PerDestinationText : public ActivityItemProvider {
public:
    PerDestinationText()
        : ActivityItemProvider(QStringLiteral("placeholder"))
    {
    }
    QVariant itemForActivityType(const QString& type) override
    {
        return type == ActivityType::CopyToPasteboard ? QStringLiteral("Spotted! G-ABCD (BA123)")
                                                      : QStringLiteral("other");
    }
};

// A custom activity with its own screen, which ends the activity when it closes.
class AddAlertActivity : public Activity {
public:
    QString activityType() const override { return QStringLiteral("com.example.addalert"); }
    QString activityTitle() const override { return QStringLiteral("Add Alert"); }
    bool canPerformWithActivityItems(const QVariantList&) override { return true; }
    ViewController* activityViewController() override
    {
        auto* screen = new ViewController;
        screen->setTitle(QStringLiteral("editor"));
        made = screen;
        return screen;
    }
    QPointer<ViewController> made;
};

QImage picture()
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(10, 120, 200));
    return image;
}
} // namespace

class TestShareSheet : public QObject {
    Q_OBJECT

private slots:
    void copyPutsTheTextOnTheClipboard()
    {
        QGuiApplication::clipboard()->clear();
        ActivityViewController sheet(
            { std::make_shared<PerDestinationText>(), QUrl("https://example.org/flight/BA123") });
        QString chosen;
        bool completed = false;
        sheet.setCompletionWithItemsHandler([&](const QString& type, bool done) {
            chosen = type;
            completed = done;
        });
        QVERIFY(sheet.performActivityOfType(ActivityType::CopyToPasteboard));
        QCOMPARE(chosen, ActivityType::CopyToPasteboard);
        QVERIFY(completed);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->text(), QStringLiteral("Spotted! G-ABCD (BA123)\nhttps://example.org/flight/BA123"));
        QCOMPARE(data->urls(), QList<QUrl> { QUrl("https://example.org/flight/BA123") });
        // Chosen once: the sheet is done.
        QVERIFY(!sheet.performActivityOfType(ActivityType::CopyToPasteboard));
    }

    void saveWritesTheImageToThePicturesFolder()
    {
        QTemporaryDir pictures;
        ActivityViewController::setPicturesDirectory(pictures.path() + "/Pictures");
        ActivityViewController sheet({ QStringLiteral("Check this out"), picture() });
        bool completed = false;
        sheet.setCompletionWithItemsHandler([&](const QString&, bool done) { completed = done; });
        QVERIFY(sheet.performActivityOfType(ActivityType::SaveToPictures));
        QVERIFY(completed);
        const QStringList files = QDir(pictures.path() + "/Pictures").entryList({ "*.png" });
        QCOMPARE(files.size(), 1);
        const QImage saved(pictures.path() + "/Pictures/" + files.first());
        QCOMPARE(saved.size(), QSize(40, 30));
        QCOMPARE(saved.pixelColor(5, 5), QColor(10, 120, 200));
        ActivityViewController::setPicturesDirectory({});
    }

    void offersWhatTheItemsAllowLessWhatIsExcluded_data()
    {
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<bool>("withLink");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QStringList>("offered");
        const QString copy = ActivityType::CopyToPasteboard, save = ActivityType::SaveToPictures,
                      mail = ActivityType::Mail, browser = ActivityType::OpenInBrowser;
        QTest::newRow("text only") << false << false << QStringList() << QStringList { copy, mail };
        QTest::newRow("text, image and link")
            << true << true << QStringList() << QStringList { copy, save, mail, browser };
        QTest::newRow("copy and print excluded")
            << true << true << QStringList { copy, ActivityType::Print } << QStringList { save, mail, browser };
    }

    void offersWhatTheItemsAllowLessWhatIsExcluded()
    {
        QFETCH(bool, withImage);
        QFETCH(bool, withLink);
        QFETCH(QStringList, excluded);
        QFETCH(QStringList, offered);
        std::vector<ActivityItem> items { QStringLiteral("text") };
        if (withImage)
            items.emplace_back(picture());
        if (withLink)
            items.emplace_back(QUrl("https://example.org/"));
        ActivityViewController sheet(std::move(items));
        sheet.setExcludedActivityTypes(excluded);
        QStringList types;
        for (Activity* activity : sheet.availableActivities())
            types << activity->activityType();
        QCOMPARE(types, offered);
    }

    void customActivityPresentsItsScreenAndReportsWhenItEnds()
    {
        Window window;
        window.resize(1024, 768);
        auto* root = new ViewController;
        window.setRootViewController(root);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* activity = new AddAlertActivity;
        auto* sheet = new ActivityViewController({ QStringLiteral("text") }, { activity });
        QString chosen;
        int reports = 0;
        bool completed = false;
        sheet->setCompletionWithItemsHandler([&](const QString& type, bool done) {
            chosen = type;
            completed = done;
            ++reports;
        });
        root->presentViewController(sheet, false);
        auto* entry = sheet->view()->findChild<Button*>("activity:com.example.addalert");
        QVERIFY(entry);
        QTRY_VERIFY(entry->isVisible());
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
        // The sheet goes and the activity's screen takes its place.
        QTRY_VERIFY(activity->made && root->presentedViewController() == activity->made);
        QCOMPARE(reports, 0);
        activity->activityDidFinish(true);
        QCOMPARE(reports, 1);
        QCOMPARE(chosen, QStringLiteral("com.example.addalert"));
        QVERIFY(completed);
    }

    void cancelReportsNoActivity()
    {
        QList<QPair<QString, bool>> reports;
        {
            ActivityViewController sheet({ QStringLiteral("text") });
            sheet.setCompletionWithItemsHandler([&](const QString& type, bool done) {
                reports.append({ type, done });
            });
            sheet.cancel();
        }
        {
            // Closed without a choice, as by a click outside its popover.
            ActivityViewController sheet({ QStringLiteral("text") });
            sheet.setCompletionWithItemsHandler([&](const QString& type, bool done) {
                reports.append({ type, done });
            });
        }
        QCOMPARE(reports, (QList<QPair<QString, bool>> { { QString(), false }, { QString(), false } }));
    }
};

QTEST_MAIN(TestShareSheet)
#include "tst_sharesheet.moc"
