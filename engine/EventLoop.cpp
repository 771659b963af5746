// QtEventLoop: a monotonic clock, and tasks posted to Qt's event loop or its timers.
#include "engine/EventLoop.h"

#include <QElapsedTimer>
#include <QTimer>

#include <chrono>

namespace sorvane {

QtEventLoop::QtEventLoop(QObject *context)
    : m_context(context)
{}

qint64 QtEventLoop::NowMs() const
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void QtEventLoop::Post(std::function<void()> task)
{
    QTimer::singleShot(0, m_context, std::move(task));
}

void QtEventLoop::PostAfter(qint64 ms, std::function<void()> task)
{
    QTimer::singleShot(std::chrono::milliseconds(ms), m_context, std::move(task));
}

} // namespace sorvane
