// Desktop notifications: which kinds, how often, what they say, and the clicks on them.
#include "shell/desktop/Notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariantMap>

#include <memory>

namespace sorvane {

namespace {

QString Body(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::SessionExpired: return QStringLiteral("请在删帖机窗口的网页里重新登录吧主号。");
    case NoticeKind::ForumPageFailing: return QStringLiteral("删帖机会继续重试。");
    case NoticeKind::FileProblem: return QStringLiteral("详情见删帖机窗口下方的状态栏。");
    case NoticeKind::ReviewQueued: return QStringLiteral("请在删帖机里决定删除还是保留。");
    }
    return {};
}

// Urgency hint: 1 normal, 2 critical (stays until the moderator sees it).
uchar Urgency(NoticeKind kind)
{
    return kind == NoticeKind::SessionExpired || kind == NoticeKind::FileProblem ? 2 : 1;
}

} // namespace

QString Notifier::ServiceName()
{
    return QStringLiteral("org.freedesktop.Notifications");
}

QString Notifier::ObjectPath()
{
    return QStringLiteral("/org/freedesktop/Notifications");
}

QString Notifier::InterfaceName()
{
    return QStringLiteral("org.freedesktop.Notifications");
}

QString Notifier::Summary(NoticeKind kind)
{
    switch (kind) {
    case NoticeKind::SessionExpired: return QStringLiteral("删帖机：登录可能已失效");
    case NoticeKind::ForumPageFailing: return QStringLiteral("删帖机：论坛页超过 5 分钟打不开");
    case NoticeKind::FileProblem: return QStringLiteral("删帖机：文件无法读写");
    case NoticeKind::ReviewQueued: return QStringLiteral("删帖机：有主题等待审核");
    }
    return {};
}

Notifier::Notifier(const QDBusConnection &bus, Clock clock, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        m_clock = [started] { return started->elapsed(); };
    }
    // No sender named: matching on the service's name would ask the bus for its owner and wait.
    // Only the ids of our own notifications are acted on.
    if (m_bus.isConnected()) {
        m_bus.connect(QString(), ObjectPath(), InterfaceName(), QStringLiteral("ActionInvoked"), this,
                      SLOT(OnActionInvoked(uint, QString)));
        m_bus.connect(QString(), ObjectPath(), InterfaceName(), QStringLiteral("NotificationClosed"), this,
                      SLOT(OnNotificationClosed(uint, uint)));
    }
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &Notifier::Poll);
}

Notifier::~Notifier()
{
    CloseAll();
}

QDBusConnection Notifier::SessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QDBusConnection::sessionBus();
    // The per-user bus of systemd sessions has a fixed place; anything else would be started on
    // demand (X11 autolaunch), which is not ours to do.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString userBus = runtimeDir + QStringLiteral("/bus");
    if (!runtimeDir.isEmpty() && QFileInfo(userBus).exists())
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=") + userBus,
                                             QStringLiteral("sorvane-user-bus"));
    return QDBusConnection(QStringLiteral("sorvane-no-bus"));
}

bool Notifier::Notify(NoticeKind kind, const QString &detail)
{
    const qint64 now = m_clock();
    const auto last = m_lastSentAtMs.constFind(int(kind));
    if (last != m_lastSentAtMs.constEnd() && now - *last < RepeatAfterMs)
        return false;
    m_lastSentAtMs.insert(int(kind), now);
    if (!m_bus.isConnected())
        return false;

    QString body = detail.trimmed().toHtmlEscaped();
    if (!body.isEmpty())
        body += QLatin1Char('\n');
    body += Body(kind).toHtmlEscaped();
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(Urgency(kind)));
    const QString desktopEntry = QGuiApplication::desktopFileName();
    if (!desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry);

    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName(), ObjectPath(), InterfaceName(),
                                                       QStringLiteral("Notify"));
    call << QStringLiteral("Sorvane") << uint(0)
         << QStringLiteral("sorvane") /* the installed icon's name */ << Summary(kind) << body
         << QStringList{QStringLiteral("default"), QStringLiteral("打开删帖机")} << hints << int(-1);
    // Nothing waits for the answer; it only tells which clicks are on our notifications and what
    // to close later.
    const quint64 number = ++m_calls;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, kind, number](QDBusPendingCallWatcher *finished) {
                const QDBusPendingReply<uint> reply = *finished;
                finished->deleteLater();
                if (!reply.isValid())
                    return;
                if (m_clearedAtCall.value(int(kind)) >= number)
                    Close(reply.value()); // over before it was even shown
                else
                    m_open.insert(reply.value(), int(kind));
            });
    ++m_sent;
    return true;
}

void Notifier::Clear(NoticeKind kind)
{
    // A login lost again after it came back is news, however soon: each loss is told.
    if (kind == NoticeKind::SessionExpired)
        m_lastSentAtMs.remove(int(kind));
    m_clearedAtCall.insert(int(kind), m_calls);
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (it.value() == int(kind)) {
            Close(it.key());
            it = m_open.erase(it);
        } else {
            ++it;
        }
    }
}

void Notifier::CloseAll()
{
    for (NoticeKind kind : {NoticeKind::SessionExpired, NoticeKind::ForumPageFailing, NoticeKind::FileProblem,
                            NoticeKind::ReviewQueued})
        Clear(kind);
}

void Notifier::Close(uint id)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName(), ObjectPath(), InterfaceName(),
                                                       QStringLiteral("CloseNotification"));
    call << id;
    // Sent and forgotten: one the moderator already closed answers with an error nobody reads.
    call.setAutoStartService(false);
    m_bus.send(call);
}

void Notifier::SetForumPageFailing(bool failing, const QString &detail)
{
    if (!failing) {
        m_failingSinceMs.reset();
        m_poll.stop();
        Clear(NoticeKind::ForumPageFailing);
        return;
    }
    m_failingDetail = detail;
    if (!m_failingSinceMs) {
        m_failingSinceMs = m_clock();
        m_poll.start();
    }
    Poll();
}

void Notifier::Poll()
{
    if (m_failingSinceMs && m_clock() - *m_failingSinceMs > ForumFailingAfterMs)
        Notify(NoticeKind::ForumPageFailing, m_failingDetail);
}

void Notifier::SetReviewQueueLength(int length, const QString &firstTitle)
{
    const bool first = m_reviewQueueLength == 0 && length > 0;
    m_reviewQueueLength = length;
    if (first)
        Notify(NoticeKind::ReviewQueued, firstTitle);
    else if (length == 0)
        Clear(NoticeKind::ReviewQueued);
}

void Notifier::OnActionInvoked(uint id, const QString &actionKey)
{
    if (m_open.contains(id) && actionKey == QLatin1String("default"))
        emit ShowWindowRequested();
}

void Notifier::OnNotificationClosed(uint id, uint /*reason*/)
{
    m_open.remove(id);
}

} // namespace sorvane
