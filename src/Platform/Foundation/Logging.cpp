#include <Platform/Foundation/Logging.h>

Q_LOGGING_CATEGORY(lcFoundation, "skyvane.platform.foundation")
