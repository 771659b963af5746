#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace sorvane::testing {

// The window's control of that object name (Command1, List1...); a test without it cannot go on.
template <typename T> T *Child(const QObject *window, const char *name)
{
    auto *child = window->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no control %s", name);
    return child;
}

} // namespace sorvane::testing
