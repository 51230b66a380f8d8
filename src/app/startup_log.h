#pragma once
// The start-up log category ("tessaron.startup", warnings and above unless QT_LOGGING_RULES asks for
// more): start-up and shut-down, the recovery of record files left unfinished, and the first pictures
// of the live view after a login.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcStartup)
