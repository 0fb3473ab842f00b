#pragma once

// Where the detail pane stands. The raw values are ordered: a move to a smaller value is a
// downward move, and other screens pass the raw value (the airport board does).
enum class PaneState : int { Closed = 0, Preview = 1, Open = 2 };

// The screen edge at which the tablet's side pane docks.
enum class PaneEdge : int { Left = 0, Right = 1 };
