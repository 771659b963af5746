// The single-copy lock, and the message a second copy shows before it ends.
#include "shell/SingleCopyGuard.h"

#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>

namespace sorvane {

SingleCopyGuard::SingleCopyGuard(QString lockPath)
    : m_path(std::move(lockPath))
{}

QString SingleCopyGuard::DefaultLockPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    return QDir(runtime).filePath(QStringLiteral("sorvane.lock"));
}

bool SingleCopyGuard::Acquire()
{
    if (m_path.isEmpty())
        return false;
    m_lock = std::make_unique<QLockFile>(m_path);
    // Never stale by age: only a dead holder frees the lock.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

void ShowAlreadyRunningMessage()
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                    QStringLiteral("该程序已经运行，禁止重复运行！"), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("AlreadyRunningMessage"));
    box.exec();
}

} // namespace sorvane
