#include <Platform/Map/MapLogging.h>

Q_LOGGING_CATEGORY(lcMap, "skyvane.map")
Q_LOGGING_CATEGORY(lcMapFrames, "skyvane.map.frames", QtWarningMsg)
