#include "MapRendererLogging.h"

Q_LOGGING_CATEGORY(lcMapRenderer, "skyvane.maprenderer")
