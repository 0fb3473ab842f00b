#pragma once

namespace sv {
class ViewController;
}

// Where a screen that no particular controller asked for (an outcome alert after a request)
// is shown: over whatever the key window shows on top.
namespace TARNScreenPresenter {

// The controller on top of the key window's presentations; null without a window.
[[nodiscard]] sv::ViewController* topViewController();
// Presents `controller` (taking ownership) on top, animated; deletes it when there is no window.
void presentOnTop(sv::ViewController* controller);

} // namespace TARNScreenPresenter
