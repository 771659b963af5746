#pragma once

// Desktop notifications for what needs the moderator while the window is out of sight, through
// the freedesktop notification service on the session bus.

#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace sorvane {

// Why the moderator is asked to look.
enum class NoticeKind {
    SessionExpired,   // the login looks gone: the logged-out warning came on
    ForumPageFailing, // the forum page has failed for longer than ForumFailingAfterMs
    FileProblem,      // a data, rules or history file could not be read or written
    ReviewQueued,     // the first topic waiting for review after the queue was empty
};

// Sends org.freedesktop.Notifications.Notify, at most one of each kind per RepeatAfterMs (a lost
// login again once it was taken back, whenever it comes), and
// takes a notification back (CloseNotification) once what it tells of is over, and every one still
// shown when the notifier goes with the program.
// Every call is asynchronous: without a bus or a notification service nothing fails and nothing
// waits; the notice is simply not shown. Clicking a notification sent from here asks for the
// window (ShowWindowRequested). The body is escaped: many services read it as markup.
class Notifier : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 RepeatAfterMs = 10LL * 60 * 1000;
    static constexpr qint64 ForumFailingAfterMs = 5LL * 60 * 1000;
    // How often a failing forum page is looked at between its own reports.
    static constexpr int PollMs = 10000;

    static QString ServiceName();
    static QString ObjectPath();
    static QString InterfaceName();

    // Milliseconds of a steady clock (the tests set their own).
    using Clock = std::function<qint64()>;

    // bus: where the service is looked for; a connection that is not connected sends nothing.
    explicit Notifier(const QDBusConnection &bus, Clock clock = {}, QObject *parent = nullptr);
    // Closes the notifications still shown.
    ~Notifier() override;

    // The user's session bus, or a connection that is not connected when the session has none
    // (so nothing tries to start one).
    static QDBusConnection SessionBus();

    // Sends a notice of this kind unless one went out less than RepeatAfterMs ago. The detail
    // (a message, an address, a topic's title) is shown as text. True when it was sent.
    bool Notify(NoticeKind kind, const QString &detail);
    // What notices of this kind tell of is over: the ones shown are closed, and one whose id has
    // not come back yet is closed when it does.
    void Clear(NoticeKind kind);
    // Every notification of ours still shown is closed (the program ends).
    void CloseAll();

    // The forum page's state as the watcher reports it: failing (backing off) or not. Once it has
    // failed for longer than ForumFailingAfterMs, a notice goes out (checked at each report and
    // every PollMs); the page loading again takes it back.
    void SetForumPageFailing(bool failing, const QString &detail = {});
    // The length of the review queue; the first topic after an empty queue is announced, and the
    // notice is taken back when the queue is empty again.
    void SetReviewQueueLength(int length, const QString &firstTitle = {});

    // The title of a notice of this kind (the summary line).
    static QString Summary(NoticeKind kind);
    // How many calls went out (for diagnostics and tests).
    int SentCount() const { return m_sent; }
    // How many of ours are shown, as far as the service has told (for tests).
    int OpenCount() const { return int(m_open.size()); }

    // Checks the failing forum page now.
    void Poll();

signals:
    // A notification of ours was clicked.
    void ShowWindowRequested();

private slots:
    void OnActionInvoked(uint id, const QString &actionKey);
    void OnNotificationClosed(uint id, uint reason);

private:
    void Close(uint id);

    QDBusConnection m_bus;
    Clock m_clock;
    QHash<int, qint64> m_lastSentAtMs;
    // Our notifications the service has given an id and not closed: id to kind.
    QHash<uint, int> m_open;
    // Notify calls are numbered; a kind cleared at number n closes the answers of calls up to n.
    quint64 m_calls = 0;
    QHash<int, quint64> m_clearedAtCall;
    std::optional<qint64> m_failingSinceMs;
    QString m_failingDetail;
    int m_reviewQueueLength = 0;
    int m_sent = 0;
    QTimer m_poll;
};

} // namespace sorvane
