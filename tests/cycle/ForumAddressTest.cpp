/*
 * Checks how forum addresses are compared, in three parts: the key made from a topic address, the
 * page a ForumPage recognises, and the host match of IsForumAddress. The topic keys come from a
 * table fed through one parameterised test. ForumPage keeps state, so its test is a single
 * sequence in which each expectation rests on the Set and NoteLanding calls before it.
 */
#include "engine/ForumAddress.h"

#include <gtest/gtest.h>

using namespace sorvane;

namespace {

struct KeyCase
{
    const char *address;
    const char *key;
};

class TopicKeys : public ::testing::TestWithParam<KeyCase>
{};

TEST_P(TopicKeys, LeaveOutSchemeFragmentAndTheSchemesOwnPort)
{
    EXPECT_EQ(TopicKey(QString::fromUtf8(GetParam().address)), QString::fromUtf8(GetParam().key));
}

// A port is dropped only when it is the default of the address's own scheme: 80 goes from http and
// 443 from https, but https with :80 keeps it. Each test is named by its index, so a case inserted
// midway renames those after it.
INSTANTIATE_TEST_SUITE_P(
    ForumAddress, TopicKeys,
    ::testing::Values(KeyCase{"http://forum.test/p/1", "forum.test/p/1"},
                      KeyCase{"https://Forum.Test/p/1#top", "forum.test/p/1"},
                      KeyCase{"http://forum.test:80/p/1?fr=list", "forum.test/p/1?fr=list"},
                      KeyCase{"https://forum.test:443/p/1", "forum.test/p/1"},
                      KeyCase{"http://127.0.0.1:8123/p/1", "127.0.0.1:8123/p/1"},
                      KeyCase{"https://forum.test:80/p/1", "forum.test:80/p/1"}),
    [](const ::testing::TestParamInfo<KeyCase> &info) { return std::to_string(info.index); });

TEST(ForumAddress, TheForumPageIsTheStartAddressOrWhereItsOwnLoadLanded)
{
    ForumPage page;
    // Until Set is called, no start address exists to match.
    EXPECT_FALSE(page.Is(QStringLiteral("http://forum.test/f?kw=x")));
    // Set with raw characters, then matched below in percent-encoded UTF-8, so both spellings must
    // compare equal.
    page.Set(QStringLiteral("http://forum.test/f?kw=练习吧"));
    const QString start = QStringLiteral("http://forum.test/f?kw=%E7%BB%83%E4%B9%A0%E5%90%A7");
    const QString landed = start + QStringLiteral("&ie=utf-8");
    EXPECT_TRUE(page.Is(start));
    EXPECT_TRUE(page.Is(QStringLiteral("https://forum.test/f?kw=%E7%BB%83%E4%B9%A0%E5%90%A7#list")));
    EXPECT_FALSE(page.Is(landed));
    // IsSamePage tolerates the added ie parameter; Is accepts that address only once a landing
    // there is noted.
    EXPECT_TRUE(page.IsSamePage(landed));

    page.NoteLanding(QStringLiteral("http://forum.test/home"), landed); // another page's load
    EXPECT_FALSE(page.Is(landed));
    page.NoteLanding(start, QStringLiteral("http://forum.test/login?u=x")); // not the same page
    EXPECT_FALSE(page.Is(QStringLiteral("http://forum.test/login?u=x")));
    page.NoteLanding(start, landed);
    EXPECT_TRUE(page.Is(landed));
    EXPECT_TRUE(page.Is(start));
    // Checked after the landing is accepted, to show that it admits that one address and not other
    // queries on the same path.
    EXPECT_FALSE(page.Is(start + QStringLiteral("&pn=50"))) << "the list's second page is not the forum page";
    EXPECT_FALSE(page.Is(QStringLiteral("http://forum.test/f?kw=other")));
}

// The forum's host is matched with its port: another port, or none, is another site.
TEST(ForumAddress, PortIsPartOfTheHost)
{
    const struct
    {
        const char *address;
        bool forum;
    } cases[] = {
        {"http://127.0.0.1:8123/p/3", true},
        {"http://127.0.0.1/p/3", false},
        {"http://127.0.0.1:8124/p/3", false},
    };
    // The address is streamed into the failure message because the loop's cases share one
    // expectation.
    for (const auto &c : cases)
        EXPECT_EQ(IsForumAddress(QString::fromUtf8(c.address), QStringLiteral("127.0.0.1:8123")), c.forum)
            << c.address;
}

} // namespace
