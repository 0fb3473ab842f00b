#include <DataManagers/DataManagersLogging.h>

Q_LOGGING_CATEGORY(lcDataManagers, "skyvane.datamanagers")
