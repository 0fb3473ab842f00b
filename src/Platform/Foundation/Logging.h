#pragma once

#include <QLoggingCategory>

// Logging categories of the platform layer; each subsystem declares its own beside its code.
Q_DECLARE_LOGGING_CATEGORY(lcFoundation)
