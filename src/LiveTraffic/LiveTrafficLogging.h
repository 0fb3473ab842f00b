#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcLiveTraffic)
// One debug line per live reply applied, off unless asked for
// ("skyvane.livetraffic.polls.debug=true"): the launch benchmark reads it.
Q_DECLARE_LOGGING_CATEGORY(lcLiveTrafficPolls)
