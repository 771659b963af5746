// A quiet forum: once two reads in a row show the same links, the page is only asked whether it
// changed; it is loaded in full again when its links change, every minute, after anything but a
// good read, and for a while when the checks keep finding changes that are not in the links.
#include "CycleFixture.h"

using namespace sorvane;
using namespace sorvane::testing;

namespace {

class QuietForum : public Pacing
{
protected:
    std::vector<PageAnchor> Topics() const
    {
        return {Anchor("注销", QStringLiteral("http://forum.test/logout")), Anchor("正常的标题", Topic(5)),
                Anchor("周末去哪儿", Topic(6))};
    }
    // The page loaded in full (a fresh document), read and scanned.
    void LoadedInFull(std::vector<PageAnchor> anchors) { ShowForum(anchors), Scan(); }
    // A check that found the page unchanged: the document as read is scanned again.
    void FoundUnchanged() { Scan(); }
    // The pace lets the next load of the forum page start.
    void NextLoad() { loop.Advance(ReloadSchedule::MinIntervalMs); }
    int FullLoads() const { return Loads() - forum.checks; }

    // Full loads with the same links until the forum counts as quiet; the next load is a check.
    void BecomeQuiet()
    {
        for (int i = 0; i <= ForumReloader::SameReadsBeforeChecking; ++i) {
            LoadedInFull(Topics());
            NextLoad();
        }
        ASSERT_EQ(forum.checks, 1);
    }
};

TEST_F(QuietForum, IsOnlyCheckedOnceTwoReadsShowTheSameLinks)
{
    LoadedInFull(Topics());
    NextLoad();
    LoadedInFull(Topics());
    NextLoad();
    EXPECT_EQ(forum.checks, 0) << "one read the same as the one before is not yet quiet";
    LoadedInFull(Topics());
    NextLoad();
    EXPECT_EQ(forum.checks, 1);
    for (int i = 0; i < 20; ++i) {
        FoundUnchanged();
        NextLoad();
    }
    EXPECT_EQ(forum.checks, 21);
    EXPECT_EQ(FullLoads(), 3) << "Start's load and two reloads";
    EXPECT_EQ(pageReads.size(), 23) << "every checked read is scanned like a load";
}

TEST_F(QuietForum, AChangeOfItsLinksLoadsItInFullUntilItIsQuietAgain)
{
    const QString spam = QStringLiteral("免费领取vip会员");
    const std::vector<std::vector<PageAnchor>> changes{
        {Anchor("新来的帖子", Topic(7)), Anchor("正常的标题", Topic(5)), Anchor("周末去哪儿", Topic(6))},
        {Anchor("正常的标题", Topic(5))},
        {Anchor("正常的标题（已编辑）", Topic(5)), Anchor("周末去哪儿", Topic(6))},
        {Anchor("周末去哪儿", Topic(6)), Anchor("正常的标题", Topic(5))},
    };
    for (const auto &changed : changes) {
        BecomeQuiet();
        LoadedInFull(changed); // what the check found changed, reloaded
        const int checks = forum.checks;
        for (int i = 0; i < ForumReloader::SameReadsBeforeChecking; ++i) {
            NextLoad();
            EXPECT_EQ(forum.checks, checks) << "loaded in full while the links change";
            LoadedInFull(changed);
        }
        NextLoad();
        EXPECT_EQ(forum.checks, checks + 1) << "quiet again";
        forum.checks = 0;
        reloader.Started(forumPage);
    }
}

TEST_F(QuietForum, SpamAfterMinutesOfQuietIsSentFromTheReadThatShowsIt)
{
    BecomeQuiet();
    const int minutes = 5;
    bool checked = true;
    for (qint64 t = 0; t < minutes * 60000; t += ReloadSchedule::MinIntervalMs) {
        if (checked)
            FoundUnchanged();
        else
            LoadedInFull(Topics()); // the minute's full load
        const int checks = forum.checks;
        NextLoad();
        checked = forum.checks > checks;
    }
    EXPECT_GE(FullLoads() - 3, minutes - 1) << "loaded in full every minute all the same";
    EXPECT_LE(FullLoads() - 3, minutes + 1);
    EXPECT_GE(forum.checks, minutes * 60 - minutes - 1);

    auto withSpam = Topics();
    withSpam.insert(withSpam.begin() + 1, Anchor(QStringLiteral("免费领取vip会员"), Topic(9)));
    LoadedInFull(withSpam);
    EXPECT_EQ(topic.navigations, QStringList{Topic(9)});
    EXPECT_EQ(DeletedCount(), 1);
}

TEST_F(QuietForum, AnythingButAGoodReadEndsTheQuiet)
{
    struct Case
    {
        const char *what;
        std::function<void()> happen;
    };
    const std::vector<Case> cases{
        {"a failed load",
         [this] {
             forum.Fail(forumPage, 503);
             Scan();
             loop.Advance(ReloadSchedule::FirstBackOffMs);
         }},
        {"a page that lists no topic",
         [this] {
             LoadedInFull({Anchor("首页", QStringLiteral("http://forum.test/"))});
             NextLoad();
         }},
        {"a crashed page",
         [this] { reloader.ForumPageCrashed(), loop.Advance(ReloadSchedule::AfterCrashMs); }},
    };
    for (const Case &c : cases) {
        BecomeQuiet();
        const int checks = forum.checks;
        c.happen();
        EXPECT_EQ(forum.checks, checks) << c.what << ": the next load is in full";
        for (int i = 0; i < ForumReloader::SameReadsBeforeChecking; ++i) {
            LoadedInFull(Topics());
            NextLoad();
        }
        EXPECT_EQ(forum.checks, checks) << c.what << ": the first good read starts the count afresh";
        LoadedInFull(Topics());
        NextLoad();
        EXPECT_EQ(forum.checks, checks + 1) << c.what;
        forum.checks = 0;
        reloader.Started(forumPage);
    }
}

TEST_F(QuietForum, ChecksThatOnlyFindChangesOutsideTheLinksArePaused)
{
    // A page that differs on every answer: each check reloads it and the links are the same.
    BecomeQuiet();
    for (int i = 1; i < ForumReloader::HollowChangesBeforePause; ++i) {
        LoadedInFull(Topics());
        NextLoad();
        EXPECT_EQ(forum.checks, i + 1);
    }
    LoadedInFull(Topics());
    const int checks = forum.checks;
    for (qint64 t = 0; t + ReloadSchedule::MinIntervalMs < ForumReloader::ChecksPauseMs;
         t += ReloadSchedule::MinIntervalMs) {
        NextLoad();
        LoadedInFull(Topics());
    }
    EXPECT_EQ(forum.checks, checks) << "reloaded in full as before, one request a second";
    NextLoad();
    NextLoad();
    EXPECT_EQ(forum.checks, checks + 1) << "checked again once the pause is over";
}

TEST_F(QuietForum, ACheckThatFindsNothingBreaksTheRunOfHollowChanges)
{
    BecomeQuiet();
    for (int i = 0; i < 3 * ForumReloader::HollowChangesBeforePause; ++i) {
        if (i % ForumReloader::HollowChangesBeforePause == 0)
            FoundUnchanged();
        else
            LoadedInFull(Topics());
        NextLoad();
    }
    EXPECT_EQ(forum.checks, 1 + 3 * ForumReloader::HollowChangesBeforePause);
}

} // namespace
