/*
 * Tests how a Toolbar lays out and owns the widgets of its BarButtonItems, using real Qt widgets.
 * One test shows a 400-pixel bar and measures the gaps that fixed and flexible spaces leave; the
 * other moves one item in and out of a bar and checks that its widget and enabled state survive.
 */
#include <Platform/UI/BarButtonItem.h>
#include <Platform/UI/Toolbar.h>

#include <QPointer>
#include <QTest>

using namespace sv;

class TestToolbar : public QObject {
    Q_OBJECT

private slots:
    void spacesArrangeTheItemsFromLeftToRight()
    {
        QWidget host;
        host.resize(400, 44);
        auto* bar = new Toolbar(&host);
        bar->setGeometry(0, 0, 400, Toolbar::kHeight);
        BarButtonItem back(QStringLiteral("Back"), BarButtonItem::Style::Plain, {});
        BarButtonItem fixed(BarButtonItem::SystemItem::FixedSpace, 25);
        BarButtonItem forward(QStringLiteral("Forward"), BarButtonItem::Style::Plain, {});
        BarButtonItem flexible(BarButtonItem::SystemItem::FlexibleSpace);
        BarButtonItem close(QStringLiteral("Close"), BarButtonItem::Style::Plain, {});
        bar->setItems({ &back, &fixed, &forward, &flexible, &close });
        host.show();
        // Geometry is read only once the window is exposed, since Qt may not have activated the
        // layout before then.
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        QCOMPARE(bar->items().size(), 5);
        QVERIFY(fixed.isSpace() && flexible.isSpace() && !close.isSpace());
        QVERIFY(!fixed.widget() || !fixed.widget()->isVisible());
        const QRect backRect = back.widget()->geometry();
        const QRect forwardRect = forward.widget()->geometry();
        const QRect closeRect = close.widget()->geometry();
        // The fixed space, and no more than the bar's spacing beside it.
        const int gap = forwardRect.left() - backRect.right() - 1;
        // QRect::right() is left + width - 1, hence the extra 1: right 59 and left 85 give a gap
        // of 25. Up to 41 passes.
        QVERIFY2(gap >= 25 && gap <= 25 + 2 * 8, qPrintable(QString::number(gap)));
        QVERIFY2(closeRect.right() >= 400 - 8 - 1, "the flexible space pushes Close to the right edge");
        QVERIFY(closeRect.left() > forwardRect.right() + 100);
    }

    void itemsKeepTheirWidgetsAndTheirState()
    {
        BarButtonItem close(QStringLiteral("Close"), BarButtonItem::Style::Plain, {});
        close.setEnabled(false);
        // QPointer becomes null if the widget is deleted, so the check after the bar's destruction
        // never reads a dangling pointer.
        QPointer<QWidget> widget;
        {
            Toolbar bar;
            bar.setItems({ &close });
            widget = close.widget();
            QCOMPARE(widget->parentWidget(), &bar);
            QVERIFY(!widget->isEnabled());
            close.setEnabled(true);
            QVERIFY(widget->isEnabled());
            bar.setItems({});
            QVERIFY(widget->parentWidget() != &bar);
            // Refilled so that the bar is destroyed while still holding the item, a different path
            // from setItems({}).
            bar.setItems({ &close });
        }
        QVERIFY2(widget, "the bar hands the widget back rather than deleting it");
        QVERIFY(!widget->parentWidget());
    }
};

QTEST_MAIN(TestToolbar)
#include "tst_toolbar.moc"
