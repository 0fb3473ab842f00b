#pragma once

#include "WaitFor.h"

#include <Platform/UI/CollectionView.h>
#include <Platform/UI/GestureRecognizer.h>
#include <Platform/UI/ScrollView.h>
#include <Platform/UI/Window.h>

#include <QApplication>

namespace waitfor {

// No screen of the window is on its way in or out (a popover sliding, a sheet fading, a stack
// pushing): what is clicked or pictured then is where the user finds it.
[[nodiscard]] inline bool windowAtRest(const sv::Window* window, int timeout = kTimeout)
{
    return window && QTest::qWaitFor([window] { return !window->isInTransition(); }, timeout);
}

// `window` holds the keyboard. The test programs share one display without a window manager,
// where a window another program shows takes the keyboard from ours: it is asked for again
// until it stays.
[[nodiscard]] inline bool windowActive(QWidget* window, int timeout = kTimeout)
{
    return QTest::qWaitFor(
        [window] {
            if (!window->isActiveWindow())
                window->activateWindow();
            return window->isActiveWindow();
        },
        timeout);
}

// The view of `window` that holds the keyboard. A window another program shows may have taken
// the keyboard meanwhile: it is asked back first, which hands it again to the view of `window`
// that held it last.
[[nodiscard]] inline QWidget* keyboardHolder(QWidget* window)
{
    (void)windowActive(window);
    return QApplication::focusWidget();
}

// Counts the sequences a recogniser has given up on: taps one short of its count whose wait for
// the next has run out, a double click that a double tap took. The next press then begins anew.
class GestureFailures {
public:
    explicit GestureFailures(sv::GestureRecognizer* recognizer)
    {
        QObject::connect(recognizer, &sv::GestureRecognizer::stateChanged, &m_context,
            [this](sv::GestureRecognizer::State state) { m_count += state == sv::GestureRecognizer::State::Failed; });
    }
    [[nodiscard]] int count() const { return m_count; }

private:
    QObject m_context;
    int m_count = 0;
};

// The view's content is where it will stay: it is not scrolling of itself (an animated scroll
// asked for, or a fling coasting on). A row found or clicked before then can slide away.
[[nodiscard]] inline bool scrollAtRest(const sv::ScrollView* view, int timeout = kTimeout)
{
    return view && QTest::qWaitFor([view] { return !view->isAnimatingScroll() && !view->isDecelerating(); }, timeout);
}

// The list's cells are where they will stay: no batch is moving them and the list is not
// scrolling of itself (a batch's completion often scrolls to what it changed, after the cells
// have moved). A row found or clicked before then can slide away under what is shown over it.
[[nodiscard]] inline bool listAtRest(const sv::CollectionView* list, int timeout = kTimeout)
{
    return list
        && QTest::qWaitFor(
            [list] { return !list->isAnimatingUpdates() && !list->isAnimatingScroll() && !list->isDecelerating(); },
            timeout);
}

} // namespace waitfor
