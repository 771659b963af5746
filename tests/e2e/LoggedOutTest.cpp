// The real window against the practice forum and the moderator's login: logging out through the
// forum, or a session that expires under the tool's own reload, brings the logged-out warning,
// red in the status line and in the tray, written once in the history, and it goes off when the
// moderator logs in again; the header's 注销 and the footer's 广告合作 are never opened, whatever
// the list holds.

#include "TestProgram.h"
#include "WindowTest.h"
#include "keywords/KeywordFile.h"
#include "shell/Startup.h"
#include "shell/desktop/TrayIcon.h"
#include "shell/mainwindow/StatusLine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

using namespace sorvane;
using sorvane::testing::MainForum;
using sorvane::testing::WaitFor;
using sorvane::testing::WindowTest;

class LoggedOutTest : public WindowTest
{
    Q_OBJECT

    int WarningLines(const QString &message)
    {
        int count = 0;
        for (const QJsonObject &line : HistoryLines())
            count += line.value("event").toString() == QStringLiteral("warning")
                     && line.value("message").toString() == message;
        return count;
    }

    bool WarningShown()
    {
        return Child<QLabel>("Label4")->text().contains(QStringLiteral("请在网页里重新登录"));
    }

private slots:
    void init()
    {
        StartQuietForum();
        m_diagnosedForum = MainForum;
    }

    void cleanup() { CloseAll(); }

    void loggingOutWarnsAtTheNextForumReadAndLoggingInClearsIt_data()
    {
        QTest::addColumn<bool>("clickLink");
        // The forum's own 退出 link followed in the page: the browser lands on the forum's home
        // page, and the moderator goes back to the forum.
        QTest::newRow("click") << true;
        // The same link's request made from the forum page, which stays: the tool's own next
        // reload shows the forum without the login.
        QTest::newRow("request") << false;
    }

    void loggingOutWarnsAtTheNextForumReadAndLoggingInClearsIt()
    {
        QFETCH(bool, clickLink);
        OpenWindow();
        LogIn();
        StartWatching(MainForum);
        QVERIFY(WaitFor([&] { return Counter("forum_page_loads") >= 3; }, 20000));
        QVERIFY(!WarningShown());
        TrayIcon *tray = m_form->Tray();
        QVERIFY(tray->State() != TrayState::NeedsAttention);

        const QString logout = QStringLiteral("document.querySelector('a[href=\"/logout\"]')");
        QElapsedTimer clock;
        if (clickLink) {
            // The tool reloads the forum page about once a second: a click on a page that is
            // being replaced is lost, and is made again as a moderator would.
            QVERIFY2(WaitFor(
                         [&] {
                             if (m_form->Browser1()->url().path() == QStringLiteral("/"))
                                 return true;
                             m_form->Browser1()->page()->runJavaScript(
                                 QStringLiteral("{ const a = ") + logout
                                 + QStringLiteral("; if (a) a.click(); }"));
                             return false;
                         },
                         20000, 1500),
                     qPrintable(m_form->Browser1()->url().toString()));
            QVERIFY(!WarningShown()); // the home page is not the forum page
            clock.start();
            m_form->Browser1()->Navigate(m_form->App().ForumPageAddress());
        } else {
            clock.start();
            m_form->Browser1()->page()->runJavaScript(
                QStringLiteral("fetch(") + logout + QStringLiteral(".href, {credentials: 'same-origin'});"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(WarningShown(), 20000);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        const QString message = LoggedOutMessage(LoggedOutSign::ForumPageLoggedOut);
        QVERIFY2(Child<QLabel>("Label4")->text().contains(message),
                 qPrintable(Child<QLabel>("Label4")->text()));
        QTRY_COMPARE(tray->State(), TrayState::NeedsAttention);
        QVERIFY2(tray->ToolTip().contains(message), qPrintable(tray->ToolTip()));
        // Later reads of the logged-out forum page do not repeat it.
        const int loads = Counter("forum_page_loads");
        QVERIFY(WaitFor([&] { return Counter("forum_page_loads") >= loads + 2; }, 20000));
        QTRY_COMPARE(WarningLines(message), 1);

        // The moderator logs in again: the login shown on the forum page ends the warning.
        m_form->Browser1()->Navigate(m_forum->Host() + QStringLiteral("/login"));
        LogIn();
        QTRY_VERIFY_WITH_TIMEOUT(!WarningShown(), 10000);
        QTRY_VERIFY(tray->State() != TrayState::NeedsAttention);
        QVERIFY(!tray->ToolTip().contains(message));
        QCOMPARE(WarningLines(message), 1);
        // And the tool goes on deleting.
        const qint64 spam = PostTopic(QStringLiteral("刷单日结，300起"));
        QVERIFY2(WaitFor([&] { return IsDeleted(spam); }, 30000), qPrintable(Diagnosis()));
        QVERIFY(!WarningShown());
    }

    void anExpiredSessionWarnsAtTheToolsOwnLoad()
    {
        OpenWindow();
        LogIn();
        StartWatching(MainForum);
        QVERIFY(WaitFor([&] { return Counter("forum_page_loads") >= 3; }, 20000));
        QVERIFY2(!WarningShown(), qPrintable(Child<QLabel>("Label4")->text()));
        TrayIcon *tray = m_form->Tray();

        QElapsedTimer clock;
        clock.start();
        QVERIFY(m_forum->Post("/_test/expire_sessions").value("ok").toBool());
        // The next reload of the forum page is sent to the login page.
        QTRY_VERIFY_WITH_TIMEOUT(WarningShown(), 20000);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        const QString message = LoggedOutMessage(LoggedOutSign::LoginPage);
        QVERIFY2(Child<QLabel>("Label4")->text().contains(message),
                 qPrintable(Child<QLabel>("Label4")->text()));
        QTRY_COMPARE(tray->State(), TrayState::NeedsAttention);
        QVERIFY2(tray->ToolTip().contains(message), qPrintable(tray->ToolTip()));
        QCOMPARE(m_form->Browser1()->url().path(), QStringLiteral("/login"));
        QTRY_COMPARE(WarningLines(message), 1);

        // The moderator logs in on the page the tool was sent to: the forum page shows the login.
        m_form->Browser1()->page()->runJavaScript(testing::LoginScript());
        QTRY_VERIFY_WITH_TIMEOUT(!WarningShown(), 20000);
        QTRY_VERIFY(tray->State() != TrayState::NeedsAttention);
        QCOMPARE(WarningLines(message), 1);
    }

    void theHeadersLogoutAndTheFootersAdsPageAreNeverOpened()
    {
        // Two of the commonest banned words, which the forum's header (注销) and footer (广告合作)
        // carry as well.
        QFile file(m_dataPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(KeywordFileImage(m_forum->BannedWords()
                                    + QStringList{QStringLiteral("广告"), QStringLiteral("注销")}));
        file.close();
        OpenWindow();
        LogIn();
        const qint64 ads = PostTopic(QStringLiteral("广告位招租"));
        const qint64 loans = PostTopic(QStringLiteral("专业注销网贷"));
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return IsDeleted(ads) && IsDeleted(loans); }, 60000), qPrintable(Diagnosis()));
        const int loads = Counter("forum_page_loads");
        QVERIFY(WaitFor([&] { return Counter("forum_page_loads") >= loads + 3; }, 20000));

        QCOMPARE(m_forum->State().value("sessions").toInt(), 1);
        QVERIFY(!WarningShown());
        QCOMPARE(m_form->Tray()->State(), TrayState::Running);
        // Topics, and the forum page a deletion leads back to.
        VerifyOnlyForumPagesOpened();
        for (const QString &page : std::as_const(m_topicPages)) {
            const QString path = QUrl(page).path();
            QVERIFY2(path.startsWith(QStringLiteral("/p/")) || path == QStringLiteral("/f"),
                     qPrintable(page));
        }
    }
};

SORVANE_TEST_MAIN(LoggedOutTest)
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    LoggedOutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LoggedOutTest.moc"
