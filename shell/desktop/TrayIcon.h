#pragma once

// The tray icon: the tool's state at a glance, its figures in the tooltip, and a menu for what the
// moderator does most without finding the window.

#include <QObject>
#include <QString>

#include <optional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace sorvane {

// The icon's state, from the quietest to the one that needs a person.
enum class TrayState {
    Stopped,
    Running,
    NeedsAttention,
};

// Owns the menu and the tooltip always; the QSystemTrayIcon only shows where the desktop has a
// system tray (none in CI or a bare X session: then nothing shows and nothing fails). The menu's
// actions carry object names (TrayStart, TrayStop, TrayWatchOnly, TrayShowWindow, TrayHistory,
// TrayRules) and only emit signals: the window acts on them.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(QObject *parent = nullptr);
    ~TrayIcon() override;

    void SetRunning(bool running);
    // A problem that needs the moderator (the status line's warning); empty when none.
    void SetAttention(const QString &problem);
    // The title's count of sendings (已删帖：N次).
    void SetSentCount(int count);
    // Topics that left the forum after their deletion, and topics given up, today.
    void SetToday(int gone, int givenUp);
    // Topics waiting in the review queue; nothing when the tool has no queue.
    void SetReviewQueueLength(std::optional<int> length);
    void SetWatchOnly(bool on);

    TrayState State() const;
    QString ToolTip() const;
    QMenu *Menu() const { return m_menu; }
    // Whether an icon is shown: false where the desktop has no system tray.
    bool Shown() const;

signals:
    void StartRequested();
    void StopRequested();
    void WatchOnlyRequested(bool on);
    void ShowWindowRequested();
    void HistoryRequested();
    void RulesRequested();

private:
    void Update();

    QMenu *m_menu = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
    QAction *m_start = nullptr;
    QAction *m_stop = nullptr;
    QAction *m_watchOnly = nullptr;
    bool m_running = false;
    QString m_attention;
    int m_sentCount = 0;
    int m_goneToday = 0;
    int m_givenUpToday = 0;
    std::optional<int> m_reviewQueue;
    std::optional<TrayState> m_shownState;
};

} // namespace sorvane
