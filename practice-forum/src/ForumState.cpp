// The forum's state behind its lock: seeding, sessions, counting, deletions and settings.
#include "ForumState.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <random>

#include "Content.h"

namespace practice_forum {

namespace {

// Pinned topics are not counted in this, so page 1 can show more than 50 entries.
constexpr int kTopicsPerPage = 50;
// The main forum's ids start here. seedLocked begins the special forums 10000 lower, so no topic
// has the id 0 that firstSpamId returns for none.
constexpr int64_t kFirstId = 7312000001;
constexpr int64_t kMaxDelayMs = 600000;

} // namespace

// Wall-clock milliseconds since the epoch, used for topic times, due deletions and downtime.
// sleepWhileCurrent measures its wait on the steady clock instead.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int64_t ToInt(const std::string &s, int64_t fallback)
{
    // from_chars takes a leading minus but no plus sign or blanks. It stops quietly at the first
    // character it can't use, so the end is compared too: "12x" parses as 12 but gives fallback.
    int64_t v = 0;
    const char *end = s.data() + s.size();
    const auto [at, error] = std::from_chars(s.data(), end, v);
    return s.empty() || error != std::errc() || at != end ? fallback : v;
}

// The initialisers rely on the order of the members in the class: options_ comes first because
// both the matcher and startSettings() read it.
ForumState::ForumState(ForumOptions options)
    : options_(std::move(options))
    , matcher_(options_.bannedWords.empty() ? ParseWordList(DefaultBannedWordsText()) : options_.bannedWords)
    , settings_(startSettings())
{
    std::random_device rd;
    // Tokens start from random bits and the clock, so they differ between runs, while the seeded
    // content depends on options_.seed.
    tokenState_ = (static_cast<uint64_t>(rd()) << 32) ^ rd() ^ static_cast<uint64_t>(NowMs());
    std::lock_guard<std::mutex> lock(mutex_);
    seedLocked();
}

Settings ForumState::startSettings() const
{
    // Only the three delays come from the options. The other settings keep their defaults, so no
    // failing or busy answers are queued at start-up or after a reset.
    Settings s;
    s.deleteDelayMs = options_.deleteDelayMs;
    s.forumDelayMs = options_.forumDelayMs;
    s.topicDelayMs = options_.topicDelayMs;
    return s;
}

bool ForumState::knownForum(const std::string &name) const
{
    return name == options_.forum || SpecialForumNamed(name).has_value();
}

// Fills an emptied topics_ for the constructor and reset(); the caller holds mutex_. Sessions,
// counters and pending deletions are left alone.
void ForumState::seedLocked()
{
    topics_.clear();
    nextId_ = kFirstId;
    // One reading of the clock for all seeded topics keeps their ages relative to each other
    // exact.
    const int64_t now = NowMs();
    auto add = [&](const std::string &forum, const std::vector<SeedTopic> &seed) {
        for (const auto &s : seed) {
            Topic t;
            t.forum = forum;
            t.title = s.title;
            t.author = s.author;
            t.lastReplier = s.lastReplier;
            t.variant = s.variant;
            t.pinned = s.pinned;
            t.isProtected = s.isProtected;
            t.disguised = s.kind == TitleKind::Disguised;
            t.replies = s.replies;
            t.createdMs = now - s.ageMs;
            t.lastReplyMs = now - s.lastReplyAgeMs;
            addTopicLocked(std::move(t));
        }
    };
    add(options_.forum, MainForumSeed(options_.seed, options_.topics));
    // With 50 main topics, ids 7312000001 to 7312000050 are used and this is 7312000051. The
    // special forums then count up from 7311990001.
    const int64_t afterMain = nextId_;
    // The special forums' topics get a range of their own just below the main forum's, so that
    // topics posted later simply continue after the main forum's seeded ones.
    nextId_ = kFirstId - 10000;
    for (const auto &row : SpecialForumTable()) {
        // A main forum that bears a special forum's name keeps its own topics only.
        if (row.name != options_.forum)
            add(row.name, VariantForumSeed(row.value, options_.seed));
    }
    nextId_ = afterMain;
}

// Carries out accepted deletions whose time has come. No timer does this, so any method that reads
// or shows deleted must call it first under the same lock.
void ForumState::settleLocked(int64_t now)
{
    for (auto it = pendingDeletes_.begin(); it != pendingDeletes_.end();) {
        // Ids in pendingDeletes_ must exist in topics_, since operator[] would otherwise create an
        // empty topic.
        Topic &t = topics_[*it];
        if (now < t.deleteAtMs) {
            ++it;
            continue;
        }
        t.deleted = true;
        // The due time is recorded, not the moment of looking: accepted at 1000 with a delay of
        // 500 and first looked at by 9000, the topic has deletedMs 1500.
        t.deletedMs = t.deleteAtMs;
        t.deleteAtMs = 0;
        it = pendingDeletes_.erase(it);
    }
}

// Replaces whatever id and spam flag the caller set. The title is sanitised before matching, so
// the flag belongs to the text that is stored.
int64_t ForumState::addTopicLocked(Topic t)
{
    t.id = nextId_++;
    t.title = SanitiseUtf8(t.title);
    t.author = SanitiseUtf8(t.author);
    if (t.lastReplier.empty())
        t.lastReplier = t.author;
    t.spam = matcher_.IsSpam(t.title);
    // Kept aside because t is moved from on the next line.
    const int64_t id = t.id;
    topics_[id] = std::move(t);
    return id;
}

bool ForumState::hasTopic(int64_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return topics_.count(id) != 0;
}

Topic ForumState::addTopic(Topic topic)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The returned copy is made before the lock is released.
    return topics_[addTopicLocked(std::move(topic))];
}

std::optional<Topic> ForumState::addTopicIfCurrent(uint64_t generation, Topic topic)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the same lock as the insertion, so a flood can't slip a topic into freshly
    // reset content.
    if (stopping_ || generation != generation_)
        return std::nullopt;
    return topics_[addTopicLocked(std::move(topic))];
}

std::string ForumState::newTokenLocked()
{
    static const char hex[] = "0123456789abcdef";
    std::string s;
    // Each round turns 64 bits into 16 hex digits, lowest four bits first, which gives tokens of
    // 32 characters.
    for (int round = 0; round < 2; ++round) {
        uint64_t z = (tokenState_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        for (int i = 0; i < 16; ++i)
            s.push_back(hex[(z >> (i * 4)) & 0xF]);
    }
    return s;
}

std::optional<Session> ForumState::findSession(const std::vector<std::string> &tokens)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Tokens of no live session are passed over, so a stale cookie ahead of a live one doesn't
    // hide it.
    for (const auto &token : tokens) {
        if (auto it = sessions_.find(token); it != sessions_.end())
            return it->second;
    }
    return std::nullopt;
}

std::optional<std::string> ForumState::logIn(const std::string &user, const std::string &password)
{
    // The visitor account gives a session that is not the owner's, which deleteTopic refuses. It
    // gives way when the owner is called visitor.
    const bool ok = (user == options_.owner && password == options_.password)
                    || (user == "visitor" && password == "visitor" && options_.owner != "visitor");
    std::lock_guard<std::mutex> lock(mutex_);
    if (!ok) {
        ++counters_.loginFailures;
        return std::nullopt;
    }
    const std::string token = newTokenLocked();
    // The second token is the session's csrf value, which deleteTopic expects back; it differs
    // from the cookie's token.
    sessions_[token] = Session{user, newTokenLocked()};
    ++counters_.logins;
    return token;
}

void ForumState::logOut(const std::string &token)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(token);
}

size_t ForumState::expireSessions()
{
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t ended = sessions_.size();
    sessions_.clear();
    return ended;
}

void ForumState::countLoginPage()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++counters_.loginPageLoads;
}

// Errors are used up before busy pages, and the session is looked at only after both. With
// forumErrors 2 and forumBusy 1, two requests fail, the third is busy and the fourth is answered
// normally. The delay applies to all of them.
ForumAnswer ForumState::answerForum(const std::vector<std::string> &sidTokens, bool post)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++counters_.forumPageLoads;
    if (post)
        ++counters_.forumPosts;
    ForumAnswer answer;
    answer.delayMs = settings_.forumDelayMs;
    if (settings_.forumErrors > 0) {
        --settings_.forumErrors;
        answer.errorStatus = settings_.forumStatus;
        answer.retryAfterS = settings_.retryAfterS;
        return answer;
    }
    if (settings_.forumBusy > 0) {
        --settings_.forumBusy;
        answer.busy = true;
        return answer;
    }
    // A request without sid cookies is an anonymous reader, not an expired session.
    answer.sessionExpired =
        !sidTokens.empty()
        && std::none_of(sidTokens.begin(), sidTokens.end(), [&](auto &t) { return sessions_.count(t) != 0; });
    return answer;
}

ForumView ForumState::forumView(const std::string &forum, int page)
{
    ForumView view;
    view.forum = forum;
    view.page = page;
    std::lock_guard<std::mutex> lock(mutex_);
    view.nowMs = NowMs();
    settleLocked(view.nowMs);
    // The pointers lead into topics_ and hold only under the lock; the view receives copies.
    std::vector<const Topic *> pinned, rest;
    for (const auto &kv : topics_) {
        const Topic &t = kv.second;
        if (t.forum != forum || t.deleted)
            continue;
        (t.pinned ? pinned : rest).push_back(&t);
    }
    // Equal creation times fall back to the higher id, so the order stays fixed and paging doesn't
    // shuffle topics.
    std::sort(rest.begin(), rest.end(), [](const Topic *a, const Topic *b) {
        return a->createdMs != b->createdMs ? a->createdMs > b->createdMs : a->id > b->id;
    });
    view.total = rest.size();
    if (page == 1) {
        for (const Topic *t : pinned)
            view.shown.push_back(*t);
    }
    // Pages count from 1, and page must not be lower. Page 2 takes indexes 50 to 99; a page past
    // the end lists nothing, though total is still set.
    const size_t from = static_cast<size_t>(page - 1) * kTopicsPerPage;
    for (size_t i = from; i < rest.size() && i < from + kTopicsPerPage; ++i)
        view.shown.push_back(*rest[i]);
    return view;
}

int64_t ForumState::firstSpamId(const std::string &forum)
{
    std::lock_guard<std::mutex> lock(mutex_);
    settleLocked(NowMs());
    // The map runs in ascending id order, so the first match is the one added earliest.
    for (const auto &kv : topics_) {
        if (kv.second.forum == forum && kv.second.spam && !kv.second.deleted)
            return kv.first;
    }
    return 0;
}

TopicVisit ForumState::visitTopic(int64_t id)
{
    TopicVisit visit;
    std::lock_guard<std::mutex> lock(mutex_);
    settleLocked(NowMs());
    // Requests for unknown ids count here too. A deleted topic is still returned, with its deleted
    // flag set.
    ++counters_.topicPageLoads;
    visit.delayMs = settings_.topicDelayMs;
    if (auto it = topics_.find(id); it != topics_.end()) {
        ++it->second.pageLoads;
        visit.topic = it->second;
    }
    return visit;
}

DeleteResult ForumState::deleteTopic(int64_t id, const std::optional<Session> &session,
                                     const std::string &token)
{
    DeleteResult result{DeleteOutcome::Accepted, options_.forum};
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t now = NowMs();
    settleLocked(now);
    auto it = topics_.find(id);
    if (it != topics_.end())
        result.forum = it->second.forum;
    // The order matters: the session is tested before its csrf is read, and the topic's existence
    // before its flags. A stranger gets NotOwner even for an id that doesn't exist.
    if (!session || session->user != options_.owner)
        result.outcome = DeleteOutcome::NotOwner;
    else if (token.empty() || token != session->csrf)
        result.outcome = DeleteOutcome::BadToken;
    else if (it == topics_.end())
        result.outcome = DeleteOutcome::NotFound;
    else if (it->second.deleted)
        result.outcome = DeleteOutcome::AlreadyDeleted;
    else if (it->second.pinned)
        result.outcome = DeleteOutcome::Pinned;
    else if (it->second.isProtected)
        result.outcome = DeleteOutcome::Protected;

    if (result.outcome != DeleteOutcome::Accepted) {
        ++counters_.deleteRefused;
        return result;
    }
    ++counters_.deleteAccepted;
    Topic &t = it->second;
    if (t.deleteAtMs != 0) {
        // Already accepted and still on its way: accepted again, the first time stands.
    } else if (settings_.deleteDelayMs > 0) {
        // The due time is fixed on acceptance, so changing the delay later doesn't move it.
        // deleteAtMs and the entry in pendingDeletes_ must be set together.
        t.deleteAtMs = now + settings_.deleteDelayMs;
        t.deletedBy = session->user;
        pendingDeletes_.insert(id);
    } else {
        t.deleted = true;
        t.deletedMs = now;
        t.deletedBy = session->user;
    }
    return result;
}

void ForumState::countOffsite(bool click)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++(click ? counters_.offsiteClicks : counters_.offsiteLoads);
}

std::string ForumState::configure(const std::vector<std::pair<std::string, std::string>> &settings)
{
    struct Rule
    {
        const char *name;
        int64_t lo, hi;
        int64_t Settings::*field;
    };
    // A new numeric setting needs only a row here, provided its field is int64_t. forumStatus is
    // handled apart because it allows just two values.
    static const Rule rules[] = {
        {"delete_delay_ms", 0, kMaxDelayMs, &Settings::deleteDelayMs},
        {"forum_delay_ms", 0, kMaxDelayMs, &Settings::forumDelayMs},
        {"topic_delay_ms", 0, kMaxDelayMs, &Settings::topicDelayMs},
        {"forum_errors", 0, 1000000, &Settings::forumErrors},
        {"retry_after_s", 0, 86400, &Settings::retryAfterS},
        {"forum_busy", 0, 1000000, &Settings::forumBusy},
    };
    std::lock_guard<std::mutex> lock(mutex_);
    // Changes go to a copy that replaces settings_ only at the end: forum_errors=3 followed by
    // forum_busy=x returns "forum_busy=x" and leaves both as they were.
    Settings next = settings_;
    for (const auto &setting : settings) {
        const std::string &name = setting.first;
        // The fallback -1 lies below every lower bound, so text that is not a number is refused by
        // the range check.
        const int64_t v = ToInt(setting.second, -1);
        if (name == "forum_status" && (v == 429 || v == 503)) {
            next.forumStatus = static_cast<int>(v);
            continue;
        }
        const auto rule =
            std::find_if(std::begin(rules), std::end(rules), [&](const Rule &r) { return name == r.name; });
        if (rule == std::end(rules) || v < rule->lo || v > rule->hi)
            return name + '=' + setting.second;
        next.*(rule->field) = v;
    }
    settings_ = next;
    return "";
}

Settings ForumState::settings()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void ForumState::goDown(int64_t ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A new call replaces the earlier end time, so it can also shorten the downtime.
    downUntilMs_ = NowMs() + ms;
}

bool ForumState::isDown()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return NowMs() < downUntilMs_;
}

// Everything changes under one lock, so no request sees old and new content mixed. Sessions are
// kept, and logged-in users stay logged in.
void ForumState::reset()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        seedLocked();
        counters_ = Counters();
        settings_ = startSettings();
        downUntilMs_ = 0;
        // Seeding hands out the same ids again. A leftover entry would meet a fresh topic with
        // deleteAtMs 0 and delete it at the next settleLocked.
        pendingDeletes_.clear();
    }
    wake_.notify_all();
}

Snapshot ForumState::snapshot()
{
    Snapshot s;
    std::lock_guard<std::mutex> lock(mutex_);
    s.nowMs = NowMs();
    settleLocked(s.nowMs);
    s.down = s.nowMs < downUntilMs_;
    s.sessions = sessions_.size();
    s.settings = settings_;
    s.counters = counters_;
    s.topics.reserve(topics_.size());
    // Deleted topics are included, in id order.
    for (const auto &kv : topics_)
        s.topics.push_back(kv.second);
    return s;
}

// Read this before starting work that a reset should end, then pass it to sleepWhileCurrent and
// addTopicIfCurrent.
uint64_t ForumState::generation()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

bool ForumState::waitUnlessReset(int64_t ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Only a reset during the wait cuts it short, and the result is then still true; false means
    // stopping.
    const uint64_t gen = generation_;
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping_ || gen != generation_; });
    return !stopping_;
}

bool ForumState::sleepWhileCurrent(uint64_t generation, int64_t ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Compares with the caller's generation, so a reset that came before this call ends the wait
    // at once.
    wake_.wait_until(lock, until, [&] { return stopping_ || generation != generation_; });
    return !stopping_ && generation == generation_;
}

bool ForumState::stopping()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

void ForumState::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a waiter can't miss it between its check and its sleep.
        // Nothing sets it back, so later waits return at once.
        stopping_ = true;
        ++generation_;
    }
    wake_.notify_all();
}

} // namespace practice_forum
