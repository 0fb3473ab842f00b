#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMap)
// One debug line per drawn frame, off unless asked for ("skyvane.map.frames.debug=true"):
// the rest benchmark counts them.
Q_DECLARE_LOGGING_CATEGORY(lcMapFrames)
