#include "Form1.h"
#include "KeywordFile.h"
#include "Settings.h"
#include "SingleCopyGuard.h"
#include "Startup.h"

#include <QApplication>
#include <QWebEngineProfile>

#include <memory>

int main(int argc, char *argv[])
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sorvane"));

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
        sorvane::Form1 form(profile.get(), sorvane::Settings::FromEnvironment(), sorvane::DataFilePath());
        form.LoadKeywords();
        form.OpenStartPage();
        form.show();
        result = app.exec();
    } // the window and its pages go before the profile
    return result;
}
