// Desktop notifications against a stand-in notification service on a private session bus: what
// each kind sends, the ten minutes between two of a kind, escaping, clicks, taking a notification
// back when it is over and at the end, and no bus at all.
#include "shell/desktop/Notifier.h"
#include "NotificationService.h"
#include "TestProgram.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

// Drives a Notifier with a clock set by hand and compares what reaches a NotificationService on
// the same private bus. init() builds a fresh pair for each test, on two connections, and
// cleanup() takes the pair down. The tests move m_now instead of waiting, so minutes pass at once,
// while bus traffic needs a running event loop: QTRY_COMPARE waits for what must arrive, and a
// short qWait gives what must not arrive the time to do so. The metatype declared here lets a
// NoticeKind travel through the data tables.
Q_DECLARE_METATYPE(sorvane::NoticeKind)

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// In milliseconds, like m_now. The 64-bit type carries over into products such as 11 * Minute =
// 660000.
constexpr qint64 Minute = 60 * 1000;

} // namespace

class NotifierTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first init(). If it fails, QtTest runs none of the tests, so they can
    // rely on a running bus.
    void initTestCase() { QVERIFY2(m_bus.Start(), "dbus-daemon (Debian package dbus-daemon) did not start"); }

    void init()
    {
        // A connection per test: a service and a notifier of a past test leave nothing behind.
        ++m_serial;
        // The serial goes up for each data row too, since init() runs per row: service1 with
        // notifier1, then service2 with notifier2.
        m_service =
            std::make_unique<NotificationService>(m_bus.Connect(QStringLiteral("service%1").arg(m_serial)));
        // The service takes its name before the notifier exists, so a test's first notice already
        // has a receiver.
        QVERIFY(m_service->Register());
        m_now = 1000000;
        // The clock reads m_now at the moment it is called, so adding to m_now is enough to let
        // time pass for the notifier.
        m_notifier = std::make_unique<Notifier>(m_bus.Connect(QStringLiteral("notifier%1").arg(m_serial)),
                                                [this] { return m_now; });
    }

    void cleanup()
    {
        // The notifier goes first: on destruction it closes what it still shows, and those calls
        // need a service that is still there.
        m_notifier.reset();
        m_service.reset();
    }

    // The cell types must match the columns exactly, hence uchar(2) rather than a plain 2. Urgency
    // is the byte of the desktop notification standard: 2 is critical, 1 is normal.
    void eachKindSaysWhatHappenedAndAsksForTheWindow_data()
    {
        QTest::addColumn<NoticeKind>("kind");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<uchar>("urgency");
        QTest::newRow("session") << NoticeKind::SessionExpired << "删帖机：登录可能已失效"
                                 << "连续 3 个主题没有删除链接" << uchar(2);
        QTest::newRow("forum page") << NoticeKind::ForumPageFailing << "删帖机：论坛页超过 5 分钟打不开"
                                    << "http://forum.example.com/f?kw=练习吧（HTTP 503）" << uchar(1);
        QTest::newRow("file") << NoticeKind::FileProblem << "删帖机：文件无法读写"
                              << "词汇未能保存到 data.dat：磁盘已满" << uchar(2);
        QTest::newRow("review") << NoticeKind::ReviewQueued << "删帖机：有主题等待审核"
                                << "免费领取vip会员" << uchar(1);
    }

    void eachKindSaysWhatHappenedAndAsksForTheWindow()
    {
        QFETCH(NoticeKind, kind);
        QFETCH(QString, summary);
        QFETCH(QString, detail);
        QFETCH(uchar, urgency);
        QVERIFY(m_notifier->Notify(kind, detail));
        // Notify() returns before the service has the call; QTRY_COMPARE runs the event loop until
        // it has arrived.
        QTRY_COMPARE(m_service->received.size(), size_t(1));
        const ReceivedNotice &notice = m_service->received.front();
        QCOMPARE(notice.appName, QStringLiteral("Sorvane"));
        QCOMPARE(notice.summary, summary);
        QCOMPARE(Notifier::Summary(kind), summary);
        // The plain detail can be compared because no row of this table holds a character that
        // gets escaped.
        QVERIFY2(notice.body.startsWith(detail + QLatin1Char('\n')), qPrintable(notice.body));
        // Actions come as pairs of key and label, so two entries are one action. The key "default"
        // stands for a click on the notification itself.
        QCOMPARE(notice.actions.mid(0, 1), QStringList{QStringLiteral("default")});
        QCOMPARE(notice.actions.size(), 2);
        // A missing hint would read as 0, which no row expects.
        QCOMPARE(notice.hints.value(QStringLiteral("urgency")).value<uchar>(), urgency);
        // 0 means a new notification that replaces no earlier one; the -1 below leaves the time on
        // screen to the service.
        QCOMPARE(notice.replacesId, uint(0));
        QCOMPARE(notice.expireTimeout, -1);
    }

    void theBodyIsEscapedForServicesThatReadMarkup_data()
    {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("shown");
        QTest::newRow("tags")
            << "<b>加微信</b> <a href=\"http://x/\">点我</a>"
            << "&lt;b&gt;加微信&lt;/b&gt; &lt;a href=&quot;http://x/&quot;&gt;点我&lt;/a&gt;";
        QTest::newRow("ampersand in an address") << "http://forum.example.com/f?kw=a&b"
                                                 << "http://forum.example.com/f?kw=a&amp;b";
        // Text that already looks escaped is escaped once more, "&lt;" becoming "&amp;lt;", so
        // that a service reading markup shows the title as it was written.
        QTest::newRow("an entity stays text") << "&lt;img&gt;"
                                              << "&amp;lt;img&amp;gt;";
    }

    void theBodyIsEscapedForServicesThatReadMarkup()
    {
        QFETCH(QString, detail);
        QFETCH(QString, shown);
        QVERIFY(m_notifier->Notify(NoticeKind::ReviewQueued, detail));
        QTRY_COMPARE(m_service->received.size(), size_t(1));
        // Only the first line is the detail; what follows the line break is not compared here.
        QCOMPARE(m_service->received.front().body.section(QLatin1Char('\n'), 0, 0), shown);
    }

    void oneOfAKindPerTenMinutes()
    {
        QVERIFY(m_notifier->Notify(NoticeKind::SessionExpired, QStringLiteral("一")));
        m_now += 9 * Minute;
        QVERIFY(!m_notifier->Notify(NoticeKind::SessionExpired, QStringLiteral("二")));
        // Another kind is not held back by it.
        QVERIFY(m_notifier->Notify(NoticeKind::FileProblem, QStringLiteral("三")));
        // Now 9 min + 59999 ms = 599999 ms after the first notice, one short of ten minutes.
        m_now += Minute - 1;
        QVERIFY(!m_notifier->Notify(NoticeKind::SessionExpired, QStringLiteral("四")));
        m_now += 1;
        // Exactly 600000 ms is enough. It also shows that the refused tries at nine minutes and
        // just before ten did not start the wait again.
        QVERIFY(m_notifier->Notify(NoticeKind::SessionExpired, QStringLiteral("五")));
        // The file notice went out at nine minutes, so it is only one minute old here.
        QVERIFY(!m_notifier->Notify(NoticeKind::FileProblem, QStringLiteral("六")));
        QTRY_COMPARE(m_service->received.size(), size_t(3));
        // Calls on one connection arrive in order: nothing held back arrives after them.
        QTest::qWait(100);
        QStringList firstLines;
        for (const ReceivedNotice &notice : m_service->received)
            firstLines << notice.body.section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(firstLines, (QStringList{"一", "三", "五"}));
        QCOMPARE(m_notifier->SentCount(), 3);
    }

    // Once a lost login came back, losing it again is told at once; a file that fails again is
    // still told once per ten minutes.
    void aLoginLostAgainAfterItCameBackIsToldAgain()
    {
        QVERIFY(m_notifier->Notify(NoticeKind::SessionExpired, QStringLiteral("一")));
        QVERIFY(m_notifier->Notify(NoticeKind::FileProblem, QStringLiteral("二")));
        m_notifier->Clear(NoticeKind::SessionExpired);
        // Clearing a file problem takes its notice back but leaves the ten minutes running, unlike
        // the login above.
        m_notifier->Clear(NoticeKind::FileProblem);
        m_now += Minute;
        QVERIFY(m_notifier->Notify(NoticeKind::SessionExpired, QStringLiteral("三")));
        QVERIFY(!m_notifier->Notify(NoticeKind::FileProblem, QStringLiteral("四")));
        // The notice just sent starts a new ten minutes: the clearing lets one through, not all
        // that follow.
        QVERIFY(!m_notifier->Notify(NoticeKind::SessionExpired, QStringLiteral("五")));
        QTRY_COMPARE(m_service->received.size(), size_t(3));
        QCOMPARE(m_service->received.back().body.section(QLatin1Char('\n'), 0, 0), QStringLiteral("三"));
    }

    void aForumPageFailingForMoreThanFiveMinutes()
    {
        const QString detail = QStringLiteral("http://forum.example.com/f?kw=练习吧（没有应答）");
        m_notifier->SetForumPageFailing(true, detail);
        m_now += 5 * Minute;
        m_notifier->SetForumPageFailing(true, detail); // the next failed try
        // Exactly five minutes is not yet more than five.
        m_notifier->Poll();
        QCOMPARE(m_notifier->SentCount(), 0);
        // A page that came back in between starts the five minutes again.
        m_notifier->SetForumPageFailing(false);
        m_now += Minute;
        m_notifier->SetForumPageFailing(true, detail);
        m_now += 5 * Minute;
        // Eleven minutes after the first report, but five after the page failed anew. Had the good
        // load in between not reset the start, a notice would go out here.
        m_notifier->Poll();
        QCOMPARE(m_notifier->SentCount(), 0);
        m_now += 1;
        m_notifier->Poll(); // between two reports of the watcher
        QCOMPARE(m_notifier->SentCount(), 1);
        // The page is still failing, and a further report adds no second notice.
        m_now += Minute;
        m_notifier->SetForumPageFailing(true, detail);
        QCOMPARE(m_notifier->SentCount(), 1);
        QTRY_COMPARE(m_service->received.size(), size_t(1));
        QCOMPARE(m_service->received.front().summary, Notifier::Summary(NoticeKind::ForumPageFailing));
        QVERIFY(m_service->received.front().body.startsWith(
            QStringLiteral("http://forum.example.com/f?kw=练习吧（没有应答）\n")));
    }

    void theFirstTopicQueuedAfterAnEmptyQueue()
    {
        m_notifier->SetReviewQueueLength(0);
        m_notifier->SetReviewQueueLength(1, QStringLiteral("第一个"));
        // Growing from 1 to 2 is no news; only leaving 0 is.
        m_notifier->SetReviewQueueLength(2, QStringLiteral("第一个"));
        m_notifier->SetReviewQueueLength(0);
        // Puts the second notice beyond the ten minutes of its kind, so that only the queue's
        // length decides.
        m_now += 11 * Minute;
        // The queue may jump from 0 to 3 between two reports: what counts is that it was empty,
        // not that it now holds one.
        m_notifier->SetReviewQueueLength(3, QStringLiteral("又一个"));
        m_notifier->SetReviewQueueLength(4, QStringLiteral("又一个"));
        QTRY_COMPARE(m_service->received.size(), size_t(2));
        QVERIFY(m_service->received[0].body.startsWith(QStringLiteral("第一个\n")));
        QVERIFY(m_service->received[1].body.startsWith(QStringLiteral("又一个\n")));
    }

    void clickingOurNotificationAsksForTheWindow()
    {
        QSignalSpy shown(m_notifier.get(), &Notifier::ShowWindowRequested);
        QVERIFY(m_notifier->Notify(NoticeKind::SessionExpired, QString()));
        QTRY_COMPARE(m_service->received.size(), size_t(1));
        const uint id = m_service->received.front().id;
        // Someone else's notification, and another action of ours, are not a request for the window.
        m_service->Invoke(id + 1);
        m_service->Invoke(id, QStringLiteral("other"));
        // A signal that must not come cannot be waited for, so the calls get time to arrive before
        // the count is checked.
        QTest::qWait(200);
        QCOMPARE(shown.count(), 0);
        m_service->Invoke(id);
        QTRY_COMPARE(shown.count(), 1);
    }

    void eachKindIsTakenBackWhenItIsOver_data()
    {
        QTest::addColumn<NoticeKind>("kind");
        QTest::newRow("login back") << NoticeKind::SessionExpired;
        QTest::newRow("forum page loads again") << NoticeKind::ForumPageFailing;
        QTest::newRow("file written") << NoticeKind::FileProblem;
        QTest::newRow("queue empty") << NoticeKind::ReviewQueued;
    }

    void eachKindIsTakenBackWhenItIsOver()
    {
        QFETCH(NoticeKind, kind);
        // Another kind, still in force, stays.
        const NoticeKind other =
            kind == NoticeKind::FileProblem ? NoticeKind::SessionExpired : NoticeKind::FileProblem;
        QVERIFY(m_notifier->Notify(other, QStringLiteral("仍在")));
        // The forum page and the queue are brought up through their own setters, since the same
        // setters must later see the state end.
        switch (kind) {
        case NoticeKind::ForumPageFailing:
            m_notifier->SetForumPageFailing(true, QStringLiteral("x"));
            m_now += 6 * Minute;
            m_notifier->Poll();
            break;
        case NoticeKind::ReviewQueued: m_notifier->SetReviewQueueLength(2, QStringLiteral("x")); break;
        default: QVERIFY(m_notifier->Notify(kind, QStringLiteral("x"))); break;
        }
        // A notice counts as open once the service has answered with its id, so this waits for
        // both answers.
        QTRY_COMPARE(m_notifier->OpenCount(), 2);
        QCOMPARE(m_service->received.size(), size_t(2));
        // The other kind was sent first, so it is the first received.
        const uint kept = m_service->received[0].id;
        const uint over = m_service->received[1].id;
        QVERIFY(m_service->closed.empty());

        switch (kind) {
        case NoticeKind::ForumPageFailing: m_notifier->SetForumPageFailing(false); break;
        case NoticeKind::ReviewQueued:
            m_notifier->SetReviewQueueLength(1, QStringLiteral("x")); // not over yet
            QTest::qWait(100);
            QVERIFY(m_service->closed.empty());
            m_notifier->SetReviewQueueLength(0);
            break;
        default: m_notifier->Clear(kind); break;
        }
        QTRY_COMPARE(m_service->closed, std::vector<uint>{over});
        QCOMPARE(m_notifier->OpenCount(), 1);
        // Over again: nothing more to close.
        m_notifier->Clear(kind);
        QTest::qWait(100);
        QCOMPARE(m_service->closed, std::vector<uint>{over});
        QCOMPARE(m_service->Shown(), std::vector<uint>{kept});
    }

    void aNoticeOverBeforeItsIdCameBackIsClosedWhenItComes()
    {
        QVERIFY(m_notifier->Notify(NoticeKind::SessionExpired, QStringLiteral("x")));
        // No event loop has run since Notify(), so the id cannot be known yet. The notifier has to
        // remember the clearing and close the notice when the answer comes.
        m_notifier->Clear(NoticeKind::SessionExpired); // the service has not answered yet
        QTRY_COMPARE(m_service->closed.size(), size_t(1));
        QCOMPARE(m_service->closed.front(), m_service->received.front().id);
        QCOMPARE(m_notifier->OpenCount(), 0);
        // A later notice of the kind is not closed by that old clearing.
        m_now += 11 * Minute;
        QVERIFY(m_notifier->Notify(NoticeKind::SessionExpired, QStringLiteral("y")));
        QTRY_COMPARE(m_notifier->OpenCount(), 1);
        QTest::qWait(100);
        QCOMPARE(m_service->closed.size(), size_t(1));
    }

    void everyOneStillShownIsClosedAtTheEnd()
    {
        QVERIFY(m_notifier->Notify(NoticeKind::SessionExpired, QStringLiteral("x")));
        QVERIFY(m_notifier->Notify(NoticeKind::FileProblem, QStringLiteral("x")));
        m_notifier->SetReviewQueueLength(1, QStringLiteral("x"));
        QTRY_COMPARE(m_notifier->OpenCount(), 3);
        // The moderator closed one already: it is not asked for again.
        const uint dismissed = m_service->received[1].id;
        m_service->Dismiss(dismissed);
        // The notifier hears of the dismissal from the service and forgets that id.
        QTRY_COMPARE(m_notifier->OpenCount(), 2);
        // The closing calls leave during destruction; the service, on its own connection, receives
        // them afterwards. The reset in cleanup() then finds nothing to do.
        m_notifier.reset();
        QTRY_COMPARE(m_service->closed.size(), size_t(2));
        QVERIFY(m_service->Shown().empty());
        QVERIFY(std::find(m_service->closed.begin(), m_service->closed.end(), dismissed)
                == m_service->closed.end());
    }

    void aBusWithoutAServiceNeitherFailsNorWaits()
    {
        // The bus stays connected and only the service's name is gone, so Notify() still reports
        // the notice as sent.
        m_service->Unregister();
        QSignalSpy shown(m_notifier.get(), &Notifier::ShowWindowRequested);
        // Sent and forgotten: the error that comes back is nobody's business.
        QVERIFY(m_notifier->Notify(NoticeKind::FileProblem, QStringLiteral("x")));
        QTest::qWait(200);
        QCOMPARE(shown.count(), 0);
        QVERIFY(m_service->received.empty());
    }

    void noBusAtAll()
    {
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        QTemporaryDir emptyRuntimeDir;
        // Both variables have to go: without an address, the session bus is looked for as a socket
        // in the runtime directory, and the empty one holds none.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", emptyRuntimeDir.path().toUtf8());
        const QDBusConnection none = Notifier::SessionBus();
        qputenv("XDG_RUNTIME_DIR", runtime);
        if (!address.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        // Checked only after the environment is put back, because a failing QVERIFY leaves the
        // function at once and later tests would inherit the changes.
        QVERIFY(!none.isConnected());

        Notifier notifier(none, [this] { return m_now; });
        for (NoticeKind kind : {NoticeKind::SessionExpired, NoticeKind::ForumPageFailing,
                                NoticeKind::FileProblem, NoticeKind::ReviewQueued})
            QVERIFY(!notifier.Notify(kind, QStringLiteral("x")));
        // The ways that do not go through a direct Notify() must stay silent too: six minutes of
        // failing, then a first queued topic.
        notifier.SetForumPageFailing(true, QStringLiteral("x"));
        m_now += 6 * Minute;
        notifier.Poll();
        notifier.SetReviewQueueLength(1, QStringLiteral("x"));
        QCOMPARE(notifier.SentCount(), 0);
    }

private:
    // Declared first and so destroyed last, after the service and the notifier that are connected
    // to it.
    PrivateBus m_bus;
    int m_serial = 0;
    qint64 m_now = 0;
    std::unique_ptr<NotificationService> m_service;
    std::unique_ptr<Notifier> m_notifier;
};

SORVANE_TEST_MAIN(NotifierTest)
{
    // The application must exist before the test object and outlive it, since the bus traffic
    // relies on its event handling.
    QApplication app(argc, argv);
    NotifierTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "NotifierTest.moc"
