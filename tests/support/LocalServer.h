/*
 * Runs an httplib server on its own thread and keeps a log of requests that the test's thread can
 * query meanwhile. Start() binds before that thread exists, so port is known first; Stop(), which
 * the destructor also calls, ends the listening and joins the thread. The logger and Requests()
 * share one mutex.
 */
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::testing {

// A web server on 127.0.0.1 for a test's own pages. Routes are added before Start(); every request
// is recorded as it arrived ("METHOD target").
class LocalServer
{
public:
    LocalServer()
    {
        server.set_logger([this](const httplib::Request &req, const httplib::Response &) {
            std::lock_guard<std::mutex> lock(mutex);
            requests.push_back(req.method + " " + req.target);
        });
    }
    ~LocalServer() { Stop(); }

    bool Start()
    {
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0)
            return false;
        thread = std::thread([this] { server.listen_after_bind(); });
        // Up to 5000 sleeps of at least 1 ms, so a listener that never comes up costs five seconds
        // or more, then false.
        for (int i = 0; i < 5000 && !server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return server.is_running();
    }
    void Stop()
    {
        server.stop();
        if (thread.joinable())
            thread.join();
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(port); }

    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return requests;
    }
    bool Received(const std::string &request)
    {
        // Compares against a copy, so the lock is not held here.
        for (const auto &r : Requests())
            if (r == request)
                return true;
        return false;
    }

    httplib::Server server;
    int port = 0;

private:
    std::mutex mutex;
    std::vector<std::string> requests;
    std::thread thread;
};

} // namespace sorvane::testing
