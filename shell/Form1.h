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

#include "engine/EventLoop.h"
#include "engine/ForumReloader.h"
#include "engine/ForumWatcher.h"
#include "engine/LoggedOutDetector.h"
#include "engine/TopicDeleter.h"
#include "engine/TopicDispatch.h"
#include "history/HistoryRecorder.h"
#include "keywords/MatchRulesFiles.h"
#include "shell/Settings.h"

#include <QDate>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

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
class ReviewQueue;
struct QueueDecision;
struct QueuedTopic;
struct SendGate;
class MatchRules;
class Notifier;
class RulesWindow;
class StatusLine;
class TrayIcon;
class WebBrowser;

// The program's one window. Every control carries its name as object name (Command1, List1...).
class Form1 : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TimerIntervalMs = 10000;
    static constexpr int TwipsPerPixel = 15;

    // The profile holds the login both browsers share and must outlive the window.
    Form1(QWebEngineProfile *profile, Settings settings, QString dataFilePath, QWidget *parent = nullptr);
    ~Form1() override;

    // Start-up, after the single-copy check: fill the list from the keyword file, then open the
    // start page.
    void LoadKeywords();
    void OpenStartPage();
    // Where saves of the list go from now on, when that is not where LoadKeywords read it.
    void SetDataFilePath(QString dataFilePath) { m_dataFilePath = std::move(dataFilePath); }
    // Where saves go instead once the folder of the data file refuses it (see LocateKeywordFile).
    void SetKeywordFallbackPath(QString path) { m_keywordFallbackPath = std::move(path); }
    // Where the matching rules (sorvane.conf, exceptions.txt) are read and saved; by default beside
    // the data.dat LoadKeywords reads. Set before LoadKeywords.
    void SetMatchRulesLocation(const MatchRulesLocation &location) { m_rulesLocation = location; }
    // Opens the matching rules window, or brings it to the front (List1's context menu, or a
    // double-click on Label5).
    void ShowRules();
    RulesWindow *Rules() { return EnsureRulesWindow(); }
    // The matching rules the watcher follows; made by LoadKeywords, or here when first asked for.
    MatchRules &MatchingRules() { return *EnsureMatchRules(); }
    // data.dat was there at start-up but could not be read: nothing is saved over it this run.
    bool KeywordFileUnreadable() const { return m_keywordFileUnreadable.has_value(); }
    const QString &KeywordSavePath() const { return m_dataFilePath; }

    QString ForumPageAddress() const;
    bool Running() const { return m_running; }
    QStringList Keywords() const;

    // How the program ends at once (Exit, or any request to close the window). Tests put their
    // own here, since there is no application loop of theirs to leave.
    void SetEndProgram(std::function<void()> endProgram) { m_endProgram = std::move(endProgram); }

    // Where the history of what the tool did is appended (by default beside the login).
    void SetHistoryPath(const QString &path);
    const QString &HistoryPath() const { return m_history->Path(); }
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
    bool WatchOnly() const { return m_watchOnly; }
    // Topics waiting for review: the tray shows the count, and the first after an empty queue is
    // announced on the desktop.
    void SetReviewQueueLength(int length, const QString &firstTitle = {});
    // The review queue's 删除 (Form1Review.cpp): the topic is sent to WebBrowser2 as a match is,
    // running or stopped, and recorded as sent by hand. False when it is not the forum's, or is
    // already waiting, on its way or clicked.
    bool SendForDeletion(const QString &address, const QString &text, const QString &keyword);
    // Topics gone from the forum and topics given up since midnight: those the history holds from
    // before this run started, and those of this run.
    int GoneToday() const { return m_goneBeforeStart + m_goneToday; }
    int GivenUpToday() const { return m_givenUpBeforeStart + m_givenUpToday; }
    ReviewQueue *Review() const { return m_review; }
    TrayIcon *Tray() const { return m_tray; }
    Notifier *Notices() const { return m_notifier; }

    const ForumWatcher &Watcher() const { return *m_watcher; }
    ForumWatcher &Watcher() { return *m_watcher; }
    WebBrowser *Browser1() const { return m_webBrowser1; }
    WebBrowser *Browser2() const { return m_webBrowser2; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls(QWebEngineProfile *profile);
    void ApplyTabOrder();
    void Start();
    void Stop();
    void Exit();
    void AddKeyword();
    void DeleteTickedKeywords();
    void SaveKeywords();
    void KeywordsChanged();
    MatchRules *EnsureMatchRules();
    RulesWindow *EnsureRulesWindow();
    void RulesChanged();
    QListWidgetItem *KeywordItem(const QString &entry) const;
    void WatchOnlyChanged();
    void RulesNoticeChanged(const QString &notice);
    void Record(const TopicEvent &event);
    void Record(const HistoryEntry &entry);
    void RecordWarning(const QString &message);
    // Form1Tray.cpp: the tray, the notifications and the pressed-in Start or Stop.
    void ConnectTray();
    void ShowRunState();
    void CountToday(const TopicEvent &event);
    void RollDay();
    // Today's figures from before this run, once the history has been read (again).
    void CountTodayBeforeStart(bool rebuilt);
    void ShowToday();
    // A file that cannot be read or written (detail says why) or, with an empty detail, that can
    // be again: the desktop notice goes when no such file is left.
    enum FileTrouble { HistoryTrouble = 1, KeywordsTrouble = 2, RulesTrouble = 4 };
    void SetFileTrouble(FileTrouble which, const QString &detail);
    // Form1Queue.cpp: the review queue's length, rules and forum reads, and its page's decisions.
    void ConnectReview();
    void ConnectQueuePage();
    void ReviewQueueChanged();
    void DeleteQueued(const QList<QueuedTopic> &topics);
    void DismissQueued(const QList<QueuedTopic> &topics);
    // 撤销 of a dismissal (the topics restored to the queue) or of an exception (removed, after
    // the preview of what that sends).
    void UndoDecision(const QueueDecision &decision);
    // The preview before a change of the rules that sends recorded topics: unticked ones dismissed.
    SendGate SendGateFor();

    Settings m_settings;
    QString m_dataFilePath;
    QString m_keywordFallbackPath;
    std::optional<MatchRulesLocation> m_rulesLocation;
    MatchRules *m_matchRules = nullptr;
    RulesWindow *m_rulesWindow = nullptr;
    // Why data.dat could not be read at start-up; set, no save goes to it this run.
    std::optional<QString> m_keywordFileUnreadable;
    QLabel *m_label5 = nullptr;
    bool m_running = false;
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
    ReviewQueue *m_review = nullptr; // the history's topics and the review queue, shared by its views
    int m_reviewLengthShown = 0;     // the queue's length as the tray and the desktop last heard it
    TrayIcon *m_tray = nullptr;
    Notifier *m_notifier = nullptr;
    int m_fileTroubles = 0; // FileTrouble flags
    bool m_watchOnly = false;
    QDate m_today;
    qint64 m_startedAtMs = QDateTime::currentMSecsSinceEpoch();
    int m_goneBeforeStart = 0; // today, from the history, before this run started
    int m_givenUpBeforeStart = 0;
    int m_goneToday = 0; // today, in this run
    int m_givenUpToday = 0;
    std::unique_ptr<HistoryRecorder> m_history;
    QString m_forumName; // as Start used it

    std::unique_ptr<QtEventLoop> m_loop;
    std::unique_ptr<ForumReloader> m_reloader;
    std::unique_ptr<LoggedOutDetector> m_loggedOut;
    std::unique_ptr<TopicDispatch> m_dispatch;
    std::unique_ptr<ForumWatcher> m_watcher;
    std::unique_ptr<TopicDeleter> m_deleter;
};

} // namespace sorvane
