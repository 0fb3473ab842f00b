#include <Platform/UI/FocusFrame.h>

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace sv {

namespace {

// Takes the window's keyboard mark away at every press of the pointer in it.
class PointerPressWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            if (watched->isWidgetType())
                forgetKeyboard(static_cast<QWidget*>(watched)->window());
            break;
        default:
            break;
        }
        return false;
    }

private:
    static void forgetKeyboard(QWidget* window)
    {
        if (!window->testAttribute(Qt::WA_KeyboardFocusChange))
            return;
        window->setAttribute(Qt::WA_KeyboardFocusChange, false);
        // The control that holds the focus keeps it: only its frame goes. A control whose
        // focus proxy holds the focus draws the frame itself.
        for (QWidget* w = window->focusWidget(); w && w != window; w = w->parentWidget())
            w->update();
    }
};

} // namespace

bool FocusFrame::isShownOn(const QWidget* control)
{
    return control && control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void FocusFrame::drawOn(QPainter& painter, const QWidget* control, const QColor& colour)
{
    if (!isShownOn(control))
        return;
    painter.save();
    painter.setOpacity(1.0);
    painter.setPen(QPen(colour, 1.0, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(control->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void FocusFrame::followPointer()
{
    static QPointer<PointerPressWatch> watch;
    if (watch || !qApp)
        return;
    watch = new PointerPressWatch(qApp);
    qApp->installEventFilter(watch);
}

} // namespace sv
