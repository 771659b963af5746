// Reads the forum host and the start page from the environment, with the built-in values as default.
#include "shell/Settings.h"

#include <QtGlobal>

namespace sorvane {

namespace {
QString Setting(const char *variable, const char *builtIn)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromUtf8(builtIn) : value;
}
} // namespace

Settings Settings::FromEnvironment()
{
    return {Setting("SORVANE_FORUM_HOST", SORVANE_DEFAULT_FORUM_HOST),
            Setting("SORVANE_START_PAGE", SORVANE_DEFAULT_START_PAGE)};
}

} // namespace sorvane
