#pragma once

// How the practice forum is started: its address, accounts, seeded content and the start-up values
// of the live-service settings.

#include <cstdint>
#include <string>
#include <vector>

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
    int topicDelayMs = 0;                 // every topic page is answered this much later
};

} // namespace practice_forum
