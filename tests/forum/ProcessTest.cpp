// The executable: its one line on stdout, serving, and a clean end on SIGTERM.
#include <gtest/gtest.h>

#include <httplib.h>

#include <csignal>
#include <regex>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BuildPaths.h"
#include "ForumTestSupport.h"

using namespace forum_testing;

namespace {

// The executable: prints exactly one line with its port, serves, and ends on SIGTERM.
TEST(PracticeForumProcessTest, PrintsListeningLineAndServes)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(sorvane::testing::build::PracticeForum, sorvane::testing::build::PracticeForum, "--port", "0",
              "--topics", "7", "--seed", "3", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string line;
    char ch = 0;
    while (read(fds[0], &ch, 1) == 1) {
        line.push_back(ch);
        if (ch == '\n')
            break;
    }
    std::smatch m;
    const bool ok = std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+)\n)"));
    EXPECT_TRUE(ok) << line;
    if (ok) {
        httplib::Client c("127.0.0.1", std::stoi(m[1]));
        auto r = c.Get("/");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_NE(r->body.find("href=\"/login\""), std::string::npos);
        auto f = c.Get(kForumPath.c_str());
        ASSERT_TRUE(f);
        EXPECT_EQ(Count(f->body, "class=\"j_th_tit\""), 7u);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "did not exit cleanly";
    // Nothing more than the one line on stdout.
    std::string rest;
    while (read(fds[0], &ch, 1) == 1)
        rest.push_back(ch);
    close(fds[0]);
    EXPECT_EQ(rest, "");
}

} // namespace
