// Defines the window's logging categories (see Logging.h).
#include "shell/Logging.h"

Q_LOGGING_CATEGORY(lcBrowser, "sorvane.browser", QtCriticalMsg)
