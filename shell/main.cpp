// The program: the single-copy check, then the window with its keyword file and start page.
#include "keywords/KeywordFileLocation.h"
#include "shell/Settings.h"
#include "shell/SingleCopyGuard.h"
#include "shell/Startup.h"
#include "shell/mainwindow/Form1.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QWebEngineProfile>

#include <memory>

int main(int argc, char *argv[])
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sorvane"));
    QApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(SORVANE_APP_ID));
    QIcon icon;
    for (QDirIterator it(QStringLiteral(":/sorvane/icons")); it.hasNext();)
        icon.addFile(it.next());
    QApplication::setWindowIcon(icon);
    sorvane::InstallQtTranslations();

    // Checked before the browser engine starts, so a second copy touches neither the shared
    // profile nor data.dat.
    sorvane::SingleCopyGuard guard;
    if (!guard.Acquire()) {
        sorvane::ShowAlreadyRunningMessage();
        return 1;
    }

    std::unique_ptr<QWebEngineProfile> profile(sorvane::CreateSharedProfile());
    int result = 0;
    {
        // An installed copy may read an old data.dat beside itself, but saves to the user's folder.
        const sorvane::KeywordFileLocation keywordFile = sorvane::LocateKeywordFile();
        sorvane::Form1 form(profile.get(), sorvane::Settings::FromEnvironment(), keywordFile.load);
        form.App().SetMatchRulesLocation(sorvane::LocateMatchRules(keywordFile));
        form.App().LoadKeywords();
        form.App().SetKeywordSavePath(keywordFile.save);
        form.App().SetKeywordFallbackPath(keywordFile.fallback);
        form.OpenStartPage();
        form.show();
        result = app.exec();
    } // the window and its pages go before the profile
    return result;
}
