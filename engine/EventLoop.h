#pragma once

// The cycle's clock and deferred work (EventLoop), and QtEventLoop, which runs them on Qt's event
// loop.

#include <QtGlobal>

#include <functional>

class QObject;

namespace sorvane {

// Time and deferred work, behind an interface so that tests can drive both by hand.
class EventLoop
{
public:
    virtual ~EventLoop() = default;
    // Monotonic milliseconds.
    virtual qint64 NowMs() const = 0;
    // Runs task once every event already pending has been handled.
    virtual void Post(std::function<void()> task) = 0;
    // Runs task after ms milliseconds.
    virtual void PostAfter(qint64 ms, std::function<void()> task) = 0;
};

// The real one: Qt's event loop and a monotonic clock. Tasks posted through it die with context.
class QtEventLoop final : public EventLoop
{
public:
    explicit QtEventLoop(QObject *context);
    qint64 NowMs() const override;
    void Post(std::function<void()> task) override;
    void PostAfter(qint64 ms, std::function<void()> task) override;

private:
    QObject *m_context;
};

} // namespace sorvane
