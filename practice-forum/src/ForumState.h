#pragma once

// The forum's state: topics, sessions, counters and the live-service settings behind one lock, and
// the decisions that change them. No HTTP here: the routes ask, and the pages render the copies
// they are given.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ForumOptions.h"
#include "Matcher.h"
#include "Variants.h"

namespace practice_forum {

int64_t NowMs();
// A whole decimal number, or fallback (empty, not a number, trailing characters, out of range).
int64_t ToInt(const std::string &s, int64_t fallback);

struct Topic
{
    int64_t id = 0;
    std::string forum;
    std::string title;
    std::string author;
    std::string lastReplier;
    TopicVariant variant = TopicVariant::Plain;
    bool pinned = false;
    bool isProtected = false;
    bool spam = false;      // computed from the title by the plain rules
    bool disguised = false; // marked by whoever made it: spam the plain rules miss
    int64_t movedTo = 0;    // the moved variants: the topic this one was merged into
    int replies = 0;
    int64_t createdMs = 0;
    int64_t lastReplyMs = 0;
    bool deleted = false;
    int64_t deletedMs = 0;
    std::string deletedBy;
    int64_t deleteAtMs = 0; // accepted, not yet in effect: becomes deleted at this time
    int64_t pageLoads = 0;  // requests for its page
};

struct Session
{
    std::string user;
    std::string csrf;
};

struct Counters
{
    int64_t forumPageLoads = 0;
    int64_t topicPageLoads = 0;
    int64_t deleteAccepted = 0;
    int64_t deleteRefused = 0;
    int64_t logins = 0;
    int64_t loginFailures = 0;
    int64_t loginPageLoads = 0;
    int64_t forumPosts = 0;
    int64_t offsiteLoads = 0;
    int64_t offsiteClicks = 0;
};

// The conditions of a live service that the test API changes; /_test/reset restores the start-up values.
struct Settings
{
    int64_t deleteDelayMs = 0;
    int64_t forumDelayMs = 0;
    int64_t topicDelayMs = 0;
    int forumStatus = 503;   // what the failing answers of the topic list are
    int64_t forumErrors = 0; // how many answers of the topic list are still to fail
    int64_t retryAfterS = 0; // their Retry-After; 0: none
    int64_t forumBusy = 0;   // how many answers of the topic list are still a "system busy" page (200)
};

// One page of a forum's topic list: pinned topics first (on page 1), then newest first.
struct ForumView
{
    std::string forum;
    int page = 1;
    std::vector<Topic> shown;
    size_t total = 0; // unpinned topics listed over all pages
    int64_t nowMs = 0;
};

struct Snapshot
{
    int64_t nowMs = 0;
    bool down = false;
    size_t sessions = 0; // live sessions
    Settings settings;
    Counters counters;
    std::vector<Topic> topics;
};

enum class DeleteOutcome { Accepted, NotOwner, BadToken, NotFound, AlreadyDeleted, Pinned, Protected };

struct DeleteResult
{
    DeleteOutcome outcome = DeleteOutcome::NotFound;
    std::string forum; // the topic's forum, or the main one
};

// How one answer of the topic list goes, decided as it is counted.
struct ForumAnswer
{
    int64_t delayMs = 0;
    int errorStatus = 0; // non-zero: the answer is this error
    int64_t retryAfterS = 0;
    bool sessionExpired = false; // the answer sends the browser to log in again
    bool busy = false;           // the answer is a "system busy" page that lists no topic, status 200
};

struct TopicVisit
{
    std::optional<Topic> topic;
    int64_t delayMs = 0;
};

class ForumState
{
public:
    explicit ForumState(ForumOptions options);
    ForumState(const ForumState &) = delete;
    ForumState &operator=(const ForumState &) = delete;

    const ForumOptions &options() const { return options_; }
    const Matcher &matcher() const { return matcher_; }
    // The main forum and the special forums.
    bool knownForum(const std::string &name) const;

    // The first of tokens that is a live session.
    std::optional<Session> findSession(const std::vector<std::string> &tokens);
    // A new session's token when the account is known, counted as a login; nullopt (a failure) otherwise.
    std::optional<std::string> logIn(const std::string &user, const std::string &password);
    void logOut(const std::string &token);
    // Ends every session; answers how many there were.
    size_t expireSessions();
    void countLoginPage();

    // Counts a request for the topic list (and a post, for a POST) and decides how it is answered:
    // a failure while forum errors remain, the login page for sid cookies of no live session.
    ForumAnswer answerForum(const std::vector<std::string> &sidTokens, bool post);
    ForumView forumView(const std::string &forum, int page);
    // The oldest listed spam topic of a forum; 0 when none.
    int64_t firstSpamId(const std::string &forum);

    // Counts a request for a topic's page: a copy of the topic (if any) and the delay to answer with.
    TopicVisit visitTopic(int64_t id);
    // The deletion: whether it is allowed, and if so its effect (at once or after the delete delay).
    DeleteResult deleteTopic(int64_t id, const std::optional<Session> &session, const std::string &token);
    void countOffsite(bool click);

    // Whether a topic of that id exists (deleted or not).
    bool hasTopic(int64_t id);
    // Adds a topic (its id assigned, its spam flag computed) and answers a copy of it.
    Topic addTopic(Topic topic);
    // The same, unless the state was reset or is stopping since generation was read.
    std::optional<Topic> addTopicIfCurrent(uint64_t generation, Topic topic);

    // Applies named settings (the test API's names); nothing changes unless all are understood.
    // Answers the first refused "name=value", or "" on success.
    std::string configure(const std::vector<std::pair<std::string, std::string>> &settings);
    Settings settings();
    void goDown(int64_t ms);
    bool isDown();
    // Back to the seeded content, counters and start-up settings; held answers and floods end.
    void reset();
    Snapshot snapshot();

    uint64_t generation();
    // Waits ms, or less once reset or stopping; false when stopping.
    bool waitUnlessReset(int64_t ms);
    // Waits ms; false when reset or stopping meanwhile (or already since generation was read).
    bool sleepWhileCurrent(uint64_t generation, int64_t ms);
    bool stopping();
    void stop();

private:
    void seedLocked();
    void settleLocked(int64_t now);
    int64_t addTopicLocked(Topic topic);
    std::string newTokenLocked();
    Settings startSettings() const;

    const ForumOptions options_;
    const Matcher matcher_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int64_t, Topic> topics_;
    std::map<std::string, Session> sessions_;
    Counters counters_;
    Settings settings_;
    int64_t nextId_ = 0;
    int64_t downUntilMs_ = 0;
    std::set<int64_t> pendingDeletes_;
    uint64_t generation_ = 0; // bumped by reset and stop: waits of an older generation end
    bool stopping_ = false;
    uint64_t tokenState_ = 0;
};

} // namespace practice_forum
