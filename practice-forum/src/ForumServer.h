#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Matcher.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace practice_forum {

struct ForumOptions
{
    std::string host = "127.0.0.1";
    int port = 0; // 0: any free port
    uint32_t seed = 1;
    std::string owner = "moderator";
    std::string password = "practice";
    std::string forum = "练习吧";
    int topics = 50;
    std::vector<std::string> bannedWords; // empty: the built-in default list
    int deleteDelayMs = 0;                // an accepted deletion takes effect this much later
    int forumDelayMs = 0;                 // the topic list is answered this much later
};

// The page variants a topic can have ("" is the ordinary page).
bool KnownVariant(const std::string &variant);

// The built-in banned-word list (the contents of banned-words.txt, compiled in).
const std::string &DefaultBannedWordsText();

struct Topic
{
    int64_t id = 0;
    std::string forum;
    std::string title;
    std::string author;
    std::string lastReplier;
    std::string variant;
    bool pinned = false;
    bool isProtected = false;
    bool spam = false;
    int replies = 0;
    int64_t createdMs = 0;
    int64_t lastReplyMs = 0;
    bool deleted = false;
    int64_t deletedMs = 0;
    std::string deletedBy;
    int64_t deleteAtMs = 0; // accepted, not yet in effect: becomes deleted at this time
    int64_t pageLoads = 0;  // requests for its page
};

// A small forum service for practising against: login with a session cookie, a topic list per
// forum, topic pages with the owner's delete link, hostile page variants, and a test API.
class ForumServer
{
public:
    explicit ForumServer(ForumOptions options);
    ~ForumServer();
    ForumServer(const ForumServer &) = delete;
    ForumServer &operator=(const ForumServer &) = delete;

    // Binds the listening socket; returns the port, or -1 on failure. Connections are queued
    // from here on and served once run() is called.
    int bind();
    // Serves until stop(); returns false when the server could not run.
    bool run();
    // Stops serving (any thread) and ends long-running responses and floods.
    void stop();
    int port() const { return port_; }

    const ForumOptions &options() const { return options_; }
    std::string stateJson();

private:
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
        int64_t forumPosts = 0;
        int64_t offsiteLoads = 0;
        int64_t offsiteClicks = 0;
    };

    void routes();
    void seedLocked();
    void settleLocked(int64_t now);
    bool waitUnlessReset(int64_t ms);
    int64_t addTopicLocked(Topic t);
    const Topic *findTopicLocked(int64_t id) const;
    bool knownForum(const std::string &name) const;
    std::string resolveForum(const httplib::Request &req, bool &known) const;
    std::string forumUrl(const std::string &forum, int page = 1) const;
    bool sessionFor(const httplib::Request &req, Session &out);
    std::string newToken();

    void handleHome(const httplib::Request &req, httplib::Response &res);
    void handleLoginPage(const httplib::Request &req, httplib::Response &res, const std::string &error);
    void handleLogin(const httplib::Request &req, httplib::Response &res);
    void handleLogout(const httplib::Request &req, httplib::Response &res);
    void handleForum(const httplib::Request &req, httplib::Response &res);
    void handleForumPost(const httplib::Request &req, httplib::Response &res);
    void answerForum(const httplib::Request &req, httplib::Response &res, const std::string &notice);
    void handleOffsite(const httplib::Request &req, httplib::Response &res);
    void handleTopic(const httplib::Request &req, httplib::Response &res);
    void handleDelete(const httplib::Request &req, httplib::Response &res);
    void handleUser(const httplib::Request &req, httplib::Response &res);
    void handleTestPost(const httplib::Request &req, httplib::Response &res);
    void handleTestFlood(const httplib::Request &req, httplib::Response &res);
    void handleTestReset(const httplib::Request &req, httplib::Response &res);
    void handleTestDown(const httplib::Request &req, httplib::Response &res);
    void handleTestConfig(const httplib::Request &req, httplib::Response &res);

    std::string headerBar(const Session *session, const std::string &forum) const;
    std::string forumPageBody(const std::string &forum, int page, const Session *session,
                              const std::string &beforeList, const std::string &afterList,
                              const std::string &notice = "");
    std::string offsiteUrl(int64_t id) const;
    void neverLoads(const httplib::Request &req, httplib::Response &res, const Session *session);
    std::string floodTitle(bool spam, uint64_t n) const;

    ForumOptions options_;
    Matcher matcher_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = -1;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int64_t, Topic> topics_;
    std::map<std::string, Session> sessions_;
    Counters counters_;
    int64_t nextId_ = 0;
    int64_t downUntilMs_ = 0;
    int64_t deleteDelayMs_ = 0;
    int64_t forumDelayMs_ = 0;
    std::set<int64_t> pendingDeletes_;
    uint64_t generation_ = 0; // bumped by reset and stop: floods of an older generation end
    bool stopping_ = false;
    std::vector<std::thread> floods_;
    uint64_t tokenState_ = 0;

    std::string manyAnchorsFiller_;
    std::string hugeTextFiller_;
};

int64_t NowMs();

} // namespace practice_forum
