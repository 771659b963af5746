#pragma once

// Where the program is pointed at: the forum service's host and the start page.

#include <QString>

namespace sorvane {

// The two places the program is pointed at. Fixed at build time; the environment variables
// SORVANE_FORUM_HOST and SORVANE_START_PAGE override them (the practice forum, the demo, tests).
struct Settings
{
    QString forumHost; // host, optionally with :port
    QString startPage; // bare host, optionally with :port and a path; opened as its http address

    static Settings FromEnvironment();
};

} // namespace sorvane
