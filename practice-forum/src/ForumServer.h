#pragma once

// The practice forum service: a login with a session cookie, a topic list per forum, topic pages
// with the owner's delete link, hostile page variants, live-service conditions and a test API.
// This class is the server itself (options, routes, start and stop, flood threads); its handlers
// live in ForumRoutes.cpp (the forum's pages) and TestApi.cpp (everything under /_test/).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ForumOptions.h"
#include "ForumState.h"
#include "Pages.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace practice_forum {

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

    const ForumOptions &options() const { return state_.options(); }

private:
    struct Flood
    {
        std::string forum;
        int64_t count = 0;
        int64_t intervalMs = 0;
        int64_t spamEvery = 0;
    };

    Site site() const;
    // The topic a flood posts as its i-th.
    static Topic FloodTopic(const Flood &flood, int64_t i);
    // Posts the flood from a thread of its own; false when stopping.
    bool startFlood(const Flood &flood);

    // ForumRoutes.cpp
    void addForumRoutes();
    void handleHome(const httplib::Request &req, httplib::Response &res);
    void handleLoginPage(const httplib::Request &req, httplib::Response &res);
    void handleLogin(const httplib::Request &req, httplib::Response &res);
    void handleLogout(const httplib::Request &req, httplib::Response &res);
    void handleForum(const httplib::Request &req, httplib::Response &res, bool post);
    void handleTopic(const httplib::Request &req, httplib::Response &res);
    void handleDelete(const httplib::Request &req, httplib::Response &res);
    void handleUser(const httplib::Request &req, httplib::Response &res);
    void handleOffsite(const httplib::Request &req, httplib::Response &res);
    void neverLoads(httplib::Response &res, const std::string &page);
    std::string resolveForum(const httplib::Request &req, bool &known) const;

    // TestApi.cpp
    void addTestApi();
    void handleTestPost(const httplib::Request &req, httplib::Response &res);
    void handleTestFlood(const httplib::Request &req, httplib::Response &res);
    void handleTestState(httplib::Response &res);
    void handleTestConfig(const httplib::Request &req, httplib::Response &res);

    ForumState state_;
    std::unique_ptr<httplib::Server> server_;
    int port_ = -1;
    std::mutex floodsMutex_;
    std::vector<std::thread> floods_;
};

} // namespace practice_forum
