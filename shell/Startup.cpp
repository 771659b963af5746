// What has to happen before the window: the browser engine's settings and the shared profile.
#include "shell/Startup.h"

#include <QCoreApplication>
#include <QWebEngineProfile>

#include <unistd.h>

namespace sorvane {

void PrepareBrowserEngine()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

QWebEngineProfile *CreateSharedProfile(QObject *parent)
{
    auto *profile = new QWebEngineProfile(QStringLiteral("sorvane"), parent);
    // A login made once stays, as it would in the moderator's own browser.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
    return profile;
}

} // namespace sorvane
