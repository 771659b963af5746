// Defines the window's logging categories (see Logging.h).
#include "shell/browser/Logging.h"

Q_LOGGING_CATEGORY(lcBrowser, "sorvane.browser", QtCriticalMsg)
