#pragma once

// The single-copy guard: one running copy of the program per user.

#include <QLockFile>
#include <QString>

#include <memory>

namespace sorvane {

// Lets one copy of the program run per user. The lock lives in the user's runtime folder and
// names the holder's process, so a copy that crashed does not block the next start.
class SingleCopyGuard
{
public:
    explicit SingleCopyGuard(QString lockPath = DefaultLockPath());

    // True when this copy may run. False when another copy holds the lock, and also when the
    // check cannot be made at all.
    bool Acquire();

    static QString DefaultLockPath();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// The one message the program shows: modal, error icon, one OK button; returns once dismissed.
void ShowAlreadyRunningMessage();

} // namespace sorvane
