#pragma once

// The tool's work, below any window: the watch, match and delete cycle over two browsers, the
// banned-word list and its matching rules, the history and today's figures, and the review queue.
// The window shows what it says (its signals) and forwards what the moderator does.

#include "app/ReviewQueue.h"
#include "app/WatchCycle.h"
#include "engine/EventLoop.h"
#include "history/HistoryRecorder.h"
#include "keywords/MatchRulesFiles.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace sorvane {

class Browser;
class MatchRules;

// The history warning for a lost login, and the reason alone (what the desktop notice says).
QString LoggedOutReason(LoggedOutSign sign = LoggedOutSign::NoDeleteLinks);
QString LoggedOutMessage(LoggedOutSign sign = LoggedOutSign::NoDeleteLinks);

class Moderator : public QObject
{
    Q_OBJECT
public:
    // Where the tool's files are: data.dat as read at start-up, and the history.
    struct Files
    {
        QString keywords;
        QString history;
    };
    // The browsers and the loop must outlive the object. forumHost is the service's host, whose
    // topics alone are opened.
    Moderator(Browser &forum, Browser &topic, EventLoop &loop, QString forumHost, Files files,
              QObject *parent = nullptr, ReviewQueue::Reading reading = ReviewQueue::Reading::Now);
    ~Moderator() override;

    // --- Running: Start takes the forum name into the forum page's address.
    void Start(const QString &forumName);
    void Stop();
    bool Running() const { return m_running; }
    // The forum name Start used; empty before the first Start.
    const QString &ForumName() const { return m_forumName; }
    // The forum page's address for that forum.
    QString ForumPageAddress() const;
    const QString &ForumHost() const { return m_forumHost; }
    // Every tick of the window's timer: the reload, the sendings' clock, and a new day's figures.
    void Tick();

    // --- What the browsers report, forwarded by whoever owns them.
    void ForumPageDownloaded() { m_cycle->ForumPageDownloaded(); }
    void ForumPageCrashed() { m_cycle->ForumPageCrashed(); }
    void TopicPageComplete() { m_cycle->TopicPageComplete(); }
    void TopicNavigationRefused() { m_cycle->TopicNavigationRefused(); }
    void TopicPageCrashed() { m_cycle->TopicPageCrashed(); }
    // The moderator typed, clicked or scrolled in the forum page's browser.
    void NoteUserInput() { m_cycle->NoteUserInput(); }

    // --- The banned-word list, sorted, as data.dat holds it (blank entries kept, never matched).
    // Reads data.dat and builds its rules; the review queue as the last run left it is read too.
    void LoadKeywords();
    const QStringList &Keywords() const { return m_keywords; }
    enum class AddOutcome { Added, ListFull, Empty, Blank };
    // Adds the entry in its sorted place and saves the list (a pasted CR is dropped).
    AddOutcome AddKeyword(QString entry);
    // Removes the entries at these positions of Keywords() and saves the list.
    void RemoveKeywords(QList<int> positions);
    // data.dat was there at start-up but could not be read: nothing is saved over it this run.
    bool KeywordFileUnreadable() const { return m_keywordFileUnreadable.has_value(); }
    // Where saves of the list go from now on, when that is not where LoadKeywords read it.
    void SetKeywordSavePath(QString path) { m_dataFilePath = std::move(path); }
    const QString &KeywordSavePath() const { return m_dataFilePath; }
    // Where saves go instead once the folder of the data file refuses it.
    void SetKeywordFallbackPath(QString path) { m_keywordFallbackPath = std::move(path); }
    // Where the matching rules (sorvane.conf, exceptions.txt) are read and saved; by default beside
    // the data.dat LoadKeywords reads. Set before the rules are first asked for.
    void SetMatchRulesLocation(const MatchRulesLocation &location) { m_rulesLocation = location; }
    // The matching rules the watcher follows: made by LoadKeywords, or here when first asked for.
    MatchRules &Rules();
    bool WatchOnly() const { return m_watchOnly; }

    // --- The history and the review queue.
    // Where the history is appended from now on; the review queue reads it anew.
    void SetHistoryPath(const QString &path);
    const QString &HistoryPath() const { return m_history->Path(); }
    ReviewQueue &Review() const { return *m_review; }
    void Record(const HistoryEntry &entry);
    void RecordWarning(const QString &message);
    // The review queue's 删除: the topic goes to the deleting browser as a match does, running or
    // stopped, and is recorded as sent by hand. False when it is not the forum's, or is already
    // waiting, on its way or clicked.
    bool SendForDeletion(const QString &address, const QString &text, const QString &keyword);
    // The moderator's 不是垃圾 on queued topics, and its 撤销 (only topics still dismissed as they
    // read then: one recorded anew since waits already).
    void Dismiss(const QList<QueuedTopic> &topics);
    void Restore(const QList<QueuedTopic> &topics);

    // --- Figures.
    // Topics gone from the forum and topics given up since midnight: those the history holds from
    // before this object was made, and those since.
    int GoneToday() const { return m_goneBeforeStart + m_goneToday; }
    int GivenUpToday() const { return m_givenUpBeforeStart + m_givenUpToday; }
    std::int32_t SentCount() const { return m_sentCount; }
    int QueueLength() const { return m_queueLength; }

    // The cycle's parts, for what reads them (the benchmarks, the tests).
    ForumWatcher &Watcher() { return m_cycle->Watcher(); }
    const ForumWatcher &Watcher() const { return m_cycle->Watcher(); }
    TopicDispatch &Dispatch() { return m_cycle->Dispatch(); }
    const TopicDispatch &Dispatch() const { return m_cycle->Dispatch(); }

signals:
    void RunningChanged(bool running);
    // The count of topics sent, as the window title shows it.
    void SentCountChanged(std::int32_t count);
    void TodayChanged(int gone, int givenUp);
    // The review queue's length changed; firstTitle is its newest topic's text.
    void QueueLengthChanged(int length, const QString &firstTitle);
    void WatchOnlyChanged(bool on);
    void RulesNoticeChanged(const QString &notice);

    // The forum page's loads and reads.
    void ForumPageStatusChanged(const ForumPageStatus &status);
    // A read of the forum page and its link count; negative when the page could not be read.
    void ForumPageRead(int anchors);
    void LoggedOutChanged(bool loggedOut, LoggedOutSign sign);

    // A line went to the history (as written), and whether the history could be written.
    void Recorded(const HistoryEntry &entry);
    void HistoryWriteFailed(const QString &why);
    void HistoryWritten();

    // The list: read, an entry added at position, entries removed (positions, highest first).
    void KeywordsLoaded();
    void KeywordAdded(int position);
    void KeywordsRemoved(const QList<int> &positions);
    void KeywordsSaved();
    // data.dat could not be read at start-up (why); unsaved once an edit was not saved for it.
    void KeywordFileUnreadableChanged(const QString &why, bool unsaved);

    // A file that cannot be read or written (detail says why), or none left (an empty detail).
    void FileProblemChanged(const QString &detail);

private:
    WatchCycle::Hooks CycleHooks();
    MatchRules *EnsureMatchRules();
    void ApplyRules();
    // The rules' notice: shown, and a file problem while it says something.
    void RulesNoticeRead(const QString &notice);
    void SaveKeywords();
    void KeywordsChanged();
    void Record(const TopicEvent &event);
    void LoggedOutWarning(bool on, LoggedOutSign sign);
    void ConnectReview();
    void ReviewQueueChanged();
    void CountToday(const TopicEvent &event);
    void RollDay();
    // Today's figures from before this object was made, once the history has been read (again).
    void CountTodayBeforeStart(bool rebuilt);
    enum FileTrouble { HistoryTrouble = 1, KeywordsTrouble = 2, RulesTrouble = 4 };
    void SetFileTrouble(FileTrouble which, const QString &detail);

    QString m_forumHost;
    QString m_dataFilePath;
    QString m_keywordFallbackPath;
    std::optional<MatchRulesLocation> m_rulesLocation;
    MatchRules *m_matchRules = nullptr;
    QStringList m_keywords;
    // Why data.dat could not be read at start-up; set, no save goes to it this run.
    std::optional<QString> m_keywordFileUnreadable;
    bool m_running = false;
    QString m_forumName;
    bool m_watchOnly = false;
    int m_fileTroubles = 0; // FileTrouble flags
    int m_queueLength = 0;  // as QueueLengthChanged last said
    std::int32_t m_sentCount = 0;

    QDate m_today;
    qint64 m_startedAtMs;
    int m_goneBeforeStart = 0; // today, from the history, before this object was made
    int m_givenUpBeforeStart = 0;
    int m_goneToday = 0; // today, since
    int m_givenUpToday = 0;

    std::unique_ptr<HistoryRecorder> m_history;
    ReviewQueue *m_review = nullptr;
    std::unique_ptr<WatchCycle> m_cycle;
};

} // namespace sorvane
