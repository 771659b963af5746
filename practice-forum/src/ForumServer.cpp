// The server itself: the HTTP server's settings, what comes before every route (the loopback-only
// test API, the other origin, down time), start and stop, and the flood threads.
#include "ForumServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "Content.h"
#include "Http.h"

namespace practice_forum {

namespace {

// A request for the other origin (localhost:PORT rather than the forum's 127.0.0.1:PORT).
bool IsOffsite(const httplib::Request &req)
{
    std::string host = req.get_header_value("Host");
    // Cuts off the port. Without a colon rfind gives npos and the whole name is kept, so both
    // LocalHost:8080 and localhost match after lowercasing.
    host = host.substr(0, host.rfind(':'));
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    return host == "localhost";
}

} // namespace

// Sets up handlers and limits but opens no port; bind and then run must follow.
ForumServer::ForumServer(ForumOptions options)
    : state_(std::move(options))
    , server_(std::make_unique<httplib::Server>())
{
    httplib::Server &s = *server_;
    // Every open connection holds a worker: enough for a browser's parallel connections, a few
    // never-ending responses and the held-back answers of a slow topic list or slow topic pages.
    s.new_task_queue = [] { return new httplib::ThreadPool(64); };
    s.set_keep_alive_timeout(5);
    s.set_read_timeout(10);
    s.set_write_timeout(10);

    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        // rfind with position 0 looks only at the start, so this is a prefix test.
        const bool test = req.path.rfind("/_test/", 0) == 0;
        if (test && req.remote_addr != "127.0.0.1" && req.remote_addr != "::1") {
            SendJson(res, 403, Failure("loopback only"));
            return httplib::Server::HandlerResponse::Handled;
        }
        // Test requests pass before the other two checks, so they still work while the forum is
        // down or when addressed as localhost.
        if (test)
            return httplib::Server::HandlerResponse::Unhandled;
        if (IsOffsite(req)) {
            handleOffsite(req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (state_.isDown()) {
            SendHtml(res, 503, DownPage());
            res.set_header("Connection", "close");
            res.set_header("Retry-After", "1");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    s.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        // Only a 404 without a body gets the general page; handlers that sent their own 404 text
        // keep it.
        if (res.status == 404 && res.body.empty())
            SendHtml(res, 404, NotFoundPage());
    });
    addForumRoutes();
    addTestApi();
}

// The flood threads use state_, so they must end before the members are destroyed. stop comes
// first to wake them, and the joins happen outside the lock so that a concurrent startFlood is not
// blocked meanwhile.
ForumServer::~ForumServer()
{
    stop();
    std::vector<std::thread> floods;
    {
        std::lock_guard<std::mutex> lock(floodsMutex_);
        floods.swap(floods_);
    }
    for (auto &t : floods) {
        if (t.joinable())
            t.join();
    }
}

// Returns the port in use, or -1 on failure. Must come before run, and before site or redirects to
// the other origin need port_.
int ForumServer::bind()
{
    const ForumOptions &o = state_.options();
    if (o.port == 0)
        port_ = server_->bind_to_any_port(o.host);
    else
        port_ = server_->bind_to_port(o.host, o.port) ? o.port : -1;
    return port_;
}

bool ForumServer::run()
{
    return server_->listen_after_bind();
}

void ForumServer::stop()
{
    // The state goes first, so that held-back answers give up their waits and the workers can
    // finish.
    state_.stop();
    server_->stop();
}

Site ForumServer::site() const
{
    const ForumOptions &o = state_.options();
    return Site{o.forum, o.owner, o.password, port_};
}

Topic ForumServer::FloodTopic(const Flood &flood, int64_t i)
{
    // With spamEvery 5 the topics at i = 4, 9 and 14 are spam; with 0 none are. Titles and authors
    // start over when i passes the end of their pool.
    const bool spam = flood.spamEvery > 0 && (i + 1) % flood.spamEvery == 0;
    const auto &titles = spam ? SpamTitles() : NormalTitles();
    const auto &authors = spam ? SpamAuthors() : Authors();
    Topic t;
    t.forum = flood.forum;
    t.title = titles[static_cast<size_t>(i) % titles.size()];
    t.author = authors[static_cast<size_t>(i) % authors.size()];
    t.createdMs = t.lastReplyMs = NowMs();
    return t;
}

bool ForumServer::startFlood(const Flood &flood)
{
    // The destructor stops the state before it takes this lock, so a flood is either refused here
    // or already in floods_ and gets joined.
    std::lock_guard<std::mutex> lock(floodsMutex_);
    if (state_.stopping())
        return false;
    // Read before the thread starts, so a reset in between ends this flood instead of letting it
    // fill the new state.
    const uint64_t generation = state_.generation();
    floods_.emplace_back([this, flood, generation] {
        for (int64_t i = 0; i < flood.count; ++i) {
            if (!state_.addTopicIfCurrent(generation, FloodTopic(flood, i)))
                return;
            // No pause after the last topic, so the thread ends at once.
            if (i + 1 < flood.count && !state_.sleepWhileCurrent(generation, flood.intervalMs))
                return;
        }
    });
    return true;
}

} // namespace practice_forum
