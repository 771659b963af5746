#pragma once

// Whether the login the tool works under has been lost: topics the rules found keep showing no
// delete link on their own page, the forum page stops showing the login it showed, or the tool's
// own load of the forum page lands on a login page. It says so once when the warning comes on and
// once when it goes off.

#include <functional>

namespace sorvane {

// What the forum page shows of the login: a logout link (someone is logged in), a login link and
// no logout link (nobody is), or neither (the page says nothing of it).
enum class ForumLogin { Unknown, LoggedIn, LoggedOut };

// Why the logged-out warning is on: topics in a row without a delete link, the forum page that
// showed a login showing none, or the tool's own load of the forum page sent to a login page.
enum class LoggedOutSign { NoDeleteLinks, ForumPageLoggedOut, LoginPage };

class LoggedOutDetector
{
public:
    // The warning coming on, with what switched it on, and going off, with what had switched it
    // on. Optional.
    using Warning = std::function<void(bool on, LoggedOutSign sign)>;

    // This many topics in a row without a delete link on their own page: most likely the login is
    // not the forum owner's.
    static constexpr int LoggedOutAfterNoLinks = 3;

    explicit LoggedOutDetector(Warning warning);

    // From the sendings. A topic the rules found had no delete link on its own page (the
    // moderator's own choices do not count: any topic may be chosen). A delete link was clicked:
    // the login deletes, and the warning goes off.
    void NoteNoDeleteLink();
    void NoteClicked();
    // From the scan. What a topic list read of the forum page shows of the login. The page losing
    // the login it showed at the last read that told switches the warning on; the login shown
    // again after a read without one switches it off.
    void NoteForumLogin(ForumLogin login);
    // The tool's own load of the forum page landed on a page that asks for a login: the warning
    // comes on at once, whatever the forum page showed before, and goes off as any other does.
    void NoteLoginPage();

private:
    void Set(bool on, LoggedOutSign sign = LoggedOutSign::NoDeleteLinks);

    Warning m_warning;
    int m_noLinkInARow = 0;
    bool m_on = false;
    LoggedOutSign m_sign = LoggedOutSign::NoDeleteLinks;
    // The login as the last topic list that told showed it.
    ForumLogin m_forumLogin = ForumLogin::Unknown;
};

} // namespace sorvane
