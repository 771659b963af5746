// The window's ways of reaching a moderator who looks elsewhere, with the real window: the tray's
// menu and tooltip, Start and Stop shown pressed in, the stopped status line, watch-only from the
// tray, the rules window's reach and Escape, the desktop notifications the window sends (on a
// private session bus with a stand-in service), and Qt's own texts in Chinese.
#include "NotificationService.h"
#include "PreviewAnswer.h"
#include "ShellFixture.h"
#include "TestProgram.h"
#include "app/ReviewQueue.h"
#include "history/HistoryFiles.h"
#include "history/HistoryLog.h"
#include "rules/MatchRules.h"
#include "shell/Startup.h"
#include "shell/desktop/Notifier.h"
#include "shell/desktop/TrayIcon.h"
#include "shell/historywindow/HistoryWindow.h"
#include "shell/mainwindow/StatusLine.h"
#include "shell/ruleswindow/RulesPreview.h"
#include "shell/ruleswindow/RulesWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// The window's bus is the test's own; set before the first window asks for the session bus.
PrivateBus *g_bus = nullptr;

} // namespace

class TrayTest : public ShellFixture
{
    Q_OBJECT

    // Loads of the "session" forum page so far.
    int ForumReads()
    {
        int count = 0;
        for (const std::string &request : m_server->Requests())
            count += request.rfind("GET /f?kw=session", 0) == 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(g_bus);
        m_service = std::make_unique<NotificationService>(g_bus->Connect(QStringLiteral("service")));
        QVERIFY(m_service->Register());
    }
    void cleanupTestCase() { m_service.reset(); }
    void init()
    {
        // Closings of a past test's notifications may still come in: the tests look at their own ids.
        m_service->received.clear();
        StartServerAndWindow();
    }
    void cleanup() { StopAll(); }

    void theTrayMenuStartsAndStopsAndTheButtonInForceIsPressed()
    {
        m_form->App().LoadKeywords();
        TrayIcon *tray = m_form->Tray();
        auto *command1 = Child<QPushButton>("Command1");
        auto *command2 = Child<QPushButton>("Command2");
        QCOMPARE(tray->State(), TrayState::Stopped);
        QVERIFY(!command1->isChecked() && command2->isChecked());
        QVERIFY(Action("TrayStart")->isEnabled() && !Action("TrayStop")->isEnabled());

        Child<QLineEdit>("Text1")->setText(QStringLiteral("one"));
        Action("TrayStart")->trigger();
        QVERIFY(m_form->App().Running());
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /f?kw=one"), 15000);
        QCOMPARE(tray->State(), TrayState::Running);
        QVERIFY(command1->isChecked() && !command2->isChecked());
        QVERIFY(!Action("TrayStart")->isEnabled() && Action("TrayStop")->isEnabled());
        QVERIFY(tray->ToolTip().startsWith(QStringLiteral("删帖机：运行中")));
        // Pressing the pressed-in Start again restarts with another forum, as it always has.
        Child<QLineEdit>("Text1")->setText(QStringLiteral("two"));
        QTest::mouseClick(command1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /f?kw=two"), 15000);
        QVERIFY(command1->isChecked() && !command2->isChecked());

        Action("TrayStop")->trigger();
        QVERIFY(!m_form->App().Running());
        QCOMPARE(tray->State(), TrayState::Stopped);
        QVERIFY(!command1->isChecked() && command2->isChecked());
        // Stop pressed again keeps showing stopped.
        QTest::mouseClick(command2, Qt::LeftButton);
        QVERIFY(!command1->isChecked() && command2->isChecked());
        QVERIFY(tray->ToolTip().startsWith(QStringLiteral("删帖机：已停止")));
    }

    void stoppedTheStatusLineSaysShownPagesAreStillChecked()
    {
        m_form->App().LoadKeywords();
        m_form->show();
        auto *label4 = Child<QLabel>("Label4");
        Child<QPushButton>("Command1")->click();
        Child<QPushButton>("Command2")->click();
        QTRY_VERIFY(label4->toolTip().startsWith(StatusLine::StoppedLine(false)));
        QVERIFY(StatusLine::StoppedLine(false).contains(QStringLiteral("仍检查并删除")));
        QVERIFY(StatusLine::StoppedLine(false).contains(QStringLiteral("试运行")));
        // Watch-only from the tray: the stopped line says matches are only recorded.
        Action("TrayWatchOnly")->trigger();
        QTRY_VERIFY(label4->toolTip().startsWith(StatusLine::StoppedLine(true)));
        QVERIFY(StatusLine::StoppedLine(true).contains(QStringLiteral("只记录不删除")));
    }

    void watchOnlyFromTheTrayIsTheRulesWindowsSwitch()
    {
        m_form->App().LoadKeywords();
        RulesWindow *rules = m_form->Rules();
        auto *watchOnly = testing::Child<QCheckBox>(rules, "WatchOnly");
        QCOMPARE(watchOnly->text(), QStringLiteral("试运行：全部只记录，不删除"));
        QVERIFY(!Action("TrayWatchOnly")->isChecked());

        Action("TrayWatchOnly")->trigger();
        QVERIFY(m_form->App().WatchOnly());
        QVERIFY(watchOnly->isChecked());
        QVERIFY(Action("TrayWatchOnly")->isChecked());
        QVERIFY(m_form->App().Watcher().Rules().CurrentSettings().watchOnly);
        QVERIFY(ReadFile(m_dir->filePath(QStringLiteral("sorvane.conf"))).contains("watchOnly=true"));
        QVERIFY(m_form->Tray()->ToolTip().contains(QStringLiteral("试运行：全部只记录，不删除")));

        // Switched off in the rules window: the tray follows.
        watchOnly->click();
        QVERIFY(!m_form->App().WatchOnly());
        QVERIFY(!Action("TrayWatchOnly")->isChecked());
        QVERIFY(!m_form->App().Watcher().Rules().CurrentSettings().watchOnly);
    }

    // Turning 试运行 off from the tray first shows the recorded topics that would be sent: 取消
    // keeps it on; with one unticked, that one is dismissed and never sent, while the other is.
    void theTraysSwitchShowsThePreviewFirst()
    {
        m_form->App().LoadKeywords();
        TypeKeyword(QStringLiteral("vip会员"));
        QVERIFY(m_form->App().Rules().WaitUntilBuilt(10000));
        Action("TrayWatchOnly")->trigger(); // on: nothing to ask
        QVERIFY(m_form->App().WatchOnly());
        // The forum page lists three matches, each only recorded while watching.
        Child<QLineEdit>("Text1")->setText(QStringLiteral("nolink"));
        Child<QPushButton>("Command1")->click();
        const auto eventsOf = [this](int topic) {
            QStringList events;
            for (const QJsonObject &line : HistoryLines()) {
                if (line.value("address").toString().endsWith(QStringLiteral("/p/%1").arg(topic)))
                    events << line.value("event").toString();
            }
            return events;
        };
        QTRY_VERIFY_WITH_TIMEOUT(eventsOf(11).contains(QStringLiteral("matched"))
                                     && eventsOf(13).contains(QStringLiteral("matched")),
                                 20000);

        QStringList shown;
        bool cancel = true;
        const testing::PreviewAnswer answer([&](SendPreview &preview) {
            shown.clear();
            for (int row = 0; row < preview.List()->count(); ++row) {
                QListWidgetItem *item = preview.List()->item(row);
                shown << item->text();
                if (item->text() == QStringLiteral("vip会员一"))
                    item->setCheckState(Qt::Unchecked);
            }
            return !cancel;
        });
        Action("TrayWatchOnly")->trigger();
        shown.sort();
        QCOMPARE(shown, (QStringList{QStringLiteral("vip会员一"), QStringLiteral("vip会员三"),
                                     QStringLiteral("vip会员二")}));
        QVERIFY(m_form->App().WatchOnly());
        QVERIFY(Action("TrayWatchOnly")->isChecked());
        QVERIFY(eventsOf(11).contains(QStringLiteral("matched")));
        QVERIFY(!eventsOf(11).contains(QStringLiteral("dismissed")));

        cancel = false;
        Action("TrayWatchOnly")->trigger();
        QVERIFY(!m_form->App().WatchOnly());
        QVERIFY(!Action("TrayWatchOnly")->isChecked());
        QCOMPARE(eventsOf(11), (QStringList{QStringLiteral("matched"), QStringLiteral("dismissed")}));
        // The first on the page is passed over; the next is sent.
        QTRY_VERIFY_WITH_TIMEOUT(eventsOf(12).contains(QStringLiteral("sent")), 20000);
        QVERIFY(!eventsOf(11).contains(QStringLiteral("sent")));
    }

    void theRulesWindowFromTheTrayAndTheHistoryAndEscapeClosesIt()
    {
        m_form->App().LoadKeywords();
        m_form->show();
        RulesWindow *rules = m_form->Rules();
        QVERIFY(!rules->isVisible());
        Action("TrayRules")->trigger();
        QTRY_VERIFY(rules->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(rules));
        QTest::keyClick(rules, Qt::Key_Escape);
        QTRY_VERIFY(!rules->isVisible());

        Action("TrayHistory")->trigger();
        auto *history = m_form->findChild<HistoryWindow *>();
        QVERIFY(history);
        QTRY_VERIFY(history->isVisible());
        testing::Child<QPushButton>(history, "HistoryRules")->click();
        QTRY_VERIFY(rules->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(rules));
        QTest::keyClick(rules, Qt::Key_Escape);
        QTRY_VERIFY(!rules->isVisible());
        QVERIFY(history->isVisible());

        // The disguised setting reads as one line with its three choices.
        QCOMPARE(testing::Child<QAbstractButton>(rules, "DisguisedRecord")->text(),
                 QStringLiteral("只记为疑似"));
        QCOMPARE(testing::Child<QAbstractButton>(rules, "DisguisedDelete")->text(), QStringLiteral("删除"));
        QCOMPARE(testing::Child<QAbstractButton>(rules, "DisguisedIgnore")->text(), QStringLiteral("忽略"));
    }

    void todaysFiguresGoOnFromTheHistoryAfterARestart()
    {
        // Earlier today a topic went and one was given up; yesterday's lines are not today's.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime earlierToday = std::max(now.addSecs(-60), now.date().startOfDay());
        const auto line = [this](const QDateTime &time, const char *event, int topic) {
            HistoryEntry entry;
            entry.time = time;
            entry.event = QString::fromLatin1(event);
            entry.forum = QStringLiteral("session");
            entry.address =
                QStringLiteral("http://%1/p/%2").arg(QString::fromStdString(m_server->Host())).arg(topic);
            entry.text = QStringLiteral("vip会员代充");
            entry.keyword = QStringLiteral("vip会员");
            if (entry.event == QLatin1String(HistoryEvent::Undeletable))
                entry.reason = QString::fromLatin1(HistoryReason::NoDeleteLink);
            return FormatHistoryLine(entry);
        };
        WriteFile(m_dir->filePath(QStringLiteral("history.jsonl")),
                  line(now.addDays(-1), HistoryEvent::Sent, 1) + line(now.addDays(-1), HistoryEvent::Gone, 1)
                      + line(earlierToday, HistoryEvent::Sent, 2) + line(earlierToday, HistoryEvent::Gone, 2)
                      + line(earlierToday, HistoryEvent::Sent, 3)
                      + line(earlierToday, HistoryEvent::Undeletable, 3));
        MakeForm();
        QTRY_COMPARE(m_form->App().GoneToday(), 1);
        QCOMPARE(m_form->App().GivenUpToday(), 1);
        QTRY_VERIFY2(m_form->Tray()->ToolTip().contains(QStringLiteral("今天已消失 1 个主题，放弃 1 个")),
                     qPrintable(m_form->Tray()->ToolTip()));
        // The status line shows them once running.
        Child<QLineEdit>("Text1")->setText(QStringLiteral("session"));
        Child<QPushButton>("Command1")->click();
        QTRY_VERIFY2_WITH_TIMEOUT(
            Child<QLabel>("Label4")->toolTip().contains(QStringLiteral("今日已消失 1，放弃 1")),
            qPrintable(Child<QLabel>("Label4")->toolTip()), 15000);

        // A line this run writes is counted as the run sees it happen, not again from the file.
        QFile file(m_dir->filePath(QStringLiteral("history.jsonl")));
        QVERIFY(file.open(QIODevice::Append));
        file.write(line(QDateTime::currentDateTime().addSecs(1), HistoryEvent::Sent, 4)
                   + line(QDateTime::currentDateTime().addSecs(1), HistoryEvent::Gone, 4));
        file.close();
        QSignalSpy read(&m_form->App().Review(), &ReviewQueue::HistoryChanged);
        m_form->App().Review().Refresh();
        QTRY_VERIFY(!read.isEmpty());
        QCOMPARE(m_form->App().GoneToday(), 1);
        QCOMPARE(m_form->App().GivenUpToday(), 1);
    }

    void theWindowFromTheTrayAndFromAClickedNotification()
    {
        m_form->App().LoadKeywords();
        QVERIFY(!m_form->isVisible());
        Action("TrayShowWindow")->trigger();
        QTRY_VERIFY(m_form->isVisible());
        m_form->hide();

        m_form->Notices()->Notify(NoticeKind::ReviewQueued, QStringLiteral("一个主题"));
        QTRY_COMPARE(m_service->received.size(), size_t(1));
        m_service->Invoke(m_service->received.front().id);
        QTRY_VERIFY(m_form->isVisible());
    }

    void loggedOutWarningNotifiesAndTheTrayNeedsAttention()
    {
        // Three topics without a delete link: given up, the warning, and one notification.
        m_form->App().Watcher().SetKeywords({QStringLiteral("vip会员")});
        m_form->show();
        Child<QLineEdit>("Text1")->setText(QStringLiteral("nolink"));
        Child<QPushButton>("Command1")->click();
        TrayIcon *tray = m_form->Tray();
        QTRY_COMPARE_WITH_TIMEOUT(tray->State(), TrayState::NeedsAttention, 30000);
        QVERIFY2(tray->ToolTip().contains(LoggedOutMessage()), qPrintable(tray->ToolTip()));
        QTRY_COMPARE(m_service->received.size(), size_t(1));
        QCOMPARE(m_service->received.front().summary, Notifier::Summary(NoticeKind::SessionExpired));
        QCOMPARE(m_form->App().GivenUpToday(), 3);
        QCOMPARE(m_form->App().GoneToday(), 0);
        QVERIFY2(tray->ToolTip().contains(QStringLiteral("今天已消失 0 个主题，放弃 3 个")),
                 qPrintable(tray->ToolTip()));
        QVERIFY2(tray->ToolTip().contains(QStringLiteral("已删帖：3次")), qPrintable(tray->ToolTip()));
        QVERIFY(!tray->ToolTip().contains(QStringLiteral("等待审核")));
        // The status line's first line too, beside the link count.
        QTRY_VERIFY2(Child<QLabel>("Label4")
                         ->toolTip()
                         .section(QLatin1Char('\n'), 0, 0)
                         .endsWith(QStringLiteral(" · 今日已消失 0，放弃 3")),
                     qPrintable(Child<QLabel>("Label4")->toolTip()));
        m_form->SetReviewQueueLength(2, QStringLiteral("待审的主题"));
        QVERIFY(tray->ToolTip().contains(QStringLiteral("等待审核：2 个主题")));
        // The first topic queued is announced too.
        QTRY_COMPARE(m_service->received.size(), size_t(2));
        QCOMPARE(m_service->received.back().summary, Notifier::Summary(NoticeKind::ReviewQueued));
        QVERIFY(m_service->received.back().body.startsWith(QStringLiteral("待审的主题\n")));
        // The queue emptied: its notice goes; the login's stays while the login is missing...
        QTRY_COMPARE(m_form->Notices()->OpenCount(), 2);
        m_form->SetReviewQueueLength(0, {});
        QTRY_VERIFY(m_service->WasClosed(m_service->received.back().id));
        QVERIFY(!m_service->WasClosed(m_service->received.front().id));
        // ...until the program ends.
        m_form.reset();
        QTRY_VERIFY(m_service->Shown().empty());
    }

    void theForumPageLosingItsLoginNotifiesOnceAndTheTrayFollows()
    {
        g_sessionForumLoggedIn = true;
        m_form->show();
        Child<QLineEdit>("Text1")->setText(QStringLiteral("session"));
        Child<QPushButton>("Command1")->click();
        TrayIcon *tray = m_form->Tray();
        QTRY_COMPARE_WITH_TIMEOUT(tray->State(), TrayState::Running, 10000);
        const int reads = ForumReads();
        QTRY_VERIFY_WITH_TIMEOUT(ForumReads() >= reads + 2, 10000);

        g_sessionForumLoggedIn = false;
        const QString message = LoggedOutMessage(LoggedOutSign::ForumPageLoggedOut);
        QTRY_COMPARE_WITH_TIMEOUT(tray->State(), TrayState::NeedsAttention, 10000);
        QVERIFY2(tray->ToolTip().contains(message), qPrintable(tray->ToolTip()));
        QTRY_COMPARE(m_service->received.size(), size_t(1));
        QCOMPARE(m_service->received.front().summary, Notifier::Summary(NoticeKind::SessionExpired));
        // More reads of the page without its login: neither a second notification nor a second line.
        const int loggedOutReads = ForumReads();
        QTRY_VERIFY_WITH_TIMEOUT(ForumReads() >= loggedOutReads + 3, 10000);
        QCOMPARE(m_service->received.size(), size_t(1));
        int lines = 0;
        for (const QJsonObject &line : HistoryLines())
            lines += line.value("message").toString() == message;
        QCOMPARE(lines, 1);

        g_sessionForumLoggedIn = true;
        QTRY_COMPARE_WITH_TIMEOUT(tray->State(), TrayState::Running, 10000);
        QVERIFY(!tray->ToolTip().contains(message));
        // Not the warning's history line, in the normal colour, as if the login were still missing.
        QVERIFY2(!Child<QLabel>("Label4")->text().contains(QStringLiteral("重新登录")),
                 qPrintable(Child<QLabel>("Label4")->text()));
        // The login is back: its notification is taken off the desktop.
        QTRY_VERIFY(m_service->WasClosed(m_service->received.front().id));
    }

    void aKeywordFileThatCannotBeWrittenNotifies()
    {
        // data.dat under a regular file: nobody can write there, root included.
        const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
        WriteFile(blocker, "x");
        m_form->App().SetKeywordSavePath(blocker + QStringLiteral("/data.dat"));
        m_form->App().SetKeywordFallbackPath(blocker + QStringLiteral("/fallback/data.dat"));
        TypeKeyword(QStringLiteral("加微信"));
        TypeKeyword(QStringLiteral("刷单"));
        QTRY_COMPARE(m_service->received.size(), size_t(1));
        QCOMPARE(m_service->received.front().summary, Notifier::Summary(NoticeKind::FileProblem));
        QVERIFY(m_service->received.front().body.startsWith(QStringLiteral("词汇未能保存到 data.dat：")));
        QTRY_COMPARE(m_form->Tray()->State(), TrayState::NeedsAttention);
        // The second failure within ten minutes is not another notification.
        QTest::qWait(300);
        QCOMPARE(m_service->received.size(), size_t(1));
        QVERIFY(!m_service->WasClosed(m_service->received.front().id));
        // Writable again: the next save takes the notification back.
        m_form->App().SetKeywordSavePath(m_dir->filePath(QStringLiteral("data.dat")));
        TypeKeyword(QStringLiteral("代开发票"));
        QTRY_VERIFY(m_service->WasClosed(m_service->received.front().id));
    }

    void aHistoryThatCannotBeRotatedIsToldAsAFileProblem()
    {
        // A full history file (sparse: no lines to read) and, as the last rotated file, a folder that
        // must go to make room and that nobody may remove, root included.
        const QString path = m_dir->filePath(QStringLiteral("history.jsonl"));
        QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        QVERIFY(QFile::resize(path, HistoryLog::DefaultRotateAtBytes));
        const QString blocker = RotatedHistoryPath(path, MaxRotatedHistories);
        QVERIFY(QDir().mkpath(blocker + QStringLiteral("/inside")));
        // A forum page whose alert is closed and written down: the first history line.
        m_form->show();
        Child<QLineEdit>("Text1")->setText(QStringLiteral("dialogs"));
        Child<QPushButton>("Command1")->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_service->received.size(), size_t(1), 15000);
        QCOMPARE(m_service->received.front().summary, Notifier::Summary(NoticeKind::FileProblem));
        QVERIFY2(m_service->received.front().body.contains(QDir::toNativeSeparators(blocker)),
                 qPrintable(m_service->received.front().body));
        auto *label4 = Child<QLabel>("Label4");
        QTRY_VERIFY2(label4->toolTip().contains(QStringLiteral("无法轮换")), qPrintable(label4->toolTip()));
        QCOMPARE(label4->palette().color(QPalette::WindowText), StatusLine::WarningColor());
        QTRY_COMPARE(m_form->Tray()->State(), TrayState::NeedsAttention);
        QVERIFY(QFileInfo(blocker).isDir());
    }

    void qtsOwnTextsAreInChinese()
    {
        QVERIFY(InstallQtTranslations());
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
        // The second copy's message box.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"),
                        QStringLiteral("该程序已经运行，禁止重复运行！"), QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    }

private:
    QAction *Action(const char *name)
    {
        auto *action = m_form->Tray()->Menu()->findChild<QAction *>(QLatin1String(name));
        if (!action)
            qFatal("the tray menu has no %s", name);
        return action;
    }

    std::unique_ptr<NotificationService> m_service;
};

SORVANE_TEST_MAIN(TrayTest)
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    // A session bus of the test's own, so the window's notifications land in the stand-in service
    // and nothing reaches the desktop of whoever runs the tests.
    PrivateBus bus;
    if (!bus.Start()) {
        qCritical("dbus-daemon (Debian package dbus-daemon) did not start");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    g_bus = &bus;
    TrayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "TrayTest.moc"
