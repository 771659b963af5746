#pragma once

// A private D-Bus session bus (Debian's dbus-daemon) and a stand-in freedesktop notification
// service on it, which records every notification it is sent and every one it is asked to close,
// and can click or dismiss one.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <vector>

namespace sorvane::testing {

// A session bus of the test's own, ended with it.
class PrivateBus
{
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }

    // Starts the daemon; false when it is not there or gives no address.
    bool Start()
    {
        m_daemon.start(
            QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000))
            return false;
        while (!m_daemon.canReadLine()) {
            if (!m_daemon.waitForReadyRead(10000))
                return false;
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }

    const QString &Address() const { return m_address; }

    // A new connection of its own to this bus.
    QDBusConnection Connect(const QString &name) const
    {
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
};

// One Notify call as the service received it.
struct ReceivedNotice
{
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
    uint id = 0;
};

// org.freedesktop.Notifications at /org/freedesktop/Notifications on its own connection.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationService(const QDBusConnection &bus)
        : m_bus(bus)
    {}
    ~NotificationService() override { Unregister(); }

    bool Register()
    {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportScriptableSlots)
               && m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void Unregister()
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    // A click on the notification with this id, on action key (the notification itself: "default").
    void Invoke(uint id, const QString &key = QStringLiteral("default"))
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << key;
        m_bus.send(signal);
    }

    // The moderator closes the notification with this id (reason 2: dismissed by the user).
    void Dismiss(uint id)
    {
        dismissed.push_back(id);
        EmitClosed(id, 2);
    }

    bool WasClosed(uint id) const { return std::find(closed.begin(), closed.end(), id) != closed.end(); }

    // The notifications shown: sent and neither closed by the program nor dismissed.
    std::vector<uint> Shown() const
    {
        std::vector<uint> ids;
        for (const ReceivedNotice &notice : received) {
            if (!WasClosed(notice.id)
                && std::find(dismissed.begin(), dismissed.end(), notice.id) == dismissed.end())
                ids.push_back(notice.id);
        }
        return ids;
    }

    std::vector<ReceivedNotice> received;
    // The ids of CloseNotification calls, in order, and of the notifications dismissed.
    std::vector<uint> closed;
    std::vector<uint> dismissed;

public slots:
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &appIcon,
                             const QString &summary, const QString &body, const QStringList &actions,
                             const QVariantMap &hints, int expireTimeout)
    {
        received.push_back(
            {appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, ++m_lastId});
        return m_lastId;
    }
    Q_SCRIPTABLE void CloseNotification(uint id)
    {
        closed.push_back(id);
        EmitClosed(id, 3); // reason 3: closed by a call to CloseNotification
    }
    Q_SCRIPTABLE QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }

private:
    void EmitClosed(uint id, uint reason)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("NotificationClosed"));
        signal << id << reason;
        m_bus.send(signal);
    }

    QDBusConnection m_bus;
    uint m_lastId = 100;
};

} // namespace sorvane::testing
