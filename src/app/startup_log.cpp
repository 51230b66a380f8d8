/*
 * Gives lcStartup its single definition; debug and info messages stay off by default.
 */
#include "app/startup_log.h"

Q_LOGGING_CATEGORY(lcStartup, "tessaron.startup", QtWarningMsg)
