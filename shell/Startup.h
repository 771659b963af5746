#pragma once

// Start-up steps of the browser engine that come before the window: its settings, and the profile
// both browsers share.

#include <QString>

class QWebEngineProfile;
class QObject;

namespace sorvane {

// Before QApplication exists: Chromium refuses to start its sandbox as root, so it runs
// without one only there.
void PrepareBrowserEngine();

// The profile both browsers share: named, so the login is kept on disk in the user's data
// folder and holds across restarts.
QWebEngineProfile *CreateSharedProfile(QObject *parent = nullptr);

} // namespace sorvane
