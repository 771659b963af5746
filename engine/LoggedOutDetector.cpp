// Noticing that the login was lost, from the topic pages and the forum page.
#include "engine/LoggedOutDetector.h"

#include "engine/Logging.h"

#include <utility>

namespace sorvane {

LoggedOutDetector::LoggedOutDetector(Warning warning)
    : m_warning(std::move(warning))
{}

void LoggedOutDetector::NoteNoDeleteLink()
{
    if (++m_noLinkInARow >= LoggedOutAfterNoLinks)
        Set(true, LoggedOutSign::NoDeleteLinks);
}

void LoggedOutDetector::NoteClicked()
{
    m_noLinkInARow = 0;
    Set(false);
}

void LoggedOutDetector::NoteForumLogin(ForumLogin login)
{
    if (login == ForumLogin::Unknown)
        return;
    const ForumLogin before = std::exchange(m_forumLogin, login);
    // Only a change tells: a forum page that never showed a login says nothing of the session,
    // and one that always showed it does not end a warning that topic pages without a delete link
    // raised (a login that is not the forum owner's).
    if (login == ForumLogin::LoggedOut && before == ForumLogin::LoggedIn) {
        Set(true, LoggedOutSign::ForumPageLoggedOut);
    } else if (login == ForumLogin::LoggedIn && before == ForumLogin::LoggedOut) {
        m_noLinkInARow = 0;
        Set(false);
    }
}

void LoggedOutDetector::NoteLoginPage()
{
    // The forum page showing the login again is what ends it.
    m_forumLogin = ForumLogin::LoggedOut;
    Set(true, LoggedOutSign::LoginPage);
}

void LoggedOutDetector::Set(bool on, LoggedOutSign sign)
{
    if (on == m_on)
        return;
    m_on = on;
    if (on) {
        m_sign = sign;
        switch (sign) {
        case LoggedOutSign::NoDeleteLinks:
            qCWarning(lcWatcher) << LoggedOutAfterNoLinks << "topics in a row without a delete link";
            break;
        case LoggedOutSign::ForumPageLoggedOut:
            qCWarning(lcWatcher) << "the forum page shows a login link where it showed a logout link";
            break;
        case LoggedOutSign::LoginPage:
            qCWarning(lcWatcher) << "the forum page's load landed on a login page";
            break;
        }
    }
    if (m_warning)
        m_warning(on, m_sign);
}

} // namespace sorvane
