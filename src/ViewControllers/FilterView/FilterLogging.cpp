#include <ViewControllers/FilterView/FilterLogging.h>

Q_LOGGING_CATEGORY(lcFilters, "skyvane.filters")
