#include "FilterLogging.h"

Q_LOGGING_CATEGORY(lcFilters, "skyvane.filters")
