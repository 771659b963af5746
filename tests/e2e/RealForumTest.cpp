// The real window and browsers against conditions a live forum service shows: deletions that take
// effect late, delete links that lead nowhere, topics that leave the forum, a slow topic list, a
// form posted from the forum page, and a matching topic seen before logging in.

#include "TestProgram.h"
#include "WindowTest.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <memory>

using namespace sorvane;
using sorvane::testing::MainForum;
using sorvane::testing::WaitFor;
using sorvane::testing::WindowTest;

class RealForumTest : public WindowTest
{
    Q_OBJECT

    // The forum page's address as the moderator would type it after the host.
    QString ForumPage() const { return m_forum->Host() + QStringLiteral("/f?kw=") + MainForum; }

    qint64 PageLoads(qint64 id) { return Topic(id).value("page_loads").toInteger(); }

private slots:
    void init()
    {
        // A quiet forum: each case posts what it needs, so only its condition is in the way.
        StartQuietForum();
        m_diagnosedForum = MainForum;
    }

    void cleanup() { CloseAll(); }

    void lateDeletionsBehindStallersOnTop()
    {
        OpenWindow();
        LogIn();
        Configure("delete_delay_ms=1000");
        // Always on top: one without a delete link, one whose deletion is refused.
        const qint64 noLink = PostTopic(QStringLiteral("置顶：加微信进群"), "pinned");
        const qint64 refused = PostTopic(QStringLiteral("置顶：代开发票咨询"),
                                         httplib::Params{{"pinned", "1"}, {"protected", "1"}});
        StartWatching(MainForum);

        QSet<qint64> before;
        for (const QJsonObject &t : m_forum->Topics(MainForum))
            before.insert(t.value("id").toInteger());
        // 16 topics, one every 750 ms, every second one spam.
        QVERIFY(m_forum->Post("/_test/flood", {{"count", "16"}, {"interval_ms", "750"}, {"spam_every", "2"}})
                    .value("ok")
                    .toBool());
        const auto floodSpamLeft = [&] {
            int posted = 0, left = 0;
            for (const QJsonObject &t : m_forum->Topics(MainForum)) {
                if (before.contains(t.value("id").toInteger()) || !t.value("spam").toBool())
                    continue;
                ++posted;
                left += !t.value("deleted").toBool();
            }
            return posted == 8 ? left : 8;
        };
        QVERIFY2(WaitFor([&] { return floodSpamLeft() == 0; }, 60000), qPrintable(Diagnosis()));
        QCOMPARE(DeletedInnocent(MainForum), 0);
        QVERIFY(!IsDeleted(noLink));
        QVERIFY(!IsDeleted(refused));
    }

    void topicSeenBeforeLoggingInIsDeletedAfterwards()
    {
        const qint64 id = PostTopic(QStringLiteral("免费领取vip会员，速来"));
        // The start page is the forum page itself, read while nobody is logged in.
        OpenWindow(ForumPage());
        QVERIFY(WaitFor([&] { return Counter("forum_page_loads") >= 1; }, 20000));
        // The topic is sent while nobody is logged in: its page shows no delete link, and the topic
        // is given up on, to be tried again once the moderator has logged in and started.
        QVERIFY2(
            WaitFor(
                [&] { return EventsOf(id).join(QLatin1Char(',')).contains(QStringLiteral("undeletable")); },
                20000),
            qPrintable(EventsOf(id).join(QLatin1Char(',')) + Diagnosis()));
        m_form->Browser1()->page()->runJavaScript(QStringLiteral(
            "Array.from(document.links).find(function(a){ return a.textContent === '登录'; }).click();"));
        LogIn();
        if (QTest::currentTestFailed())
            return;
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return IsDeleted(id); }, 40000), qPrintable(Diagnosis()));
    }

    void deleteLinkThatLoopsIsClickedOncePerSending()
    {
        OpenWindow();
        LogIn();
        // Newest first: the looping topic lies above the ordinary spam.
        const qint64 spam = PostTopic(QStringLiteral("专业代开发票，价格优惠"));
        const qint64 loops = PostTopic(QStringLiteral("刷单日结（删除链接只回到本帖）"),
                                       httplib::Params{{"variant", "delete-loops"}});
        QElapsedTimer clock;
        clock.start();
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return IsDeleted(spam); }, 60000), qPrintable(Diagnosis()));
        // Its page is loaded once per sending and once per click, never in a loop.
        WaitFor([&] { return PageLoads(loops) > 6; }, 30000 - clock.elapsed(), 500);
        QVERIFY2(PageLoads(loops) <= 6, qPrintable(Diagnosis()));
        QVERIFY(!IsDeleted(loops));
    }

    void reloadsAfterAFormPostAreNotPostedAgain()
    {
        OpenWindow();
        LogIn();
        StartWatching(MainForum);
        // Whether the page in WebBrowser1 was ever the answer to the post. The connection lasts
        // as long as this case does.
        auto postAnswerShown = std::make_shared<bool>(false);
        QObject thisCase;
        WebBrowser *browser1 = m_form->Browser1();
        connect(browser1, &QWebEngineView::loadFinished, &thisCase, [browser1, postAnswerShown] {
            browser1->page()->runJavaScript(
                QStringLiteral("!!document.getElementById('post-done')"),
                [postAnswerShown](const QVariant &v) { *postAnswerShown = *postAnswerShown || v.toBool(); });
        });
        // The page is reloaded over and over, which can cut a post short before its answer shows:
        // send it again until the answer has shown, a few times at most.
        for (int attempt = 0; attempt < 10 && !*postAnswerShown; ++attempt) {
            browser1->page()->runJavaScript(
                QStringLiteral("(function send() {"
                               "  var title = document.getElementById('post-title');"
                               "  if (!title) { setTimeout(send, 20); return; }"
                               "  title.value = '周末有人一起去爬山吗';"
                               "  document.getElementById('post-submit').click();"
                               "})();"));
            WaitFor([&] { return *postAnswerShown; }, 2000, 50);
        }
        QVERIFY2(*postAnswerShown,
                 qPrintable(QStringLiteral("the post's answer never showed: ") + Diagnosis()));
        const int posts = Counter("forum_posts");
        QVERIFY(posts >= 1);

        // From here on, reloading the page must not send the form again.
        const int loads = Counter("forum_page_loads");
        WaitFor([&] { return Counter("forum_posts") > posts; }, 20000);
        QCOMPARE(Counter("forum_posts"), posts);
        // The watching went on meanwhile: the page was loaded again, with plain requests.
        QVERIFY2(Counter("forum_page_loads") >= loads + 2, qPrintable(Diagnosis()));
    }

    void topicsThatLeaveTheForumAreNotFollowed()
    {
        OpenWindow();
        LogIn();
        const qint64 spam = PostTopic(QStringLiteral("学习资料分享qq群：123456789"));
        for (const char *variant : {"offsite-302", "offsite-script", "offsite-meta"})
            PostTopic(QStringLiteral("加微信领红包 ") + QLatin1String(variant),
                      httplib::Params{{"variant", variant}});
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return IsDeleted(spam); }, 60000), qPrintable(Diagnosis()));
        QCOMPARE(Counter("offsite_loads"), 0);
        QCOMPARE(Counter("offsite_clicks"), 0);
        QVERIFY(!m_topicPages.isEmpty());
        VerifyOnlyForumPagesOpened();
        QCOMPARE(DeletedInnocent(MainForum), 0);
    }

    void slowForumPageIsWaitedFor()
    {
        OpenWindow();
        LogIn();
        Configure("forum_delay_ms=12000");
        const qint64 id = PostTopic(QStringLiteral("网赚项目，一天500，详聊"));
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return IsDeleted(id); }, 60000), qPrintable(Diagnosis()));
    }
};

SORVANE_TEST_MAIN(RealForumTest)
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    RealForumTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RealForumTest.moc"
