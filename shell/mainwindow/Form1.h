#pragma once

// Form1, the program's one window. Its controls keep their names, as object names and in their
// members (Command1 is m_command1); which is which:
//   Command1     "开启删帖机": Start. Running on, the forum named in Text1 loaded in WebBrowser1;
//                shown pressed while running, and pressed again restarts with Text1's forum
//   Command2     "关闭删帖机": Stop. Running off; pages still loading are handled all the same;
//                shown pressed while stopped
//   Command4     "退出": Exit, as closing the window does; nothing is saved then, data.dat is current
//   Text1        the forum name (贴吧名, captioned by Label1) that Start puts in the forum page address
//   Frame1       "违规词汇库", the box around the keyword controls: List1, Command3, Text2, Label2
//   List1        the banned words, sorted, one tick box each; ticks only mark words for Command3
//   Command3     "删除所有打钩词汇": deletes the ticked words; enabled again by a click in List1
//   Text2        a new banned word, stored with Enter (captioned by Label2, "增加违规词汇：")
//   WebBrowser1  the visible browser: the moderator logs in here, and the forum page is watched here
//   WebBrowser2  the deleting browser, 9 by 9 pixels inside Command2: opens each matching topic
//                and clicks its "删除主题"
//   Timer1       ticks every 10 s; each tick reloads the forum page while Running
//   Label3       the instruction line above WebBrowser1
//   Label4       the status line below WebBrowser1 (StatusLine); a double-click opens the history
//   Label5       the credit line at the top right

#include "app/Moderator.h"
#include "shell/Settings.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;
class QWebEngineProfile;

namespace sorvane {

class HistoryWindow;
struct QueueDecision;
struct SendGate;
class Notifier;
class QtEventLoop;
class RulesWindow;
class StatusLine;
class TrayIcon;
class WebBrowser;

// The program's one window: it shows what the Moderator says and forwards what the moderator
// does. Every control carries its name as object name (Command1, List1...).
class Form1 : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TimerIntervalMs = 10000;
    static constexpr int TwipsPerPixel = 15;
    // List1 keeps each entry as read or typed under this role; an entry that shows nothing (a
    // blank line of data.dat) is shown by a caption instead.
    static constexpr int KeywordEntryRole = Qt::UserRole + 1;

    // The profile holds the login both browsers share and must outlive the window.
    Form1(QWebEngineProfile *profile, Settings settings, QString dataFilePath, QWidget *parent = nullptr);
    ~Form1() override;

    // The tool's work: the cycle over both browsers, the list, the history and the queue.
    Moderator &App() { return *m_app; }
    const Moderator &App() const { return *m_app; }

    // Start-up, after the single-copy check and the list's loading: open the start page.
    void OpenStartPage();
    // Opens the matching rules window, or brings it to the front (List1's context menu, or a
    // double-click on Label5).
    void ShowRules();
    RulesWindow *Rules() { return EnsureRulesWindow(); }

    // How the program ends at once (Exit, or any request to close the window). Tests put their
    // own here, since there is no application loop of theirs to leave.
    void SetEndProgram(std::function<void()> endProgram) { m_endProgram = std::move(endProgram); }

    // Where the history of what the tool did is appended (by default beside the login); the
    // windows over the old file close.
    void SetHistoryPath(const QString &path);
    // Opens the history window, or brings it to the front (double-click on Label4).
    void ShowHistory();
    // The history window once it was opened; nullptr before.
    HistoryWindow *HistoryView() const { return m_historyWindow; }

    // The window title once the cycle has sent count topics.
    static QString TitleFor(std::int32_t count);
    // The window's font, which every control with text uses.
    static QFont WindowFont();
    // Brings the window to the front, from the tray or a clicked desktop notification.
    void ShowWindow();
    // Watch-only (试运行：全部只记录，不删除): every match only recorded. Kept with the matching
    // rules; the tray's switch and the status line follow it. Turning it off first shows the
    // recorded topics that would be sent (SendGate); cancelled, it stays on.
    void SetWatchOnly(bool on);
    // Topics waiting for review: the tray shows the count, and the first after an empty queue is
    // announced on the desktop.
    void SetReviewQueueLength(int length, const QString &firstTitle = {});
    TrayIcon *Tray() const { return m_tray; }
    Notifier *Notices() const { return m_notifier; }
    WebBrowser *Browser1() const { return m_webBrowser1; }
    WebBrowser *Browser2() const { return m_webBrowser2; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls(QWebEngineProfile *profile);
    void ConnectBrowsers();
    void ApplyTabOrder();
    void Start();
    void Stop();
    void Exit();
    // Form1Keywords.cpp: List1 over the Moderator's list.
    void ConnectKeywords();
    void AddKeyword();
    void DeleteTickedKeywords();
    QListWidgetItem *KeywordItem(const QString &entry) const;
    RulesWindow *EnsureRulesWindow();
    // Form1Tray.cpp: the status line, the tray, the notifications and the pressed-in Start or Stop.
    void ConnectDesktop();
    void ShowRunState(bool running);
    // Form1Queue.cpp: the review queue page's decisions.
    void ConnectQueuePage();
    void DeleteQueued(const QList<QueuedTopic> &topics);
    // 撤销 of a dismissal (the topics restored to the queue) or of an exception (removed, after
    // the preview of what that sends).
    void UndoDecision(const QueueDecision &decision);
    // The preview before a change of the rules that sends recorded topics: unticked ones dismissed.
    SendGate SendGateFor();

    Settings m_settings;
    QLabel *m_label5 = nullptr;
    std::function<void()> m_endProgram;

    QTimer *m_timer1 = nullptr;
    QPushButton *m_command1 = nullptr;
    QPushButton *m_command2 = nullptr;
    QPushButton *m_command3 = nullptr;
    QPushButton *m_command4 = nullptr;
    QLineEdit *m_text1 = nullptr;
    QLineEdit *m_text2 = nullptr;
    QListWidget *m_list1 = nullptr;
    QGroupBox *m_frame1 = nullptr;
    WebBrowser *m_webBrowser1 = nullptr;
    WebBrowser *m_webBrowser2 = nullptr;
    StatusLine *m_status = nullptr; // Label4's text
    HistoryWindow *m_historyWindow = nullptr;
    RulesWindow *m_rulesWindow = nullptr;
    TrayIcon *m_tray = nullptr;
    Notifier *m_notifier = nullptr;

    std::unique_ptr<QtEventLoop> m_loop;
    std::unique_ptr<Moderator> m_app;
};

} // namespace sorvane
