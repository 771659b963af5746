#pragma once

// When and how the forum page is loaded again: at a polite pace, never over another page the
// moderator is on (opened again once they leave it alone), backing off while the service fails or
// answers with pages that list no topic, and once more after the page's process died. While the
// forum is quiet, the page is only asked whether it changed (Browser::RefreshIfChanged) and laid
// out again when it did.

#include "engine/Browser.h"
#include "engine/EventLoop.h"
#include "engine/ForumAddress.h"
#include "engine/ReloadSchedule.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace sorvane {

// What the forum browser is doing for the cycle, for the status line.
struct ForumPageStatus
{
    enum class Kind {
        Watching,   // on the forum page, reloading it
        OffForum,   // showing another page (a login page, a page the moderator opened)
        BackingOff, // the forum page failed; the next try is at nextTryInMs
        NoTopics,   // the forum page answered with a page that lists no topic (busy, verification)
    };
    Kind kind = Kind::Watching;
    qint64 nextTryInMs = 0;
    int httpStatus = 0; // BackingOff: the service's answer, 0 for none
    QString address;    // OffForum: the page shown
};

class ForumReloader
{
public:
    struct Hooks
    {
        std::function<bool()> running; // the window's Running flag
        // Optional: a warning for the history (the forum page left, failing, listing no topic, a
        // page process that died); what the forum browser is doing.
        std::function<void(const QString &message)> warning;
        std::function<void(const ForumPageStatus &)> forumPageStatus;
    };

    // What a completed load of the forum browser was, as far as reloading goes.
    enum class Read {
        Unwatched, // before Start: every page is taken as the forum page
        ForumPage, // the forum page, with a document to read
        OtherPage, // another page: never reloaded
        // The tool's own load of the forum page landed on another page (the service's login page
        // for an expired session, its home page): never reloaded either.
        Redirected,
        Failed, // no document; a failure of the forum page backs off
    };

    // A forum page load younger than this is left to finish rather than restarted.
    static constexpr qint64 SlowLoadMs = 60000;
    // Off the forum page, the tool opens it again once the moderator has left the forum browser
    // alone this long (and the back-off allows).
    static constexpr qint64 ReturnAfterIdleMs = 30000;
    // Reads of the forum page in a row that list no topic before they count as failures.
    static constexpr int NoTopicsBeforeBackOff = 3;
    // Reads in a row with the same links as the one before, after which the forum counts as quiet
    // and the page is only reloaded when it changed; any change of its links ends the quiet.
    static constexpr int SameReadsBeforeChecking = 2;
    // Even on a quiet forum the page is loaded in full this often: what its own scripts add, and
    // any change the comparison missed, shows up by then.
    static constexpr qint64 FullLoadEveryMs = 60000;
    // A page that differs on every answer (a token, the time) makes every check a reload whose
    // links are the same: after this many in a row the checks are left off for ChecksPauseMs, so
    // the service is not asked twice a second.
    static constexpr int HollowChangesBeforePause = 3;
    static constexpr qint64 ChecksPauseMs = qint64(10) * 60 * 1000;

    ForumReloader(Browser &forumBrowser, EventLoop &loop, Hooks hooks);

    // Start: opens the forum page, which is watched from now on.
    void Started(const QString &forumPageAddress);
    // A completed load of the forum browser: which page it was. A failure of the forum page backs
    // off here; another page is noted as left.
    Read NoteLoad(const PageDocument *document);
    // The forum page was read and listed topics: back to the normal pace. The read's links tell
    // whether the forum is quiet.
    void ListRead(const std::shared_ptr<const PageDocument> &document);
    // The forum page was read and listed no topic: a failed read, reloaded at the normal pace a
    // few times, then backing off; one warning for each run of them.
    void NoTopicsRead();

    // Reloads the forum page now, unless the browser shows another page, a load of it is under way
    // and not yet overdue, or the service is being given a rest.
    void RefreshForum();
    // As RefreshForum, no sooner than the pace and the back-off allow; nothing when not running.
    void RefreshForumPaced();
    // Tick of the 10-second timer: restarts the cycle wherever it stopped, and brings the forum
    // page back once the moderator has left another page alone and the back-off allows.
    void TimerTick();
    // The moderator typed or clicked in the forum browser.
    void NoteUserInput();
    // The forum browser's page process died.
    void ForumPageCrashed();

    bool OnForumPage() const { return !m_offForum; }
    // Whether the next reload of the forum page only asks whether it changed.
    bool ChecksForChange() const;
    const ReloadSchedule &Schedule() const { return m_schedule; }

private:
    void LoadForumPage(bool navigate);
    void ScheduleRefresh(qint64 delayMs);
    void SetOffForum(bool off, const QString &address);
    void BackOff(std::optional<qint64> retryAfterMs, int httpStatus, bool crashed);
    void Warn(const QString &message);
    void ShowStatus(ForumPageStatus::Kind kind, int httpStatus = 0, const QString &address = {});
    void NotQuiet();

    Browser &m_forumBrowser;
    EventLoop &m_loop;
    Hooks m_hooks;
    ForumPage m_forumPage;
    ReloadSchedule m_schedule;
    quint64 m_refreshSerial = 0; // a scheduled reload runs only while it is the latest one
    bool m_offForum = false;
    qint64 m_offForumSinceMs = 0;
    qint64 m_userInputAtMs = -1;
    int m_noTopicsInARow = 0;

    // The forum's quiet, from its reads' links: the last read, its links' digest, how many reads
    // in a row showed the same, when the last fresh (not merely checked) read came.
    std::shared_ptr<const PageDocument> m_lastRead;
    std::optional<std::size_t> m_linksDigest;
    int m_sameReads = 0;
    qint64 m_freshReadAtMs = -1;
    bool m_lastLoadChecked = false; // the latest load asked for was a check
    int m_hollowChanges = 0;
    qint64 m_checksPausedUntilMs = -1;
};

} // namespace sorvane
