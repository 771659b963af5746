#include "engine/Logging.h"

Q_LOGGING_CATEGORY(lcWatcher, "sorvane.watcher", QtCriticalMsg)
