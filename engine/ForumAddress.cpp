// The address rules of the cycle, worked out on QUrl: the forum's own addresses, when two
// addresses are one topic, and the watched forum page with the addresses it lands on.
#include "engine/ForumAddress.h"

#include <QUrlQuery>

namespace sorvane {

namespace {

// Gives -1 for a scheme other than http and https, which IsForumAddress takes as a refusal.
int DefaultPort(const QString &scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

// The port as written, or -1 where it is the scheme's own.
int ExplicitPort(const QUrl &url)
{
    const int port = url.port(-1);
    // Port 80 on http and 443 on https both become -1, so an http and an https address on their
    // standard ports compare equal.
    return port == DefaultPort(url.scheme()) ? -1 : port;
}

} // namespace

bool IsForumAddress(const QString &address, const QString &forumHost)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty())
        return false;
    const int defaultPort = DefaultPort(url.scheme());
    if (defaultPort < 0)
        return false;

    // The scheme is there only so that QUrl splits host from port; "host:8080" alone would not
    // parse that way.
    const QUrl forum(QStringLiteral("http://") + forumHost);
    if (!forum.isValid() || forum.host().isEmpty())
        return false;
    if (url.host().compare(forum.host(), Qt::CaseInsensitive) != 0)
        return false;
    // "host" alone means the standard port of the address's own scheme.
    const int wanted = forum.port(-1);
    // With "host:80" configured, an https address without a port is refused: 443 is not 80.
    return url.port(defaultPort) == (wanted == -1 ? defaultPort : wanted);
}

QString TopicKey(const QString &address)
{
    const QUrl url(address);
    if (!url.isValid() || url.host().isEmpty())
        return address;
    QString key = url.host().toLower();
    const int port = ExplicitPort(url);
    if (port >= 0)
        key += QLatin1Char(':') + QString::number(port);
    key += url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        key += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return key;
}

bool SameTopic(const QString &a, const QString &b)
{
    const QUrl first(a);
    const QUrl second(b);
    // An empty second host needs no test here: it fails the comparison with the first.
    if (!first.isValid() || !second.isValid() || first.host().isEmpty())
        return false;
    if (first.host().compare(second.host(), Qt::CaseInsensitive) != 0
        || ExplicitPort(first) != ExplicitPort(second))
        return false;
    if (first.path(QUrl::FullyDecoded) != second.path(QUrl::FullyDecoded))
        return false;
    const QUrlQuery firstQuery(first);
    const QUrlQuery secondQuery(second);
    const auto items = firstQuery.queryItems(QUrl::FullyDecoded);
    // Only parameters present in both addresses can tell them apart: id=5 matches id=5&page=2, but
    // not id=6.
    for (const auto &item : items) {
        if (!secondQuery.hasQueryItem(item.first))
            continue;
        if (firstQuery.allQueryItemValues(item.first, QUrl::FullyDecoded)
            != secondQuery.allQueryItemValues(item.first, QUrl::FullyDecoded))
            return false;
    }
    return true;
}

void ForumPage::Set(const QString &startAddress)
{
    m_start = QUrl::fromUserInput(startAddress).toString(QUrl::FullyEncoded);
    m_startKey = TopicKey(m_start);
    m_landingKey.clear();
}

void ForumPage::NoteLanding(const QString &requested, const QString &url)
{
    if (!IsKnown() || requested.isEmpty())
        return;
    const QString asked = TopicKey(requested);
    // Accepting the previous landing as well lets a refresh of the landed page move the key on.
    if (asked != m_startKey && asked != m_landingKey)
        return;
    // A redirect to another topic leaves the earlier landing in place.
    if (SameTopic(url, m_start))
        m_landingKey = TopicKey(url);
}

bool ForumPage::Is(const QString &url) const
{
    if (!IsKnown())
        return false;
    const QString key = TopicKey(url);
    // Without the emptiness test, an empty url, whose key is empty, would match before any landing
    // was noted.
    return key == m_startKey || (!m_landingKey.isEmpty() && key == m_landingKey);
}

// Looser than Is: parameters that the start address lacks are ignored.
bool ForumPage::IsSamePage(const QString &url) const
{
    return IsKnown() && SameTopic(url, m_start);
}

} // namespace sorvane
