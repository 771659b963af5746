// sorvane-practice-forum: a local forum service to practise moderation against.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include <pthread.h>

#include "ForumServer.h"

namespace {

// Reads the command line, then runs the forum server until a signal stops it. main goes through
// the arguments from left to right into one ForumOptions, with ParseInt holding each number to its
// range, and starts the server only when all of them are accepted. The signal mask has to be in
// place before the server is built, and the address is printed after binding because only then is
// the port known. The exit code is 2 for a bad command line, 1 when the port cannot be bound or
// run reports failure, and 0 otherwise.
void Usage(std::FILE *to)
{
    std::fprintf(to, "usage: sorvane-practice-forum [--port N] [--seed N] [--owner NAME] [--password PW]\n"
                     "                              [--forum NAME] [--topics N] [--banned-words FILE]\n"
                     "                              [--delete-delay-ms N] [--forum-delay-ms N]\n"
                     "                              [--topic-delay-ms N]\n"
                     "Serves a practice forum on 127.0.0.1. --port 0 picks a free port. Prints\n"
                     "'listening on http://127.0.0.1:PORT' once it accepts connections.\n");
}

// Accepts a whole decimal number within lo..hi and writes out only on success. "80x" fails because
// end stops at the x, and "" because end never leaves s. Leading blanks and a sign are accepted,
// as strtoll allows them.
bool ParseInt(const char *s, long long lo, long long hi, long long &out)
{
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // make a good number look bad.
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (errno != 0 || end == s || *end != '\0' || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    practice_forum::ForumOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances i past the value, so the loop does not take it for an option; call it once per
        // option. The next argument is taken whatever it looks like: "--owner --port" sets the
        // owner to "--port".
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        long long n = 0;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--port") {
            if (!ParseInt(value("--port"), 0, 65535, n)) {
                std::fprintf(stderr, "bad --port\n");
                return 2;
            }
            options.port = static_cast<int>(n);
        } else if (arg == "--seed") {
            // The upper limit is the largest uint32_t, so the cast below loses nothing.
            if (!ParseInt(value("--seed"), 0, 4294967295LL, n)) {
                std::fprintf(stderr, "bad --seed\n");
                return 2;
            }
            options.seed = static_cast<uint32_t>(n);
        } else if (arg == "--topics") {
            if (!ParseInt(value("--topics"), 0, 100000, n)) {
                std::fprintf(stderr, "bad --topics (0..100000)\n");
                return 2;
            }
            options.topics = static_cast<int>(n);
        } else if (arg == "--delete-delay-ms" || arg == "--forum-delay-ms" || arg == "--topic-delay-ms") {
            if (!ParseInt(value(arg.c_str()), 0, 600000, n)) {
                std::fprintf(stderr, "bad %s (0..600000)\n", arg.c_str());
                return 2;
            }
            // The three delays share one range check; the reference then selects the field to
            // write.
            int &delay = arg == "--delete-delay-ms"  ? options.deleteDelayMs
                         : arg == "--forum-delay-ms" ? options.forumDelayMs
                                                     : options.topicDelayMs;
            delay = static_cast<int>(n);
        } else if (arg == "--owner") {
            options.owner = value("--owner");
        } else if (arg == "--password") {
            options.password = value("--password");
        } else if (arg == "--forum") {
            options.forum = value("--forum");
        } else if (arg == "--banned-words") {
            const char *path = value("--banned-words");
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "cannot read %s\n", path);
                return 2;
            }
            std::stringstream ss;
            // An empty file makes this insertion set ss's fail bit, but ss.str() is still "" and
            // gives ParseWordList an empty text.
            ss << in.rdbuf();
            options.bannedWords = practice_forum::ParseWordList(ss.str());
        } else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    // Checked after the loop, so it covers the defaults as well as an explicit --owner "".
    if (options.owner.empty() || options.forum.empty()) {
        std::fprintf(stderr, "--owner and --forum must not be empty\n");
        return 2;
    }

    // Signals are taken by a dedicated thread, so that stopping happens outside a signal handler.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // New threads inherit this mask, so it must be set before any are started. A thread with these
    // signals unblocked could be given SIGINT and end the process before sigwait sees it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    practice_forum::ForumServer server(options);
    const int port = server.bind();
    if (port <= 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    // Waits for one signal. The set is copied, while the server is shared with main, whose run
    // call this stop is meant to end.
    std::thread signals([&server, set] {
        int sig = 0;
        sigwait(&set, &sig);
        server.stop();
    });
    // Not joined: if run returns for another reason, this thread is still in sigwait and a join
    // would hang. Destroying it while joinable would terminate the program.
    signals.detach();

    std::printf("listening on http://127.0.0.1:%d\n", port);
    // Output to a pipe is buffered in blocks, so without the flush a program waiting for this line
    // might not receive it while the server runs.
    std::fflush(stdout);
    const bool ok = server.run();
    return ok ? 0 : 1;
}
