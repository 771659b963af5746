// What has to happen before the window: the browser engine's settings, the shared profile and
// Qt's Chinese translations.
#include "shell/Startup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>
#include <QWebEngineProfile>

#include <unistd.h>

namespace sorvane {

void PrepareBrowserEngine()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    const QByteArray asked = qgetenv("SORVANE_BROWSER_LOG");
    if (!asked.isEmpty() && asked != "0")
        return;
    // Chromium: fatal errors only.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) {
        flags += flags.isEmpty() ? "--log-level=3" : " --log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    // Qt WebEngine's block of GL and start-up settings and its note that the sandbox is off (Qt's
    // default category: the program's own lines have categories of their own), and the pages'
    // console messages (js). Rules from the environment override these.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false\n"
                                                    "default.info=false\n"
                                                    "js=false"));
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
