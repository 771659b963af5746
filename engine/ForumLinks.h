#pragma once

// Which links of a forum page are topics. The forum's topic addresses have one shape (TopicPath,
// "/p/<number>" on the service); every other link is the page around the list (header, footer,
// account, user, paging links) and is never sent, recorded or counted. An account link is never
// opened by the deleting browser, whatever the shape says.

#include "engine/Browser.h"

#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane {

// The shape of a topic's address: a path in which '#' stands for a number (one or more digits),
// optionally followed by '?' and key=value pairs joined by '&' that the address's query must carry
// (a value may hold '#' too): "/p/#", "/thread-#-1-1.html", "/viewthread.php?tid=#".
class TopicPath
{
public:
    static constexpr char DefaultPattern[] = "/p/#";

    // The service's shape, DefaultPattern.
    TopicPath();
    // Empty when pattern is not one: it must begin with '/', hold a '#', no blank and no second
    // '?', and every query pair must have a key and a '='.
    static std::optional<TopicPath> Parse(const QString &pattern);

    const QString &Pattern() const { return m_pattern; }

    // Whether address is a topic of the forum on forumHost: an http(s) page of that host whose
    // whole path has the shape and whose query carries the pattern's pairs (other keys, the
    // scheme and the fragment aside).
    bool Matches(const QString &address, const QString &forumHost) const;

private:
    struct Unset
    {};
    explicit TopicPath(Unset) {}

    QString m_pattern;
    QString m_fixedStart; // the path up to its first '#': what a topic's address holds
    QRegularExpression m_path;
    QList<QPair<QString, QRegularExpression>> m_query;
};

// The texts of the page's own logout links (退出, 退出登录, 注销, 登出) and of its login link (登录).
const QStringList &LogoutTexts();
const QString &LoginText();

// Whether an anchor is one of the page's account links: its text, blanks aside, is exactly
// 退出, 退出登录, 注销, 登录, 登出 or 注册, or its address is a login or logout page (logout, login,
// signin, signout... in its path; logout in its query). A topic titled «退出!» or «注销 QQ» is not.
bool IsAccountLink(const PageAnchor &anchor);

// Whether an anchor may go to the deleting browser: a topic of the forum that is no account link.
bool IsTopicToOpen(const PageAnchor &anchor, const TopicPath &topics, const QString &forumHost);

// Whether an address looks like the service's login page (login, signin, passport in its host or
// path), wherever it is.
bool IsLoginAddress(const QString &address);

} // namespace sorvane
