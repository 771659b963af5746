#pragma once

// Start-up steps that come before the window: the browser engine's settings, the profile both
// browsers share, and Qt's own texts in Chinese.

#include <QString>

class QWebEngineProfile;
class QObject;

namespace sorvane {

// Before QApplication exists: Chromium refuses to start its sandbox as root, so it runs
// without one only there. The engine's own diagnostics (its GL settings, Chromium's warnings)
// stay out of the terminal unless SORVANE_BROWSER_LOG is set to a value other than 0; Qt's logging
// rules (QT_LOGGING_RULES) and a --log-level of one's own in QTWEBENGINE_CHROMIUM_FLAGS still win.
void PrepareBrowserEngine();

// The profile both browsers share: named, so the login is kept on disk in the user's data
// folder and holds across restarts.
QWebEngineProfile *CreateSharedProfile(QObject *parent = nullptr);

// Qt's own texts (standard buttons such as 确定 and 取消, dialogs, context menus) in Chinese, from
// Qt's translations folder (Debian's qt6-translations-l10n). The translator is the application's
// child. False, and Qt's English texts, when the translations are not installed.
bool InstallQtTranslations();

} // namespace sorvane
