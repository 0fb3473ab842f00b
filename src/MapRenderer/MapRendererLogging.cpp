#include <MapRenderer/MapRendererLogging.h>

Q_LOGGING_CATEGORY(lcMapRenderer, "skyvane.maprenderer")
Q_LOGGING_CATEGORY(lcMapRendererFrames, "skyvane.maprenderer.frames", QtWarningMsg)
