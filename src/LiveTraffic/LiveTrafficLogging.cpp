#include <LiveTraffic/LiveTrafficLogging.h>

Q_LOGGING_CATEGORY(lcLiveTraffic, "skyvane.livetraffic")
Q_LOGGING_CATEGORY(lcLiveTrafficPolls, "skyvane.livetraffic.polls", QtWarningMsg)
