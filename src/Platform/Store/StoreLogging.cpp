#include <Platform/Store/StoreLogging.h>

Q_LOGGING_CATEGORY(lcStore, "skyvane.platform.store")
