#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMapRenderer)
// One debug line per drawn frame with its marker count, off unless asked for
// ("skyvane.maprenderer.frames.debug=true"): the launch benchmark reads it.
Q_DECLARE_LOGGING_CATEGORY(lcMapRendererFrames)
