// What has to happen before the window: the browser engine's settings, the shared profile and
// Qt's Chinese translations.
#include "shell/Startup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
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

bool InstallQtTranslations()
{
    // The window speaks Chinese whatever the desktop's language, and so do Qt's own texts: the
    // widgets' (qtbase) and the web pages' context menus (qtwebengine).
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool base = false;
    for (const QString &catalog : {QStringLiteral("qtbase_zh_CN"), QStringLiteral("qtwebengine_zh_CN")}) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (!translator->load(catalog, folder) || !QCoreApplication::installTranslator(translator)) {
            delete translator;
            continue;
        }
        base = base || catalog.startsWith(QLatin1String("qtbase"));
    }
    return base;
}

} // namespace sorvane
