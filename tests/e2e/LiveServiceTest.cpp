// The real window and browsers against a forum that behaves like a busy live service: topics
// merged into other threads, a session that expires while the tool runs, slow topic pages, a
// topic list that is rate-limited, and page processes that die.

#include "TestProgram.h"
#include "WindowTest.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <signal.h>

using namespace sorvane;
using sorvane::testing::MainForum;
using sorvane::testing::WaitFor;
using sorvane::testing::WindowTest;

// Puts the practice forum into one kind of trouble per test, through its /_test/ requests or
// Configure, and lets the real window work against it. Each test opens the window, logs in and
// starts watching, in that order, then judges the tool by its effects: the forum's page counters,
// the topics deleted, the history lines and the status label. Waits carry a generous upper limit,
// while an elapsed-time check sets a lower one where acting too early would be the failure.
class LiveServiceTest : public WindowTest
{
    Q_OBJECT

    bool HistoryHas(const QString &event, const QString &reasonOrMessage, qint64 topic = 0)
    {
        // A line counts when its reason equals the text or its message merely contains it; topic 0
        // leaves the address unchecked.
        for (const QJsonObject &line : HistoryLines()) {
            if (line.value("event").toString() != event)
                continue;
            // The "/p/" ahead of the number keeps topic 12 from matching an address that ends in
            // /p/112.
            if (topic && !line.value("address").toString().endsWith(QStringLiteral("/p/%1").arg(topic)))
                continue;
            if (line.value("reason").toString() == reasonOrMessage
                || line.value("message").toString().contains(reasonOrMessage))
                return true;
        }
        return false;
    }

private slots:
    void init()
    {
        StartQuietForum();
        m_diagnosedForum = MainForum;
    }

    // A failed QVERIFY returns from the test at once, so closing belongs here: Qt Test runs
    // cleanup after failed tests too.
    void cleanup() { CloseAll(); }

    void aMergedTopicIsNeverTakenForTheThreadItRedirectsTo()
    {
        OpenWindow();
        LogIn();
        const auto moved =
            m_forum->Post("/_test/post", {{"title", "加微信领红包（已合并）"}, {"variant", "moved"}});
        const auto scripted =
            m_forum->Post("/_test/post", {{"title", "vip会员免费领（已合并）"}, {"variant", "moved-script"}});
        // An ordinary spam topic beside the two merged ones: its deletion shows the tool is
        // working, so the merged topics were not spared by mere idleness.
        const qint64 spam = PostTopic(QStringLiteral("专业代开发票，价格优惠"));
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return IsDeleted(spam); }, 60000), qPrintable(Diagnosis()));
        const qint64 movedId = moved.value("id").toInteger();
        const qint64 scriptedId = scripted.value("id").toInteger();
        QVERIFY2(WaitFor([&] { return HistoryHas("undeletable", "moved", movedId); }, 30000),
                 qPrintable(Diagnosis()));
        QVERIFY2(WaitFor([&] { return HistoryHas("undeletable", "moved", scriptedId); }, 30000),
                 qPrintable(Diagnosis()));
        // The reply's moved_to names the thread a merged topic leads to, and that thread must
        // survive.
        QVERIFY(!IsDeleted(moved.value("moved_to").toInteger()));
        QVERIFY(!IsDeleted(scripted.value("moved_to").toInteger()));
        QCOMPARE(DeletedInnocent(MainForum), 0);
    }

    void anExpiredSessionIsLeftToTheModeratorAndTheForumPageComesBack()
    {
        OpenWindow();
        LogIn();
        StartWatching(MainForum);
        QVERIFY(WaitFor([&] { return Counter("forum_page_loads") >= 2; }, 20000));
        // A quiet forum is asked for about once a second: four more reads take three seconds at least.
        QElapsedTimer quiet;
        quiet.start();
        QVERIFY2(ForumPageReadsGoOn(4, 20000), qPrintable(Diagnosis()));
        // Four reads span at least three gaps of about 1 s, hence 3000 ms.
        QVERIFY2(quiet.elapsed() >= 3000,
                 qPrintable(QStringLiteral("four reads in %1 ms").arg(quiet.elapsed())));

        // Expiring the sessions before the spam is posted means its deletion further down can only
        // follow the new login.
        QVERIFY(m_forum->Post("/_test/expire_sessions").value("ok").toBool());
        const qint64 spam = PostTopic(QStringLiteral("加微信领红包，名额有限"));
        QVERIFY(WaitFor([&] { return Counter("login_page_loads") >= 1; }, 20000));
        QVERIFY2(WaitFor([&] { return HistoryHas("warning", QStringLiteral("/login")); }, 20000),
                 qPrintable(Diagnosis()));
        QVERIFY(WaitFor([&] { return Child<QLabel>("Label4")->text().contains(QStringLiteral("不刷新")); },
                        5000));
        // Not reloaded under the moderator: neither at once, nor at the timer's next tick.
        QSignalSpy ticks(Child<QTimer>("Timer1"), &QTimer::timeout);
        // Returns at the next tick; the extra 5 s is only slack for a late one.
        QVERIFY(ticks.wait(Form1::TimerIntervalMs + 5000));
        // Negated, so it passes only after a full second in which the count, polled every 100 ms,
        // never went above 2.
        QVERIFY(!WaitFor([&] { return Counter("login_page_loads") > 2; }, 1000, 100));
        QVERIFY2(Counter("login_page_loads") <= 2, qPrintable(Diagnosis()));

        // The moderator logs in again; the tool takes up the forum page by itself.
        QVERIFY(m_form->Browser1()->url().path() == QStringLiteral("/login"));
        // Submits the login on the page already shown, with no navigation by the test.
        m_form->Browser1()->page()->runJavaScript(testing::LoginScript());
        QVERIFY2(WaitFor([&] { return IsDeleted(spam); }, 45000), qPrintable(Diagnosis()));

        // The moderator wanders off to another page and leaves it: the forum page is back within
        // about 40 s, with no Start pressed.
        m_form->Browser1()->Navigate(m_forum->Host() + QStringLiteral("/"));
        QVERIFY(WaitFor([&] { return m_form->Browser1()->url().path() == QStringLiteral("/"); }, 10000));
        const qint64 later = PostTopic(QStringLiteral("刷单日结，300起"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(WaitFor([&] { return IsDeleted(later); }, 50000), qPrintable(Diagnosis()));
        // With the 50 s limit above, this puts the deletion between 25 and 50 s after the post.
        QVERIFY(clock.elapsed() >= 25000); // the moderator's page was left alone meanwhile
    }

    void slowTopicPagesUnderAFloodAreNotCutShort()
    {
        OpenWindow();
        LogIn();
        Configure("topic_delay_ms=8000");
        StartWatching(MainForum);
        // Every second one of 14 topics is spam, so 7 must go and 7 must stay. Seven topic pages
        // at 8 s each take 56 s one after another, which is why the wait is as long as 150 s.
        QVERIFY(m_forum->Post("/_test/flood", {{"count", "14"}, {"interval_ms", "0"}, {"spam_every", "2"}})
                    .value("ok")
                    .toBool());
        QVERIFY2(WaitFor([&] { return SpamLeft(MainForum) == 0; }, 150000), qPrintable(Diagnosis()));
        QCOMPARE(Deleted(MainForum), 7);
        QCOMPARE(DeletedInnocent(MainForum), 0);
    }

    void aRateLimitedTopicListIsGivenItsRest()
    {
        OpenWindow();
        LogIn();
        // Posted before the errors are set up, so the spam is already waiting when the list can be
        // read again.
        const qint64 spam = PostTopic(QStringLiteral("在家网赚，宝妈首选"));
        Configure("forum_status=429&forum_errors=2&retry_after_s=15");
        const int before = Counter("forum_page_loads");
        StartWatching(MainForum);
        QVERIFY(WaitFor([&] { return Counter("forum_page_loads") >= before + 2; },
                        10000)); // the page and its HEAD
        // Started only once both refused requests are counted, so part of the 15 s rest may
        // already be over; the 12 s bound below allows for that.
        QElapsedTimer clock;
        clock.start();
        const int failed = Counter("forum_page_loads");
        QVERIFY(WaitFor([&] { return Child<QLabel>("Label4")->text().contains(QStringLiteral("HTTP 429")); },
                        5000));
        // Polled every 100 ms to keep the measured time close to the moment of the new request.
        QVERIFY2(WaitFor([&] { return Counter("forum_page_loads") > failed; }, 30000, 100),
                 qPrintable(Diagnosis()));
        QVERIFY2(clock.elapsed() >= 12000,
                 qPrintable(QStringLiteral("asked again after %1 ms").arg(clock.elapsed())));
        QVERIFY2(WaitFor([&] { return IsDeleted(spam); }, 30000), qPrintable(Diagnosis()));
    }

    void deadPageProcessesAreNoticedAndTheTopicStillGoes()
    {
        OpenWindow();
        LogIn();
        // The 4 s delay leaves time to kill the processes before the topic's page arrives.
        Configure("topic_delay_ms=4000");
        StartWatching(MainForum);
        QVERIFY(WaitFor([&] { return Counter("forum_page_loads") >= 2; }, 20000));
        const qint64 spam = PostTopic(QStringLiteral("学习资料分享qq群：123456789"));
        // Both page processes die while the topic's page is on its way.
        QVERIFY2(WaitFor([&] { return Topic(spam).value("page_loads").toInteger() >= 1; }, 20000),
                 qPrintable(Diagnosis()));
        for (WebBrowser *browser : {m_form->Browser1(), m_form->Browser2()}) {
            const qint64 pid = browser->page()->renderProcessPid();
            // renderProcessPid gives 0 when no page process is running, and kill with 0 would
            // signal the test's own process group.
            if (pid > 0)
                ::kill(pid_t(pid), SIGKILL);
        }
        QVERIFY2(WaitFor([&] { return IsDeleted(spam); }, 60000), qPrintable(Diagnosis()));
        QVERIFY(HistoryHas("warning", QStringLiteral("意外终止")));
        QCOMPARE(DeletedInnocent(MainForum), 0);
    }
};

SORVANE_TEST_MAIN(LiveServiceTest)
{
    // Comes before the QApplication because Qt WebEngine needs some of its setup, such as shared
    // OpenGL contexts, ahead of the application object.
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    LiveServiceTest test;
    // The result is the number of failed tests, so the program exits with 0 only when all pass.
    return QTest::qExec(&test, argc, argv);
}

#include "LiveServiceTest.moc"
