#pragma once

// The keyword library's logging category. Like every category of the program it is quiet unless
// asked for, e.g. QT_LOGGING_RULES="sorvane.*=true"; the names are listed in README.md.

#include <QLoggingCategory>

// sorvane.keywords: data.dat that could not be read or saved.
Q_DECLARE_LOGGING_CATEGORY(lcKeywords)
