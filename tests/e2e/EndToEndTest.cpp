// The real window and browsers against the practice forum, driven as a moderator would drive them.

#include "TestProgram.h"
#include "WindowTest.h"
#include "shell/Startup.h"
#include "shell/desktop/TrayIcon.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace sorvane;
using sorvane::testing::ForumApi;
using sorvane::testing::MainForum;
using sorvane::testing::WaitFor;
using sorvane::testing::WindowTest;

namespace {
constexpr int CycleTimeoutMs = 120000;
} // namespace

// Measures how long the window's event loop was ever kept from running a 10 ms timer.
class LatencyProbe : public QObject
{
public:
    LatencyProbe()
    {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, this,
                         [this] { m_worstMs = std::max(m_worstMs, m_clock.restart()); });
        m_timer.start();
    }
    qint64 WorstMs() const { return m_worstMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worstMs = 0;
};

class EndToEndTest : public WindowTest
{
    Q_OBJECT

    // The count of sendings as the tray's tooltip gives it; -1 when it gives none.
    int SentCount() const
    {
        static const QRegularExpression count(QStringLiteral("已删帖：(\\d+)次"));
        const QRegularExpressionMatch match = count.match(m_form->Tray()->ToolTip());
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }

private slots:
    void init()
    {
        // Few enough topics that, once the spam is gone, all fit on the watched first page.
        StartForum({QStringLiteral("--topics"), QStringLiteral("30")});
        OpenWindow();
        LogIn();
    }

    void cleanup() { CloseAll(); }

    void floodOfSpamEndsWithEverySpamTopicDeleted()
    {
        StartWatching(MainForum);
        const int before = int(m_forum->Topics(MainForum).size());
        QVERIFY(m_forum->Post("/_test/flood", {{"count", "24"}, {"interval_ms", "150"}, {"spam_every", "3"}})
                    .value("ok")
                    .toBool());
        // The whole flood is posted before the spam left is counted.
        QVERIFY2(WaitFor([&] { return m_forum->Topics(MainForum).size() >= before + 24; }, 30000, 100),
                 qPrintable(Diagnosis()));
        QVERIFY2(WaitFor([&] { return SpamLeft(MainForum) == 0; }, CycleTimeoutMs), qPrintable(Diagnosis()));
        QCOMPARE(DeletedInnocent(MainForum), 0);
        for (const QJsonObject &t : m_forum->Topics(MainForum)) {
            if (t.value("deleted").toBool())
                QCOMPARE(t.value("deleted_by").toString(), QStringLiteral("moderator"));
        }
        // Every topic sent shows in the title: each deleted one at least once, besides any topic
        // tried and passed over or sent again after its page was cut short.
        const int count = SentCount();
        QVERIFY2(count >= Deleted(MainForum), qPrintable(m_form->windowTitle()));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("已删帖：%1次").arg(count));
        VerifyOnlyForumPagesOpened();
    }

    void keywordAddedWhileRunningTakesEffect()
    {
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return SpamLeft(MainForum) == 0; }, CycleTimeoutMs), qPrintable(Diagnosis()));
        const qint64 id = PostTopic(QStringLiteral("出售二手手机，九成新"));
        const int loads = Counter("forum_page_loads");
        QVERIFY2(WaitFor([&] { return Counter("forum_page_loads") > loads + 2; }, 20000),
                 qPrintable(Diagnosis()));
        QVERIFY(!Topic(id).value("deleted").toBool());

        auto *text2 = Child<QLineEdit>("Text2");
        text2->insert(QStringLiteral("二手手机"));
        QTest::keyClick(text2, Qt::Key_Return);
        QVERIFY2(WaitFor([&] { return Topic(id).value("deleted").toBool(); }, CycleTimeoutMs),
                 qPrintable(Diagnosis()));
        QVERIFY(sorvane::LoadKeywords(m_dataPath).contains(QStringLiteral("二手手机")));
    }

    void stopEndsTheReloadsAndStartResumes()
    {
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return SpamLeft(MainForum) == 0; }, CycleTimeoutMs), qPrintable(Diagnosis()));
        QTest::mouseClick(Child<QPushButton>("Command2"), Qt::LeftButton);
        // A load already under way may still complete: the page is complete and the forum has
        // seen no new load for a second and a half.
        int loads = Counter("forum_page_loads");
        QElapsedTimer settled;
        settled.start();
        QVERIFY2(WaitFor(
                     [&] {
                         const int now = Counter("forum_page_loads");
                         if (now != loads
                             || m_form->Browser1()->ReadyState() != std::optional<int>(ReadyStateComplete)) {
                             loads = now;
                             settled.restart();
                         }
                         return settled.elapsed() >= 1500;
                     },
                     20000, 100),
                 qPrintable(Diagnosis()));
        const qint64 id = PostTopic(QStringLiteral("加微信领红包"));
        // A tick of the timer reloads nothing once stopped, and neither does the page read last.
        QSignalSpy ticks(Child<QTimer>("Timer1"), &QTimer::timeout);
        QVERIFY(ticks.wait(Form1::TimerIntervalMs + 5000));
        QVERIFY(!WaitFor([&] { return Counter("forum_page_loads") != loads; }, 1000, 100));
        QCOMPARE(Counter("forum_page_loads"), loads);
        QVERIFY(!Topic(id).value("deleted").toBool());

        QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
        QVERIFY2(WaitFor([&] { return Topic(id).value("deleted").toBool(); }, CycleTimeoutMs),
                 qPrintable(Diagnosis()));
    }

    void topicsThatCannotBeDeletedDoNotBlockTheOthers()
    {
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return SpamLeft(MainForum) == 0; }, CycleTimeoutMs), qPrintable(Diagnosis()));
        // Newest first: the pinned one leads the list, the refused one comes before the others.
        const qint64 refused = PostTopic(QStringLiteral("刷单返利，被保护的"), "protected");
        const qint64 first = PostTopic(QStringLiteral("代开发票，正规"));
        const qint64 pinned = PostTopic(QStringLiteral("置顶：qq群公告"), "pinned");
        const qint64 refused2 = PostTopic(QStringLiteral("网赚项目，删不掉"), "protected");
        const qint64 last = PostTopic(QStringLiteral("免费vip会员"));
        // The deletable ones go, and each of the others has been tried and given up on.
        auto givenUp = [this](qint64 id) {
            const QStringList events = EventsOf(id);
            return !events.isEmpty() && events.last().startsWith(QLatin1String("undeletable"));
        };
        QVERIFY2(WaitFor(
                     [&] {
                         return Topic(first).value("deleted").toBool()
                                && Topic(last).value("deleted").toBool() && givenUp(refused)
                                && givenUp(pinned) && givenUp(refused2);
                     },
                     CycleTimeoutMs),
                 qPrintable(Diagnosis()));
        for (const qint64 id : {refused, pinned, refused2})
            QVERIFY(!Topic(id).value("deleted").toBool());
        QVERIFY2(Counter("delete_refused") >= 2, qPrintable(Diagnosis()));
        QCOMPARE(DeletedInnocent(MainForum), 0);

        // The history tells each topic's story, and nothing of the innocent ones.
        QVERIFY2(WaitFor([&] { return EventsOf(first).contains("gone") && EventsOf(last).contains("gone"); },
                         30000),
                 qPrintable(EventsOf(first).join(',') + " / " + EventsOf(last).join(',')));
        QCOMPARE(EventsOf(last), (QStringList{"sent exact", "clicked", "gone"}));
        QCOMPARE(EventsOf(pinned), (QStringList{"sent exact", "undeletable no-delete-link"}));
        QCOMPARE(EventsOf(refused2), (QStringList{"sent exact", "clicked", "undeletable still-listed"}));
        const QJsonObject lastLine = HistoryLines().last();
        for (const char *key : {"time", "event", "forum", "address", "text", "keyword"})
            QVERIFY2(lastLine.contains(QLatin1String(key)), key);
        QCOMPARE(lastLine.value("forum").toString(), MainForum);
        for (const QJsonObject &line : HistoryLines()) {
            const QString address = line.value("address").toString();
            if (address.isEmpty())
                continue; // a warning
            const QJsonObject topic = Topic(address.section(QLatin1Char('/'), -1).toLongLong());
            // Disguised spellings are only recorded by default, and never deleted.
            if (line.value("event").toString() == QLatin1String("suspect")) {
                QVERIFY2(!topic.value("spam").toBool() && !topic.value("deleted").toBool(),
                         qPrintable(address));
                continue;
            }
            QVERIFY2(topic.value("spam").toBool(), qPrintable(address));
        }
    }

    void busyPagesAfterARefusedDeleteRecordNoGone()
    {
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return SpamLeft(MainForum) == 0; }, CycleTimeoutMs), qPrintable(Diagnosis()));
        // The topic's page is slow to come: time to have the list answered with busy pages from
        // the moment its refused deletion has been clicked.
        Configure("topic_delay_ms=2000");
        const qint64 refused = PostTopic(QStringLiteral("刷单返利，删不掉的"), "protected");
        QVERIFY2(WaitFor([&] { return EventsOf(refused).contains("sent exact"); }, CycleTimeoutMs),
                 qPrintable(Diagnosis()));
        Configure("forum_busy=3");
        QVERIFY2(
            WaitFor([&] { return EventsOf(refused).contains("undeletable still-listed"); }, CycleTimeoutMs),
            qPrintable(EventsOf(refused).join(',') + " / " + Diagnosis()));
        QCOMPARE(m_forum->State().value("config").toObject().value("forum_busy").toInt(), 0);
        QVERIFY(!Topic(refused).value("deleted").toBool());
        QCOMPARE(EventsOf(refused), (QStringList{"sent exact", "clicked", "undeletable still-listed"}));
        int busyWarnings = 0;
        for (const QJsonObject &line : HistoryLines()) {
            if (line.value("event").toString() == QLatin1String("warning")
                && line.value("message").toString().contains(QStringLiteral("没有列出任何主题")))
                ++busyWarnings;
        }
        QCOMPARE(busyWarnings, 1);
        QCOMPARE(DeletedInnocent(MainForum), 0);
    }

    void hostileAnchorsAreNeverOpened()
    {
        StartWatching(QStringLiteral("hostile-anchors"));
        QVERIFY2(WaitFor([&] { return SpamLeft(QStringLiteral("hostile-anchors")) == 0; }, CycleTimeoutMs),
                 qPrintable(Diagnosis()));
        QVERIFY(!m_topicPages.isEmpty());
        VerifyOnlyForumPagesOpened();
        QCOMPARE(DeletedInnocent(QStringLiteral("hostile-anchors")), 0);
    }

    void hostileForumPagesKeepTheWindowServed_data()
    {
        QTest::addColumn<QString>("forum");
        QTest::addColumn<bool>("spamReachable");
        // 40,000 anchors are more than a count of the page holds: the walk keeps the last count.
        QTest::newRow("many anchors") << "many-anchors" << false;
        QTest::newRow("a megabyte of link text") << "huge-text" << true;
        QTest::newRow("deeply nested") << "deep" << true;
        QTest::newRow("scripts that tamper with the DOM") << "tamper" << true;
    }

    void hostileForumPagesKeepTheWindowServed()
    {
        QFETCH(QString, forum);
        QFETCH(bool, spamReachable);
        LatencyProbe probe;
        const int loads = Counter("forum_page_loads");
        StartWatching(forum);
        if (spamReachable) {
            QVERIFY2(WaitFor([&] { return SpamLeft(forum) == 0; }, CycleTimeoutMs), qPrintable(Diagnosis()));
        } else {
            QVERIFY2(WaitFor([&] { return Counter("forum_page_loads") > loads + 3; }, CycleTimeoutMs),
                     qPrintable(Diagnosis()));
        }
        qInfo("longest stall of the window: %lld ms", probe.WorstMs());
        QVERIFY2(probe.WorstMs() < 3000, qPrintable(QString::number(probe.WorstMs())));
        VerifyOnlyForumPagesOpened();
        QCOMPARE(DeletedInnocent(forum), 0);

        // Still at work on an ordinary forum afterwards.
        const qint64 id = PostTopic(QStringLiteral("加微信，带你网赚"));
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return Topic(id).value("deleted").toBool(); }, CycleTimeoutMs),
                 qPrintable(Diagnosis()));
    }

    void brokenForumPagesAreSurvived()
    {
        // Each is asked for, and each load that fails is seen to fail, before the next.
        const struct
        {
            const char *forum;
            QString failure; // what the status line says once the load failed; empty: it never ends
        } broken[] = {
            {"never-loads", QString()},
            {"redirect-loop", QStringLiteral("论坛页打不开")},
            {"error500", QStringLiteral("论坛页打不开（HTTP 500）")},
        };
        auto *status = Child<QLabel>("Label4");
        for (const auto &b : broken) {
            const int loads = Counter("forum_page_loads");
            StartWatching(QString::fromLatin1(b.forum));
            QVERIFY2(WaitFor([&] { return Counter("forum_page_loads") > loads; }, 20000), b.forum);
            if (!b.failure.isEmpty())
                QVERIFY2(WaitFor([&] { return status->text().contains(b.failure); }, 30000, 100),
                         qPrintable(QString::fromLatin1(b.forum) + QStringLiteral(": ") + status->text()));
        }
        const qint64 id = PostTopic(QStringLiteral("代开发票，量大从优"));
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return Topic(id).value("deleted").toBool(); }, CycleTimeoutMs),
                 qPrintable(Diagnosis()));
        VerifyOnlyForumPagesOpened();
    }

    void awkwardTopicPagesAreStillDeleted()
    {
        // One asks "leave this page?", one opens alert() and prompt(), one adds its delete link a
        // second after loading.
        StartWatching(QStringLiteral("topic-variants"));
        QVERIFY2(WaitFor([&] { return SpamLeft(QStringLiteral("topic-variants")) == 0; }, CycleTimeoutMs),
                 qPrintable(Diagnosis()));
        QCOMPARE(DeletedInnocent(QStringLiteral("topic-variants")), 0);
    }

    void serverGoingDownAndComingBackIsSurvived()
    {
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return SpamLeft(MainForum) == 0; }, CycleTimeoutMs), qPrintable(Diagnosis()));
        QVERIFY(m_forum->Post("/_test/down?ms=4000").value("ok").toBool());
        const qint64 id = PostTopic(QStringLiteral("qq群：12345，进群送资料"));
        // The outage is seen: a read of the forum page is answered 503, and the history says so.
        const auto outageRecorded = [&] {
            for (const QJsonObject &line : HistoryLines()) {
                if (line.value("event").toString() == QLatin1String("warning")
                    && line.value("message").toString().contains(QStringLiteral("HTTP 503")))
                    return true;
            }
            return false;
        };
        QVERIFY2(WaitFor(outageRecorded, 10000, 100), qPrintable(Diagnosis()));
        // Back up: the forum page is read again once the back-off allows. Two failed reads inside
        // the outage put the next try 10 s and then 20 s after them, so a minute covers it.
        QVERIFY2(WaitFor([&] { return Topic(id).value("deleted").toBool(); }, 60000),
                 qPrintable(Diagnosis()));
    }
};

SORVANE_TEST_MAIN(EndToEndTest)
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    EndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EndToEndTest.moc"
