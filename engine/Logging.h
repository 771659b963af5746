#pragma once

// The engine's logging category. Like every category of the program it is quiet unless asked
// for, e.g. QT_LOGGING_RULES="sorvane.*=true"; the names are listed in README.md.

#include <QLoggingCategory>

// sorvane.watcher: topics given up, clicks the page never answered, stuck or failing forum pages.
Q_DECLARE_LOGGING_CATEGORY(lcWatcher)
