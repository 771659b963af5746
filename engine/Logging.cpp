// Defines the engine's logging category (see Logging.h).
#include "engine/Logging.h"

Q_LOGGING_CATEGORY(lcWatcher, "sorvane.watcher", QtCriticalMsg)
