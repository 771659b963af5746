#pragma once

#include <QLoggingCategory>

// Quiet unless asked for, e.g. QT_LOGGING_RULES="sorvane.*=true".
Q_DECLARE_LOGGING_CATEGORY(lcBrowser)
