// Defines the keyword library's logging category (see Logging.h).
#include "keywords/Logging.h"

Q_LOGGING_CATEGORY(lcKeywords, "sorvane.keywords", QtCriticalMsg)
