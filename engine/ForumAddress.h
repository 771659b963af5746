#pragma once

// The address rules of the cycle: which addresses are the forum's, when two addresses are the
// same topic, the key topics are remembered by, and which page is the watched forum page.

#include <QString>
#include <QUrl>

namespace sorvane {

// Whether address is an http(s) page of forumHost ("host" or "host:port").
bool IsForumAddress(const QString &address, const QString &forumHost);

// The address without its scheme and fragment: host (lower case), a port other than the scheme's
// own, path and query. Topics are remembered by it, so an https redirect meets its http listing.
QString TopicKey(const QString &address);

// Whether two addresses show the same topic: the same host and port, the same path, and no query
// key that both carry with different values (scheme and fragment aside). "/p/8812?fr=list" and
// "/p/8812" are one topic; "/p/8812" and "/p/9000", or "?kw=a" and "?kw=b", are not.
bool SameTopic(const QString &a, const QString &b);

// The forum page Start opened, and where the service's redirect of it landed.
class ForumPage
{
public:
    void Set(const QString &startAddress);
    bool IsKnown() const { return !m_startKey.isEmpty(); }
    const QString &StartAddress() const { return m_start; }

    // A load the tool asked for (requested) ended at url. When it was a load of the forum page and
    // landed on the same page (the service added a key, or moved to https), that address is the
    // forum page too from now on.
    void NoteLanding(const QString &requested, const QString &url);
    // The forum page itself, the whole query included: a second page of the list is not it.
    bool Is(const QString &url) const;
    // The forum page or a page the service sent its load to that is the same page (looser than Is:
    // a failed load of it counts against the forum page).
    bool IsSamePage(const QString &url) const;

private:
    QString m_start;
    QString m_startKey;
    QString m_landingKey;
};

} // namespace sorvane
