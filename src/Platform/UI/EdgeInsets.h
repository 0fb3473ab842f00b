#pragma once

#include <QMarginsF>

namespace sv {

// Insets of a scroll view's content or of a section; the map layer names the same type.
using EdgeInsets = QMarginsF;

// In the phone platform's order: top, left, bottom, right (QMarginsF takes left first).
[[nodiscard]] constexpr EdgeInsets EdgeInsetsMake(double top, double left, double bottom, double right)
{
    return EdgeInsets(left, top, right, bottom);
}

} // namespace sv
