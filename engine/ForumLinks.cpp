// Which links of a forum page are topics, which are account links, and which address is a login
// page, worked out on QUrl.
#include "engine/ForumLinks.h"

#include "engine/ForumAddress.h"

#include <QStringList>
#include <QUrl>
#include <QUrlQuery>

namespace sorvane {

namespace {

// A piece of a pattern as a regular expression: '#' is a number, everything else itself.
QString ShapeExpression(const QString &piece)
{
    QString expression;
    // Splitting leaves the fixed text around each number: "/thread-#-1-1.html" gives "/thread-"
    // and "-1-1.html", so a number goes before every piece but the first.
    const QStringList literals = piece.split(QLatin1Char('#'));
    for (qsizetype i = 0; i < literals.size(); ++i) {
        if (i > 0)
            expression += QStringLiteral("[0-9]+");
        // Escaped so that a '.' in "/viewthread.php" matches only a dot.
        expression += QRegularExpression::escape(literals[i]);
    }
    // The whole text must fit: "/p/#" takes "/p/8812" but not "/p/8812/edit".
    return QRegularExpression::anchoredPattern(expression);
}

// Lower case, without '-' and '_': "Sign_Out" and "signout" are one word.
QString Squeezed(QString text)
{
    text = text.toLower();
    text.remove(QLatin1Char('-'));
    text.remove(QLatin1Char('_'));
    return text;
}

// The text comes in squeezed, so the words must be lower case without '-' or '_' or they could
// never be found.
bool ContainsAny(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

} // namespace

// The result is dereferenced unchecked, so DefaultPattern must stay a pattern that Parse accepts.
TopicPath::TopicPath()
    : TopicPath(*Parse(QString::fromLatin1(DefaultPattern)))
{}

std::optional<TopicPath> TopicPath::Parse(const QString &pattern)
{
    if (!pattern.startsWith(QLatin1Char('/')) || pattern.count(QLatin1Char('?')) > 1)
        return std::nullopt;
    for (const QChar c : pattern) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return std::nullopt;
    }
    const qsizetype mark = pattern.indexOf(QLatin1Char('?'));
    const QString path = mark < 0 ? pattern : pattern.left(mark);
    // Without a number, the shape would take in fixed pages such as "/logout".
    if (!pattern.contains(QLatin1Char('#')))
        return std::nullopt;

    // Built through Unset because the default constructor itself calls Parse and would recurse.
    TopicPath topics{Unset{}};
    topics.m_pattern = pattern;
    // In "/viewthread.php?tid=#" the number is in the query: indexOf gives -1, and left(-1)
    // returns the whole path.
    topics.m_fixedStart = path.left(path.indexOf(QLatin1Char('#'))); // the whole path without one
    topics.m_path = QRegularExpression(ShapeExpression(path));
    if (mark >= 0) {
        const QStringList pairs = pattern.mid(mark + 1).split(QLatin1Char('&'));
        for (const QString &pair : pairs) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            // Refuses a pair without a key or '='; a bare '?' at the end or a trailing '&' leaves
            // an empty pair and fails here too.
            if (equals <= 0)
                return std::nullopt;
            topics.m_query.append(
                {pair.left(equals), QRegularExpression(ShapeExpression(pair.mid(equals + 1)))});
        }
    }
    return topics;
}

bool TopicPath::Matches(const QString &address, const QString &forumHost) const
{
    // Most links of a page are told apart without parsing their address.
    if (!address.contains(m_fixedStart) || !IsForumAddress(address, forumHost))
        return false;
    const QUrl url(address);
    // The path is compared decoded, so percent-encoding in a link does not hide a topic.
    if (!m_path.match(url.path(QUrl::FullyDecoded)).hasMatch())
        return false;
    if (m_query.isEmpty())
        return true;
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    for (const auto &[key, value] : m_query) {
        bool found = false;
        // When a key is repeated, one fitting value is enough: "tid=x&tid=5" satisfies "tid=#".
        for (const auto &item : items)
            found = found || (item.first == key && value.match(item.second).hasMatch());
        if (!found)
            return false;
    }
    return true;
}

const QStringList &LogoutTexts()
{
    static const QStringList texts{QStringLiteral("退出"), QStringLiteral("退出登录"), QStringLiteral("注销"),
                                   QStringLiteral("登出")};
    return texts;
}

const QString &LoginText()
{
    static const QString text = QStringLiteral("登录");
    return text;
}

bool IsAccountLink(const PageAnchor &anchor)
{
    if (anchor.text) {
        QString text = *anchor.text;
        // Blanks inside the text go too, so "Log out" becomes "logout" and meets the list below.
        text.removeIf([](QChar c) { return c.isSpace(); });
        static const QStringList accountTexts = LogoutTexts()
                                                + QStringList{LoginText(),
                                                              QStringLiteral("注册"),
                                                              QStringLiteral("logout"),
                                                              QStringLiteral("logoff"),
                                                              QStringLiteral("signout"),
                                                              QStringLiteral("login"),
                                                              QStringLiteral("signin")};
        // The whole text must be equal, since a topic title may well contain one of these words.
        if (accountTexts.contains(Squeezed(text)))
            return true;
    }
    if (anchor.href.isEmpty())
        return false;
    const QUrl url(anchor.href);
    // Login words count only in the path: "/p/5?from=login" stays a topic, while "/p/5?do=log-out"
    // is an account link.
    return ContainsAny(Squeezed(url.path(QUrl::FullyDecoded)),
                       {"logout", "logoff", "signout", "login", "logon", "signin"})
           || ContainsAny(Squeezed(url.query(QUrl::FullyDecoded)), {"logout", "logoff", "signout"});
}

// The account test overrides the shape, so a pattern that also fits a logout address cannot get it
// opened. The watcher asks this before both dispatching and recording.
bool IsTopicToOpen(const PageAnchor &anchor, const TopicPath &topics, const QString &forumHost)
{
    return topics.Matches(anchor.href, forumHost) && !IsAccountLink(anchor);
}

bool IsLoginAddress(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid())
        return false;
    // The query is not looked at, so an ordinary page that merely carries a login key is not taken
    // for the login page.
    return ContainsAny(Squeezed(url.path(QUrl::FullyDecoded)), {"login", "logon", "signin", "passport"})
           || url.host().toLower().startsWith(QLatin1String("passport."));
}

} // namespace sorvane
