// The intro overlay: its pages, the page shown, its layout and its end.

#include <MenuAndAccount/TARNIntroViewController.h>
#include <Platform/Device/AnalyticsLog.h>
#include <Platform/Foundation/ApplicationPaths.h>
#include <Platform/UI/Button.h>
#include <Platform/UI/ImageView.h>
#include <Platform/UI/PageControl.h>
#include <Platform/UI/SearchBar.h>
#include <Platform/UI/ViewAnimation.h>
#include <Platform/UI/ViewController.h>
#include <Platform/UI/VisualEffectView.h>
#include <Platform/UI/Window.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A host screen with a control to explain and a search bar holding text of its own.
class HostScreen : public sv::ViewController {
public:
    QWidget* control = nullptr;
    sv::SearchBar* searchBar = nullptr;

protected:
    void loadView() override
    {
        auto* page = new QWidget;
        control = new QWidget(page);
        control->setObjectName(QStringLiteral("hostControl"));
        control->setGeometry(20, 30, 40, 20);
        control->setAutoFillBackground(true);
        QPalette palette = control->palette();
        palette.setColor(QPalette::Window, Qt::red);
        control->setPalette(palette);
        searchBar = new sv::SearchBar(page);
        searchBar->setGeometry(100, 10, 300, 44);
        searchBar->setText(QStringLiteral("typed by the user"));
        setView(page);
    }
};

int countEvents(const QString& name)
{
    int count = 0;
    for (const sv::AnalyticsLog::Event& event : sv::AnalyticsLog::shared().events())
        count += event.name == name ? 1 : 0;
    return count;
}

} // namespace

class TestIntro : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_data;
    std::unique_ptr<sv::Window> m_window;
    HostScreen* m_host = nullptr;
    QPointer<TARNIntroViewController> m_intro;

    TARNIntroViewController* makeIntro(int pageCount, bool withControl = false)
    {
        auto* intro = new TARNIntroViewController;
        intro->view()->setParent(m_host->view());
        intro->view()->setGeometry(m_host->view()->rect());
        intro->view()->show();
        m_host->addChildViewController(intro);
        QList<TARNIntroPageView*> pages;
        for (int i = 0; i < pageCount; ++i)
            pages.append(intro->pageTemplateWithTitleContentIconAndView(QStringLiteral("Title %1").arg(i),
                QStringLiteral("Content %1").arg(i), QImage(), withControl && i == 0 ? m_host->control : nullptr));
        if (pageCount > 0)
            intro->setPages(pages);
        m_intro = intro;
        return intro;
    }

private slots:
    void initTestCase() { sv::ApplicationPaths::setRootForTesting(m_data.path()); }

    void init()
    {
        m_window = std::make_unique<sv::Window>();
        m_window->resize(800, 600);
        m_host = new HostScreen;
        m_window->setRootViewController(m_host);
        m_window->makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        delete m_intro;
        m_window.reset();
    }

    void anEmptyPageListIsRefused()
    {
        TARNIntroViewController* intro = makeIntro(0);
        QVERIFY(!intro->setPages({}));
        QVERIFY(intro->pages().isEmpty());
        QCOMPARE(intro->currentPage(), 0);
        intro->showPage(3, true); // nothing to show, and nothing breaks
    }

    void onePageHidesThePageControl_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("dotsShown");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("three") << 3 << true;
    }

    void onePageHidesThePageControl()
    {
        QFETCH(int, pages);
        QFETCH(bool, dotsShown);
        TARNIntroViewController* intro = makeIntro(pages);
        intro->layoutPages();
        QCOMPARE(intro->pageControl()->isVisible(), dotsShown);
        QCOMPARE(intro->pageControl()->numberOfPages(), pages);
        QCOMPARE(intro->scrollView()->contentSize().width(), double(pages * intro->scrollView()->width()));
    }

    void aForcedPagePastTheLastShowsTheLast()
    {
        TARNIntroViewController* intro = makeIntro(3);
        intro->showPage(7, true);
        QCOMPARE(intro->pageControl()->currentPage(), 2);
        QCOMPARE(intro->currentPage(), 0);
        // Not forced, a page other than the one shown is shown, even the settled one (a swipe
        // that turns back before it settles); the settled page is left as it is.
        intro->showPage(0, false);
        QCOMPARE(intro->pageControl()->currentPage(), 0);
        QCOMPARE(intro->currentPage(), 0);
    }

    void theControlIsDrawnAtItsPlaceAndAPageWithoutOneClearsIt()
    {
        TARNIntroViewController* intro = makeIntro(2, true);
        intro->showPage(0, true);
        sv::ImageView* snapshot = intro->relevantViewImageView();
        QVERIFY(snapshot->isVisible());
        QCOMPARE(snapshot->geometry(), QRect(20, 30, 40, 20));
        const QImage drawn = snapshot->image();
        QVERIFY(!drawn.isNull());
        QCOMPARE(QColor(drawn.pixel(drawn.width() / 2, drawn.height() / 2)), QColor(Qt::red));

        intro->showPage(1, true);
        QVERIFY(snapshot->image().isNull());
        QVERIFY(!snapshot->isVisible());
    }

    void aSearchBarIsDrawnEmptyWithTheIntrosPlaceholder()
    {
        auto* page
            = new TARNIntroPageView(QStringLiteral("Search"), QString(), QImage(), m_host->searchBar, m_host->view());
        const QImage withText = m_host->searchBar->grab().toImage();
        const QImage snapshot = page->relevantViewSnapshot();
        QVERIFY(!snapshot.isNull());
        QCOMPARE(snapshot.size() / snapshot.devicePixelRatio(), m_host->searchBar->size());
        // A bar drawn with the placeholder differs from the live one holding the user's text.
        sv::SearchBar reference;
        reference.setPlaceholder(QStringLiteral("Search Skyvane"));
        reference.setSearchBarStyle(sv::SearchBar::Style::Prominent);
        reference.resize(m_host->searchBar->size());
        QImage expected(snapshot.size(), QImage::Format_ARGB32_Premultiplied);
        expected.setDevicePixelRatio(snapshot.devicePixelRatio());
        expected.fill(Qt::transparent);
        reference.render(&expected, QPoint(), QRegion(), QWidget::DrawChildren);
        QCOMPARE(snapshot.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
        QVERIFY(snapshot.convertToFormat(QImage::Format_ARGB32) != withText.convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(m_host->searchBar->text(), QStringLiteral("typed by the user"));
        delete page;
    }

    void theButtonAndDotsSitAboveTheBottomEdge_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(800, 600);
        QTest::newRow("narrow") << QSize(375, 667);
    }

    void theButtonAndDotsSitAboveTheBottomEdge()
    {
        QFETCH(QSize, size);
        m_window->resize(size);
        QTRY_COMPARE(m_host->view()->size(), size);
        TARNIntroViewController* intro = makeIntro(2);
        intro->view()->setGeometry(QRect(QPoint(), size));
        QTRY_COMPARE(intro->jumpInButton()->geometry(),
            QRect(int(std::ceil(size.width() * 0.5 - 144.5)), size.height() - 100, 289, 45));
        QCOMPARE(intro->pageControl()->geometry(), QRect(0, size.height() - 115, size.width(), 8));
        QCOMPARE(intro->effectView()->geometry(), QRect(0, 0, size.width(), size.height() - 45));
        QCOMPARE(intro->controlFrames(),
            QRectF(intro->jumpInButton()->geometry()).united(QRectF(intro->pageControl()->geometry())));
        for (TARNIntroPageView* page : intro->pages()) {
            QCOMPARE(page->size(), size);
            // Both labels stay inside the page and the title stands above the text.
            QVERIFY(page->rect().contains(page->titleLabel()->geometry()));
            QVERIFY(page->titleLabel()->geometry().bottom() < page->contentLabel()->geometry().top());
        }
    }

    void theEntranceEndsWithEachPageFillingTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(800, 600);
        QTest::newRow("narrow") << QSize(375, 667);
    }

    // The entrance starts at double size and shrinks back: the pages, their icon and their text
    // end up inside the window, not where the double-size layout put them.
    void theEntranceEndsWithEachPageFillingTheWindow()
    {
        QFETCH(QSize, size);
        m_window->resize(size);
        QTRY_COMPARE(m_host->view()->size(), size);
        TARNIntroViewController* intro = makeIntro(2);
        intro->view()->setGeometry(QRect(QPoint(), size));
        intro->beginIntroWithCompletionHandler({});
        QTRY_COMPARE(intro->scrollView()->geometry(), QRect(QPoint(), size));
        QTRY_COMPARE(intro->jumpInButton()->width(), 289);
        const QRect window(QPoint(), size);
        for (TARNIntroPageView* page : intro->pages()) {
            QCOMPARE(page->size(), size);
            for (QWidget* part :
                { static_cast<QWidget*>(page->titleLabel()), static_cast<QWidget*>(page->contentLabel()) })
                QVERIFY2(window.contains(part->geometry()),
                    qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                   .arg(part->objectName())
                                   .arg(part->x())
                                   .arg(part->y())
                                   .arg(part->width())
                                   .arg(part->height())));
        }
        const QPoint title = intro->pages().at(0)->titleLabel()->mapTo(intro->view(), QPoint());
        QVERIFY(window.contains(title));
    }

    void jumpInBeginsAndEndsTheIntroOnce()
    {
        sv::AnalyticsLog::shared().clearRecordedEvents();
        TARNIntroViewController* intro = makeIntro(2);
        int completions = 0;
        intro->beginIntroWithCompletionHandler([&completions] { ++completions; });
        QCOMPARE(countEvents(QStringLiteral("tutorial_begin")), 1);
        QTRY_COMPARE(sv::alpha(intro->jumpInButton()), 1.0);
        QTest::mouseClick(intro->jumpInButton(), Qt::LeftButton);
        QTest::mouseClick(intro->jumpInButton(), Qt::LeftButton);
        QTRY_COMPARE(completions, 1);
        QCOMPARE(countEvents(QStringLiteral("tutorial_complete")), 1);
        QTRY_VERIFY(m_intro.isNull());
        QVERIFY(m_host->childViewControllers().isEmpty());
        QVERIFY(!m_host->view()->findChild<QWidget*>(QStringLiteral("introOverlay")));
    }
};

QTEST_MAIN(TestIntro)
#include "tst_intro.moc"
