#pragma once

#include <QString>

class TARNMapContainerViewController;

namespace sv {
class ViewController;
}

// The map screen these screens act on: the one that serves the live-traffic model.
[[nodiscard]] TARNMapContainerViewController* mapContainer();

// An alert with one "OK"-style button, presented over `presenter` (or what it presents).
void showMessageAlert(
    sv::ViewController* presenter, const QString& title, const QString& message, const QString& button);
