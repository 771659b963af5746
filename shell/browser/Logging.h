#pragma once

// The window's logging categories (the shell library's, shell/browser/ included). Like every
// category of the program they are quiet unless asked for, e.g. QT_LOGGING_RULES="sorvane.*=true";
// the names are listed in README.md.

#include <QLoggingCategory>

// sorvane.browser: refused navigations, pages that could not be read, clicks left unanswered,
// page processes that ended.
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
