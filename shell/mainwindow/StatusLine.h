#pragma once

// The status line in Label4, under the forum browser: the tool's state and its latest news.

#include "engine/ForumReloader.h"
#include "engine/LoggedOutDetector.h"
#include "history/HistoryLog.h"

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QTime>
#include <QTimer>

#include <optional>

class QLabel;

namespace sorvane {

// One line of the status line in three pieces: when the line is too wide, the part between prefix
// and suffix (an address, a title, a reason) is what gets shortened.
struct LineParts
{
    QString prefix;
    QString part;
    QString suffix;

    QString Whole() const { return prefix + part + suffix; }
};

// Owns the text of the window's two-line notice label (Label4): line 1 says whether the tool runs
// and when the forum page was last read, line 2 the latest event or the problem that needs the
// moderator. Changes are shown together at most every CoalesceMs. Each line fits the label's width:
// a line says less (a shorter wording) rather than being cut, and only a part that comes from
// outside (an address, a title, a reason) is elided; the tooltip holds the whole text. Double-clicking the
// label asks for the history window.
class StatusLine : public QObject
{
    Q_OBJECT
public:
    static constexpr int CoalesceMs = 250;

    // The label must be a plain QLabel; the status line lives as long as it (its parent).
    explicit StatusLine(QLabel *label);

    void SetRunning(bool running);
    // The forum page was read and held this many links.
    void PageRead(int links);
    // What the forum browser is doing for the cycle: watching the forum page, showing another
    // page (which the tool does not reload), or waiting before it tries a failing forum page again.
    void SetForumPage(const ForumPageStatus &status);
    // What the matching rules need the moderator to know (a file not read or saved, a value not
    // understood); empty clears it.
    void SetRulesNotice(const QString &notice);
    // The forum page could not be read; cleared by the next PageRead.
    void PageUnreadable();
    // The latest thing done to a topic (or a warning); keywords-not-saved counts as a failed save.
    void Event(const HistoryEntry &entry);
    // The list is in the window but not in data.dat; stays until the next successful save.
    void KeywordSaveFailed(const QString &why);
    void KeywordSaveSucceeded();
    // data.dat is there but could not be read (why: the reason and the file): shown in warning
    // colour for the rest of the run, above everything else; unsaved says the list was changed
    // since, in memory only.
    void KeywordFileUnreadable(const QString &why, bool unsaved);
    // A passing message about what the moderator just did (a blank word not added), until the
    // next event.
    void ShowMessage(const QString &message);
    // The history cannot be written: shown, in warning colour, until HistoryWritten; topic events
    // coming meanwhile do not hide it.
    void HistoryWriteFailed(const QString &why);
    void HistoryWritten();
    // Topics in a row without a delete link (probably not logged in as the forum's owner), or the
    // forum page showing a login link where it showed a logout link. The caller clears it at the
    // next successful click or when the forum page shows the login again; line 2 then says the
    // login is back until the next event.
    void SetLoggedOutWarning(bool on, LoggedOutSign sign = LoggedOutSign::NoDeleteLinks);
    // Watch-only in force: what the stopped state says about pages shown in the browser.
    void SetWatchOnly(bool on);
    // Topics that left the forum and topics given up today, shown while running.
    void SetToday(int gone, int givenUp);
    // Topics waiting in the review queue, shown beside today's figures while there are any.
    void SetQueueLength(int length);

    // Shows pending changes now instead of at the end of the coalescing interval.
    void Flush();

    // Shown (with the time for %1) when the logged-out warning goes off, until the next event.
    static QString LoginBackMessage();
    static QString HintLine();
    // The colour of line 2 when it carries a problem the moderator must act on.
    static QColor WarningColor();

    // Line 1 before the first Start: pages shown in the browser are already checked; Start adds
    // the reloading.
    static QString IdleLine();
    // Line 1 while stopped after a Start: pages shown in the browser are still checked, how to
    // only watch, and Start to reload again.
    static QString StoppedLine(bool watchOnly);

signals:
    void HistoryRequested();
    // Line 2 turned to a problem the moderator must act on (its full text), or back (empty).
    void AttentionChanged(const QString &problem);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Schedule();
    void Render();
    // Line 1's wordings, most said first.
    QList<LineParts> FirstLine() const;
    LineParts SecondLine(bool *warning) const;

    QPointer<QLabel> m_label;
    QPalette m_normalPalette;
    QTimer m_timer;

    bool m_started = false;
    bool m_running = false;
    std::optional<QTime> m_pageReadAt;
    int m_links = 0;
    bool m_loggedOut = false;
    LoggedOutSign m_loggedOutSign = LoggedOutSign::NoDeleteLinks;
    bool m_watchOnly = false;
    int m_goneToday = 0;
    int m_givenUpToday = 0;
    int m_queueLength = 0;
    QString m_attention;
    ForumPageStatus m_forumPage;
    QString m_rulesNotice;
    QTime m_nextTryAt;
    std::optional<QString> m_keywordProblem;
    std::optional<QString> m_keywordFileUnreadable;
    bool m_keywordsUnsaved = false;
    std::optional<QString> m_historyProblem;
    std::optional<HistoryEntry> m_event;
    // The latest transient problem (page unreadable), above the latest event until a newer event
    // comes.
    QString m_notice;
    bool m_noticeIsPageUnreadable = false;
};

} // namespace sorvane
