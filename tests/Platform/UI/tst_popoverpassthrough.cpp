#include <Platform/UI/Presentation.h>
#include <Platform/UI/ViewController.h>
#include <Platform/UI/Window.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace sv;

namespace {
class DismissRecorder : public PopoverPresentationControllerDelegate {
public:
    int dismissals = 0;
    void popoverPresentationControllerDidDismissPopover(PopoverPresentationController&) override { ++dismissals; }
};
} // namespace

// A popover's passthrough views stay in use while it is shown: a click on one reaches it and
// keeps the popover; a click anywhere else outside the popover still dismisses it.
class TestPopoverPassthrough : public QObject {
    Q_OBJECT

private slots:
    void clicksOnPassthroughViewsReachThemAndKeepThePopover()
    {
        Window window;
        window.resize(1024, 768);
        auto* root = new ViewController;
        window.setRootViewController(root);
        auto* field = new QPushButton(QStringLiteral("field"), root->view());
        field->setGeometry(400, 10, 200, 30);
        field->show();
        window.makeKeyAndVisible();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* popover = new ViewController;
        popover->setPreferredContentSize(QSize(300, 300));
        popover->setModalPresentationStyle(ModalPresentationStyle::Popover);
        DismissRecorder recorder;
        bool presented = false;
        root->presentViewController(popover, false, [&] { presented = true; });
        PopoverPresentationController* controller = popover->popoverPresentationController();
        controller->setDelegate(&recorder);
        controller->setSourceView(root->view());
        controller->setSourceRect(QRect(500, 44, 1, 1));
        controller->setPassthroughViews({ field });
        QTRY_VERIFY(presented);
        QCOMPARE(PresentationHost::hostFor(popover)->placement(), PresentationHost::Placement::Popover);

        QSignalSpy clicks(field, &QPushButton::clicked);
        const QPoint onField = field->mapTo(&window, QPoint(100, 15));
        QWidget* target = window.childAt(onField);
        QVERIFY(target);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&window, onField));
        QCOMPARE(clicks.count(), 1);
        QVERIFY(root->presentedViewController());
        QCOMPARE(recorder.dismissals, 0);

        const QPoint elsewhere(20, 700);
        QWidget* backdrop = window.childAt(elsewhere);
        QVERIFY(backdrop);
        QVERIFY(qobject_cast<PresentationHost*>(backdrop));
        QTest::mouseClick(backdrop, Qt::LeftButton, {}, backdrop->mapFrom(&window, elsewhere));
        QTRY_COMPARE(recorder.dismissals, 1);
    }
};

QTEST_MAIN(TestPopoverPassthrough)
#include "tst_popoverpassthrough.moc"
