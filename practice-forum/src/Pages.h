#pragma once

// The forum's HTML pages, rendered from copies of the state (never under its lock). The stylesheet
// and the page scripts are assets; this code only puts the pages together.

#include <cstdint>
#include <string>

#include "ForumState.h"
#include "Variants.h"

namespace practice_forum {

// What every page needs to know about the forum it belongs to.
struct Site
{
    std::string forum; // the main forum
    std::string owner;
    std::string password;
    int port = 0;
};

std::string Esc(const std::string &s);
// "/f?kw=NAME", with &pn=N beyond page 1; the name percent-encoded as the client library does.
std::string ForumUrl(const std::string &forum, int page = 1);
// The same server under another name is another origin: the browser treats it as a foreign site.
std::string OffsiteUrl(int port, int64_t id);
std::string TopicPath(int64_t id);

std::string HtmlPage(const std::string &title, const std::string &body, const std::string &head = "");
std::string HeaderBar(const Session *session, const std::string &forum);
std::string Footer();

std::string HomePage(const Site &site, const Session *session);
// expired: the visitor was sent here because their session had ended.
std::string LoginPage(const Site &site, const Session *session, const std::string &error, bool expired);
std::string LoginDonePage(const Site &site);
std::string UserPage(const Site &site, const Session *session, const std::string &user);
std::string NotFoundPage();
std::string DownPage();
// The topic list failing as a loaded service does (429 or 503).
std::string ForumErrorPage(int status);
// What a busy service answers for the topic list with status 200: no topic on it.
std::string ForumBusyPage();
std::string DeleteFailedPage(const std::string &forum, const std::string &message);
// Every page of the other origin: a trap with a delete link.
std::string OffsitePage(const std::string &target);
std::string OffsiteClickedPage();

std::string TopicMissingPage(const Site &site, const Session *session);
std::string TopicDeletedPage(const Session *session, const Topic &topic);
// selfTarget: the address asked for (the delete-loops link leads there).
std::string TopicPage(const Site &site, const Session *session, const Topic &topic, TopicVariant variant,
                      const std::string &selfTarget);

// The topic list (ForumPage.cpp).
enum class PostNotice { None, Posted, EmptyTitle };
// What a special forum adds around the ordinary list.
struct ForumExtras
{
    std::string head;
    std::string before; // before the list
    std::string after;  // after the list
};
ForumExtras SpecialForumExtras(SpecialForum forum, int64_t spamId);
std::string ForumPage(const Site &site, const Session *session, const ForumView &view,
                      const ForumExtras &extras, PostNotice notice);
std::string UnknownForumPage(const Site &site, const Session *session, const std::string &forum);
std::string ServerErrorPage(const Session *session);

} // namespace practice_forum
