#include "LiveTrafficLogging.h"

Q_LOGGING_CATEGORY(lcLiveTraffic, "skyvane.livetraffic")
