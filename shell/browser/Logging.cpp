#include "shell/browser/Logging.h"

Q_LOGGING_CATEGORY(lcBrowser, "sorvane.browser", QtCriticalMsg)
