// The status line under the forum browser and the history window, on their own (no browser).
#include "TestProgram.h"
#include "app/ReviewQueue.h"
#include "history/HistoryLog.h"
#include "shell/historywindow/HistoryEventsPage.h"
#include "shell/historywindow/HistoryModel.h"
#include "shell/historywindow/HistoryWindow.h"
#include "shell/historywindow/ReviewQueueModel.h"
#include "shell/historywindow/ReviewQueuePage.h"
#include "shell/mainwindow/Form1.h"
#include "shell/mainwindow/StatusLine.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <functional>
#include <iterator>
#include <memory>
#include <random>

using namespace sorvane;

namespace {

// A history entry that n makes recognisable: it sets the seconds, the address and, unless text is
// given, the title. Topic(event, 1) is at 17:30:06.123 with an address ending in /p/1, so a higher
// n is also a later entry.
HistoryEntry Topic(const char *event, int n, const QString &text = {})
{
    HistoryEntry entry;
    entry.time = QDateTime(QDate(2026, 12, 16), QTime(17, 30, 5, 123), QTimeZone(8 * 3600)).addSecs(n);
    entry.event = QString::fromLatin1(event);
    entry.forum = QStringLiteral("练习吧");
    entry.address = QStringLiteral("http://forum.example.com/p/%1").arg(n);
    entry.text = text.isEmpty() ? QStringLiteral("免费领取vip会员 %1").arg(n) : text;
    entry.keyword = QStringLiteral("VIP会员");
    // A given-up topic needs a reason for its cell and status line; tests that want another one
    // overwrite this.
    if (entry.event == QLatin1String(HistoryEvent::Undeletable))
        entry.reason = QString::fromLatin1(HistoryReason::NoDeleteLink);
    return entry;
}

// Writes bytes as they are, with no newline added, so tests can leave half a line or damaged text.
// Opening for append creates the file if it is not there.
void Append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class StatusLineTest : public QObject
{
    Q_OBJECT

private:
    // Label4's size in the window: 8655 by 615 twips.
    std::unique_ptr<QLabel> m_label;
    // Made by init() over m_label. A test that wants a StatusLine of its own on the same label
    // deletes this one first.
    StatusLine *m_status = nullptr;

    // Index 0 is the upper line, index 1 the lower. Tests that index [1] rely on the text having a
    // line break.
    QStringList Lines() const { return m_label->text().split(QLatin1Char('\n')); }
    // A warning is told from an ordinary text by the label's text colour alone.
    bool Warned() const
    {
        return m_label->palette().color(QPalette::WindowText) == StatusLine::WarningColor();
    }
    // The width left for text inside the label's frame and margins, which is what a line must fit.
    int TextWidth() const { return m_label->contentsRect().width(); }

private slots:
    void init()
    {
        m_label = std::make_unique<QLabel>();
        m_label->setWordWrap(true); // as the window makes it
        // The twips above at 15 to a pixel: 8655 / 15 = 577 and 615 / 15 = 41.
        m_label->resize(577, 41);
        m_status = new StatusLine(m_label.get());
    }
    void cleanup() { m_label.reset(); }

    void BeforeStartItSaysWhatToDoAndDoubleClickAsksForTheHistory()
    {
        QVERIFY(m_label->text().contains(QStringLiteral("开启删帖机")));
        QVERIFY(m_label->text().contains(StatusLine::HintLine()));
        // The simulated double click also sends an ordinary press first, so a count of exactly one
        // shows that the press does not ask as well. The single click after it must leave the
        // count alone.
        QSignalSpy requested(m_status, &StatusLine::HistoryRequested);
        QTest::mouseDClick(m_label.get(), Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
        QTest::mouseClick(m_label.get(), Qt::LeftButton);
        QCOMPARE(requested.count(), 1);
    }

    void ChangesAreShownTogetherAfterAPause()
    {
        m_status->SetRunning(true);
        // Taken after SetRunning(), so that the comparison below covers just the fifty events and
        // the page read.
        const QString before = m_label->text();
        for (int i = 0; i < 50; ++i)
            m_status->Event(Topic(HistoryEvent::Gone, i));
        m_status->PageRead(312);
        // The event loop has not run since the burst began, so no timer can have fired; a changed
        // text would mean that a call drew by itself.
        QCOMPARE(m_label->text(), before); // nothing drawn in the middle of a burst
        // Waits for the pause to end by itself instead of calling Flush(). Five times the delay
        // leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(m_label->text() != before, 5 * StatusLine::CoalesceMs);
        QCOMPARE(Lines().size(), 2);
        QVERIFY(Lines()[0].startsWith(QStringLiteral("运行中")));
        QVERIFY(Lines()[0].contains(QStringLiteral("共 312 个链接")));
        const QString clock =
            Topic(HistoryEvent::Gone, 49).time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
        QCOMPARE(Lines()[1], clock + QStringLiteral(" 已删除《免费领取vip会员 49》（词：VIP会员）"));
        // A suspect says by which comparison it was caught, as the history window does.
        HistoryEntry bySound = Topic(HistoryEvent::Suspect, 50);
        // The rule picks the wording of a suspect: sound-alike gives 疑似读音相近.
        bySound.rule = QString::fromLatin1(HistoryRule::SoundAlike);
        m_status->Event(bySound);
        m_status->Flush();
        QCOMPARE(Lines()[1], bySound.time.toLocalTime().toString(QStringLiteral("HH:mm:ss"))
                                 + QStringLiteral(" 疑似读音相近《免费领取vip会员 50》（词：VIP会员）"));
        m_status->SetRunning(false);
        m_status->Flush();
        QVERIFY(Lines()[0].startsWith(QStringLiteral("已停止")));
    }

    void TheReviewQueueFollowsTodaysFiguresWhileItHoldsTopics()
    {
        m_status->SetRunning(true);
        m_status->PageRead(12);
        m_status->SetQueueLength(3);
        m_status->Flush();
        // The match is on the end of the line, so the queue length must come last, after the day's
        // figures.
        QVERIFY2(Lines()[0].endsWith(QStringLiteral("今日已消失 0，放弃 0 · 待审 3 条")),
                 qPrintable(Lines()[0]));
        m_status->SetQueueLength(0);
        m_status->Flush();
        // An empty queue drops its part of the line altogether instead of showing a zero.
        QVERIFY2(Lines()[0].endsWith(QStringLiteral("今日已消失 0，放弃 0")), qPrintable(Lines()[0]));
    }

    void PageProblemsShowUntilThePageIsReadAgain()
    {
        m_status->SetRunning(true);
        m_status->Event(Topic(HistoryEvent::Gone, 1));
        m_status->PageUnreadable();
        m_status->Flush();
        // The problem takes the place of the deletion that came before it.
        QVERIFY(Lines()[1].contains(QStringLiteral("论坛页未能读取")));
        m_status->PageRead(10);
        m_status->Flush();
        // Reading the page brings the earlier deletion back, so the event must be kept while the
        // problem covers it.
        QVERIFY(Lines()[1].contains(QStringLiteral("免费领取vip会员 1")));
    }

    void AFailedKeywordSaveStaysInWarningColourUntilASaveSucceeds()
    {
        m_status->SetRunning(true);
        m_status->KeywordSaveFailed(QStringLiteral("Permission denied"));
        m_status->Event(Topic(HistoryEvent::Gone, 1)); // later events do not hide it
        m_status->Flush();
        QVERIFY(Lines()[1].contains(QStringLiteral("data.dat")));
        // The system's error text has to reach the line along with the file name, so the user can
        // see why the save failed.
        QVERIFY(Lines()[1].contains(QStringLiteral("Permission denied")));
        QVERIFY(Warned());
        m_status->KeywordSaveSucceeded();
        m_status->Flush();
        QVERIFY(!m_label->text().contains(QStringLiteral("data.dat")));
        // The colour must go back together with the text; a label left in warning colour would
        // report a problem that is over.
        QVERIFY(!Warned());
        // keywords-not-saved in the history means the same.
        HistoryEntry notSaved;
        notSaved.time = QDateTime::currentDateTime();
        notSaved.event = QString::fromLatin1(HistoryEvent::KeywordsNotSaved);
        notSaved.message = QStringLiteral("No space left on device");
        // The same warning raised by another way in: as a history event rather than by a call to
        // KeywordSaveFailed().
        m_status->Event(notSaved);
        m_status->Flush();
        QVERIFY(Lines()[1].contains(QStringLiteral("No space left on device")));
        QVERIFY(Warned());
    }

    void TheLoggedOutWarningShowsInWarningColourAndClears_data()
    {
        // The sign decides how the warning starts; its end, which asks the user to log in again,
        // is the same for both rows.
        QTest::addColumn<LoggedOutSign>("sign");
        QTest::addColumn<QString>("start");
        QTest::newRow("no delete links")
            << LoggedOutSign::NoDeleteLinks << QStringLiteral("连续 3 个主题没有删除链接");
        QTest::newRow("forum page") << LoggedOutSign::ForumPageLoggedOut
                                    << QStringLiteral("论坛页面显示“登录”而不再显示“退出”或“注销”");
    }

    void TheLoggedOutWarningShowsInWarningColourAndClears()
    {
        QFETCH(LoggedOutSign, sign);
        QFETCH(QString, start);
        // Listens before the warning is raised, so that the announcement itself is recorded.
        QSignalSpy attention(m_status, &StatusLine::AttentionChanged);
        m_status->SetRunning(true);
        // Kept to check later that the label returns to exactly this colour, not just to some
        // colour other than the warning one.
        const QColor normal = m_label->palette().color(QPalette::WindowText);
        QVERIFY(normal != StatusLine::WarningColor());
        m_status->SetLoggedOutWarning(true, sign);
        // Waited for rather than flushed, so the warning is shown to arrive through the ordinary
        // delay.
        QTRY_VERIFY_WITH_TIMEOUT(Warned(), 5 * StatusLine::CoalesceMs);
        QVERIFY2(Lines()[1].startsWith(start), qPrintable(Lines()[1]));
        QVERIFY(Lines()[1].endsWith(QStringLiteral("请在网页里重新登录")));
        // The tray follows: the problem is announced, then its end.
        QVERIFY(!attention.isEmpty());
        // The signal's first argument is the message to announce. An empty string, checked at the
        // end, means there is nothing to announce any more.
        QCOMPARE(attention.last().at(0).toString(), LoggedOutMessage(sign));
        m_status->SetLoggedOutWarning(false);
        QTRY_VERIFY_WITH_TIMEOUT(!Warned(), 5 * StatusLine::CoalesceMs);
        QCOMPARE(m_label->palette().color(QPalette::WindowText), normal);
        QVERIFY(!m_label->text().contains(QStringLiteral("重新登录")));
        // The first three characters of the message are left out of the comparison; the rest must
        // close the line.
        QVERIFY2(Lines()[1].endsWith(StatusLine::LoginBackMessage().mid(3)), qPrintable(Lines()[1]));
        QVERIFY(attention.last().at(0).toString().isEmpty());
    }

    void LongTextsAreElidedToTwoLinesKeepingTheWordInSight()
    {
        // Markup, a newline and a Unicode line separator stand at the front, where eliding leaves
        // them in sight: a break passed on as it is would make a third line. The 400 wide
        // characters after them make the title far too long for the label.
        const QString longTitle =
            QStringLiteral("超长标题<b>粗体</b>\n换行\u2028分隔") + QString(400, QChar(0x5E16));
        HistoryEntry warning = Topic(HistoryEvent::Warning, 3);
        warning.message = QString(300, QChar(0x8B66));
        const struct
        {
            HistoryEntry entry;
            QString mustEndWith;
        } cases[] = {
            {Topic(HistoryEvent::Gone, 1, longTitle), QStringLiteral("》（词：VIP会员）")},
            {Topic(HistoryEvent::Undeletable, 2, longTitle), QStringLiteral("》：主题页没有删除链接")},
            {warning, QString(QChar(0x2026))},
        };
        m_status->SetRunning(true);
        m_status->PageRead(32767);
        for (const auto &c : cases) {
            m_status->Event(c.entry);
            m_status->Flush();
            const QStringList lines = Lines();
            QCOMPARE(lines.size(), 2);
            const QFontMetrics metrics(m_label->font());
            // Measured in the label's own font: with word wrap on, a line wider than the label
            // would be broken into two.
            for (const QString &line : lines)
                QVERIFY2(metrics.horizontalAdvance(line) <= TextWidth(), qPrintable(line));
            QVERIFY2(lines[1].endsWith(c.mustEndWith), qPrintable(lines[1]));
            // Shows that the text really was too long for the line; without the ellipsis this case
            // would prove nothing about eliding.
            QVERIFY(lines[1].contains(QChar(0x2026)));
            // Two lines have to fit the label's 41 pixels. A wrapped line would ask for the height
            // of three.
            QVERIFY(m_label->sizeHint().height() <= m_label->height());
        }
        // The label is narrowed later: the text is laid out again.
        m_label->resize(200, 41);
        // The resize leaves the widths measured before out of date, so the same last event has to
        // be cut again for 200 pixels.
        m_status->Flush();
        for (const QString &line : Lines())
            QVERIFY2(QFontMetrics(m_label->font()).horizontalAdvance(line) <= TextWidth(), qPrintable(line));
    }

    void EveryStatusTextIsWholeAtTheWindowsFont()
    {
        // Label4 as the window makes it: its font and its 8655 by 615 twips; a status line per state.
        delete m_status;
        // With m_status gone, only the StatusLine that each case below makes writes to the label.
        m_label->setFont(Form1::WindowFont());
        HistoryEntry warning = Topic(HistoryEvent::Warning, 4);
        warning.message = QStringLiteral("删帖用的小网页的网页进程意外终止");
        ForumPageStatus offForum;
        offForum.kind = ForumPageStatus::Kind::OffForum;
        offForum.address = QStringLiteral("http://forum.example.com/login");
        // A page that failed with HTTP 503 and is tried again in 60 seconds. The two states below
        // start as copies of it.
        ForumPageStatus backingOff;
        backingOff.kind = ForumPageStatus::Kind::BackingOff;
        backingOff.httpStatus = 503;
        backingOff.nextTryInMs = 60000;
        ForumPageStatus noAnswer = backingOff;
        // Zero stands for no HTTP answer at all, which must be worded differently from a status
        // such as 503.
        noAnswer.httpStatus = 0;
        ForumPageStatus noTopics = backingOff;
        noTopics.kind = ForumPageStatus::Kind::NoTopics;
        const auto running = [](StatusLine &s) { s.SetRunning(true); };
        // Goes through running first, because a status line that never ran says something else:
        // the case before Start below.
        const auto stopped = [](StatusLine &s) {
            s.SetRunning(true);
            s.SetRunning(false);
        };
        // One row per state: set brings a new StatusLine into it, and each string in says must
        // turn up somewhere in the label. The search does not check which of the two lines holds
        // it.
        const struct
        {
            const char *state;
            std::function<void(StatusLine &)> set;
            QStringList says; // in line 1, then line 2
        } cases[] = {
            {"before Start", [](StatusLine &) {}, {"网页一载入就检查并删除", "开启删帖机", "双击此处"}},
            {"stopped", stopped, {"仍检查并删除", "试运行", "开启删帖机"}},
            {"stopped, watch-only",
             [&](StatusLine &s) {
                 stopped(s);
                 s.SetWatchOnly(true);
             },
             {"只记录不删除", "开启删帖机"}},
            {"running, waiting for the page", running, {"等待论坛页", "今日已消失 0"}},
            {"running, the largest figures",
             [&](StatusLine &s) {
                 running(s);
                 s.PageRead(32767);
                 s.SetToday(9999, 9999);
                 s.SetQueueLength(9999);
             },
             {"共 32767 个链接", "放弃 9999", "待审 9999 条"}},
            {"another page shown",
             [&](StatusLine &s) {
                 // The address itself must be readable in the line, next to the time until the
                 // browser goes back.
                 running(s);
                 s.SetForumPage(offForum);
             },
             {offForum.address, "30 秒后回去"}},
            {"forum page failing",
             [&](StatusLine &s) {
                 running(s);
                 s.SetForumPage(backingOff);
             },
             {"HTTP 503", "再试"}},
            {"forum page not answering",
             [&](StatusLine &s) {
                 // Same kind as the case above; only the HTTP status differs, and with it the
                 // wording.
                 running(s);
                 s.SetForumPage(noAnswer);
             },
             {"没有应答"}},
            {"no topics listed",
             [&](StatusLine &s) {
                 running(s);
                 s.SetForumPage(noTopics);
             },
             {"验证页"}},
            {"logged out: no delete links",
             [&](StatusLine &s) {
                 running(s);
                 s.SetLoggedOutWarning(true, LoggedOutSign::NoDeleteLinks);
             },
             {LoggedOutMessage(LoggedOutSign::NoDeleteLinks)}},
            {"logged out: the forum page",
             [&](StatusLine &s) {
                 running(s);
                 s.SetLoggedOutWarning(true, LoggedOutSign::ForumPageLoggedOut);
             },
             {LoggedOutMessage(LoggedOutSign::ForumPageLoggedOut)}},
            {"login back",
             [&](StatusLine &s) {
                 running(s);
                 // Raised and withdrawn with no Flush() in between: the news that the login is
                 // back must show even though the warning was never drawn.
                 s.SetLoggedOutWarning(true);
                 s.SetLoggedOutWarning(false);
             },
             {"登录已恢复"}},
            {"keywords not saved",
             [&](StatusLine &s) {
                 running(s);
                 s.KeywordSaveFailed(QStringLiteral("No space left on device"));
             },
             {"No space left on device", "关闭前请重试"}},
            {"keyword file unreadable, changed since",
             [&](StatusLine &s) { s.KeywordFileUnreadable(QStringLiteral("Permission denied"), true); },
             {"Permission denied", "没有保存"}},
            {"keyword file unreadable",
             [&](StatusLine &s) { s.KeywordFileUnreadable(QStringLiteral("Permission denied"), false); },
             {"本次运行不会保存词汇"}},
            {"history not written",
             [&](StatusLine &s) {
                 running(s);
                 s.HistoryWriteFailed(QStringLiteral("Not a directory"));
             },
             {"删帖照常进行", "Not a directory"}},
            {"rules notice",
             [&](StatusLine &s) {
                 // Set without starting first, so the notice has to show in the state before Start
                 // too.
                 s.SetRulesNotice(QStringLiteral("rules.json 无法读取，已按默认规则运行"));
             },
             {"默认规则"}},
            {"page unreadable",
             [&](StatusLine &s) {
                 running(s);
                 s.PageUnreadable();
             },
             {"论坛页未能读取"}},
            {"a blank word",
             [&](StatusLine &s) { s.ShowMessage(QStringLiteral("没有加入词汇：输入框是空的")); },
             {"输入框是空的"}},
            {"deleted",
             [&](StatusLine &s) {
                 running(s);
                 s.Event(Topic(HistoryEvent::Gone, 1));
             },
             {"（词：VIP会员）"}},
            {"given up",
             [&](StatusLine &s) {
                 running(s);
                 s.Event(Topic(HistoryEvent::Undeletable, 2));
             },
             {"主题页没有删除链接"}},
            {"a warning",
             [&](StatusLine &s) {
                 running(s);
                 s.Event(warning);
             },
             {"网页进程意外终止"}},
        };
        // Taken after setFont(), since the widths are only meaningful in the font the window
        // really uses.
        const QFontMetrics metrics(m_label->font());
        for (const auto &c : cases) {
            // A new object for each case, because the status line remembers problems and events;
            // one that was shared would carry them into the next case.
            auto *status = new StatusLine(m_label.get());
            c.set(*status);
            status->Flush();
            const QStringList lines = Lines();
            // The tooltip holds both lines in full, uncut. A label line equal to its tooltip line
            // has therefore lost nothing to eliding.
            const QStringList whole = m_label->toolTip().split(QLatin1Char('\n'));
            QCOMPARE(lines.size(), 2);
            for (int i = 0; i < 2; ++i) {
                QVERIFY2(lines[i] == whole[i], qPrintable(QStringLiteral("%1: %2").arg(c.state, lines[i])));
                // Being whole is not enough: a line wider than the label would wrap and push the
                // second line out of the fixed height.
                QVERIFY2(metrics.horizontalAdvance(lines[i]) <= TextWidth(),
                         qPrintable(QStringLiteral("%1: %2 px: %3")
                                        .arg(c.state)
                                        .arg(metrics.horizontalAdvance(lines[i]))
                                        .arg(lines[i])));
            }
            for (const QString &words : c.says)
                QVERIFY2(m_label->text().contains(words), qPrintable(c.state + QStringLiteral(": ") + words));
            // Deleted before the next one is made, so that two status lines never draw on the same
            // label.
            delete status;
        }

        // Narrower than the window: a state line says less rather than being cut.
        m_label->resize(400, 41);
        // The states whose first line has a shorter wording to fall back on. At 400 pixels,
        // against 577 in the window, says names the part that must remain.
        const struct
        {
            const char *state;
            std::function<void(StatusLine &)> set;
            QString says;
        } narrow[] = {
            {"before Start", [](StatusLine &) {}, QStringLiteral("网页一载入就检查并删除命中的主题")},
            {"stopped", stopped, QStringLiteral("网页一载入仍检查并删除命中")},
            {"running",
             [&](StatusLine &s) {
                 running(s);
                 s.PageRead(32767);
                 s.SetToday(9999, 9999);
             },
             QStringLiteral("放弃 9999")},
        };
        for (const auto &c : narrow) {
            auto *status = new StatusLine(m_label.get());
            c.set(*status);
            status->Flush();
            // Only the upper line is judged here; the lower one may be elided at this width.
            const QString line = Lines()[0];
            // An ellipsis would mean that the line was cut instead of put in fewer words.
            QVERIFY2(!line.contains(QChar(0x2026)) && line.contains(c.says), qPrintable(c.state + line));
            QVERIFY2(metrics.horizontalAdvance(line) <= TextWidth(), qPrintable(line));
            delete status;
        }
    }

    void AHistoryThatCannotBeWrittenStaysShownUntilALineIsWritten()
    {
        m_status->SetRunning(true);
        // The reason given names the path as well as the error; further down, the error must still
        // be readable in the line.
        m_status->HistoryWriteFailed(QStringLiteral("无法打开 /x/history.jsonl：Not a directory"));
        m_status->Flush();
        QVERIFY(Lines()[1].contains(QStringLiteral("删帖记录未能写入")));
        QVERIFY(Warned());
        // Topic events keep coming while it fails; the notice stays.
        m_status->Event(Topic(HistoryEvent::Sent, 1));
        m_status->Event(Topic(HistoryEvent::Gone, 2));
        m_status->PageUnreadable();
        m_status->Flush();
        QVERIFY2(Lines()[1].contains(QStringLiteral("Not a directory")), qPrintable(Lines()[1]));
        QVERIFY(Warned());

        // This call is what ends the notice; the events above did not. The event after it then
        // takes the line, in the ordinary colour.
        m_status->HistoryWritten();
        m_status->Event(Topic(HistoryEvent::Gone, 3));
        m_status->Flush();
        QVERIFY2(Lines()[1].contains(QStringLiteral("免费领取vip会员 3")), qPrintable(Lines()[1]));
        QVERIFY(!Warned());
    }
};

// Each test writes history files into a folder of its own, opens a HistoryWindow over them and
// reads the events tab. The model turns lines into rows, newest on top, and the proxy over it
// holds back what the filter rejects. Tests that add lines either call Refresh() to have them read
// at once, or wait for the shown window to notice them by itself.
class HistoryWindowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only the name is set in init(); the file exists once a test writes it. One test leaves it
    // out and another makes a folder of that name.
    QString m_path;

    // Reads through the proxy, so row is the row on screen, after filtering, with 0 at the top. A
    // row that does not exist gives an empty string.
    static QString Cell(HistoryWindow &window, int row, int column)
    {
        return window.EventsPage()->Proxy()->index(row, column).data().toString();
    }

    // The rows the events tab's filter shows for needle must be the rows whose cells, as the model
    // shows them, hold it (rows >= 0: that many), and so again after a line is added while the
    // filter holds (looked at on its own); addedHolds: the added line must be among them.
    static void FilterShowsExactlyTheRowsHolding(const QString &path, const QString &needle, int rows,
                                                 bool addedHolds)
    {
        HistoryWindow window(path);
        HistoryModel *model = window.EventsPage()->Model();
        QSortFilterProxyModel *proxy = window.EventsPage()->Proxy();
        // The yardstick: goes through the displayed text of each cell, with none of the filter's
        // shortcuts. A row is listed once even if several of its cells hold the needle, and an
        // empty needle is held by each row.
        const auto holding = [model, &needle] {
            QList<int> found;
            for (int row = 0; row < model->rowCount(); ++row) {
                for (int column = 0; column < HistoryModel::ColumnCount; ++column) {
                    if (model->index(row, column).data().toString().contains(needle, Qt::CaseInsensitive)) {
                        found << row;
                        break;
                    }
                }
            }
            return found;
        };
        // The rows the filter lets through, as row numbers of the model. They are compared as a
        // list with holding(), which goes upwards, so the proxy must also keep the model's order.
        const auto shown = [proxy] {
            QList<int> rows;
            for (int row = 0; row < proxy->rowCount(); ++row)
                rows << proxy->mapToSource(proxy->index(row, 0)).row();
            return rows;
        };
        // Worked out before the filter is set, so the filter cannot have influenced it.
        const QList<int> expected = holding();
        if (rows >= 0)
            QCOMPARE(expected.size(), rows);
        window.EventsPage()->FilterBox()->setText(needle);
        // Applies the text at once; setText() alone would wait for the pause in typing.
        window.EventsPage()->ApplyFilter();
        QCOMPARE(shown(), expected);
        // Most needles show in the new title and so match the new row as well. One with a tab does
        // not, as the cell shows the tab as a space.
        Append(path, FormatHistoryLine(Topic(HistoryEvent::Gone, 40, needle + QStringLiteral(" again"))));
        model->Refresh();
        // Asked again instead of adjusted: the new line becomes row 0 and moves the others down by
        // one.
        const QList<int> after = holding();
        // Without this count, a new line missing from both lists would pass unnoticed.
        if (addedHolds)
            QCOMPARE(after.size(), expected.size() + 1);
        QCOMPARE(shown(), after);
    }

private slots:
    void init()
    {
        // Replacing the pointer deletes the folder of the test before. The windows are local to
        // their tests, so none is still reading from it.
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->path() + QStringLiteral("/history.jsonl");
    }

    void ShowsNewestFirstWithDamagedLinesAsDamaged()
    {
        // Four complete lines and 20 bytes of a fifth. From the top the rows are the empty line,
        // topic 3, the broken JSON and topic 1.
        Append(m_path, FormatHistoryLine(Topic(HistoryEvent::Sent, 1)) + "{\"time\": broken\n"
                           + FormatHistoryLine(Topic(HistoryEvent::Undeletable, 3)) + "\n"
                           + FormatHistoryLine(Topic(HistoryEvent::Gone, 4)).left(20));
        HistoryWindow window(m_path);
        window.show();
        QVERIFY(window.isWindow());
        QCOMPARE(
            window.EventsPage()->Model()->headerData(HistoryModel::TextColumn, Qt::Horizontal).toString(),
            QStringLiteral("链接文字"));
        // The half-written last line waits for its end; the empty line is damaged.
        QCOMPARE(window.EventsPage()->Proxy()->rowCount(), 4);
        QCOMPARE(Cell(window, 0, HistoryModel::EventColumn), HistoryModel::DamagedText());
        // A damaged row shows its raw text in this column; for the empty line that is nothing.
        QCOMPARE(Cell(window, 0, HistoryModel::TextColumn), QString());
        QCOMPARE(Cell(window, 1, HistoryModel::AddressColumn), Topic(HistoryEvent::Sent, 3).address);
        QCOMPARE(Cell(window, 1, HistoryModel::EventColumn),
                 QStringLiteral("无法删除（主题页没有删除链接）"));
        QCOMPARE(Cell(window, 2, HistoryModel::EventColumn), HistoryModel::DamagedText());
        // The raw text is kept as it stood in the file, so the user can still read what is left of
        // the line.
        QCOMPARE(Cell(window, 2, HistoryModel::TextColumn), QStringLiteral("{\"time\": broken"));
        QCOMPARE(Cell(window, 3, HistoryModel::KeywordColumn), QStringLiteral("VIP会员"));
        // 17:30:05.123 plus one second; the cell leaves the milliseconds out.
        QCOMPARE(Cell(window, 3, HistoryModel::TimeColumn), QStringLiteral("2026-12-16 17:30:06"));
    }

    void NoColumnOfKnownValuesIsCutShort()
    {
        // Every kind of topic event, each reason of a given-up one, and a queued topic.
        QByteArray bytes;
        // Counts the entries written, so that the view can be checked to hold exactly that many
        // rows.
        int n = 0;
        for (const char *event : {HistoryEvent::Sent, HistoryEvent::Clicked, HistoryEvent::Gone,
                                  HistoryEvent::Matched, HistoryEvent::Dismissed})
            bytes += FormatHistoryLine(Topic(event, ++n));
        for (const char *reason :
             {HistoryReason::NoDeleteLink, HistoryReason::StillListed, HistoryReason::LeftForum,
              HistoryReason::NeverLoaded, HistoryReason::Moved, HistoryReason::RulesChanged}) {
            HistoryEntry entry = Topic(HistoryEvent::Undeletable, ++n);
            entry.reason = QString::fromLatin1(reason);
            bytes += FormatHistoryLine(entry);
        }
        // The title is much longer than its column, to show that it is the title that gives way
        // and not the columns of known values.
        HistoryEntry queued = Topic(HistoryEvent::Suspect, ++n,
                                    QStringLiteral("ＶＩＰ会员限时免费领") + QString(60, QChar(0x5E16)));
        queued.rule = QString::fromLatin1(HistoryRule::Disguised);
        bytes += FormatHistoryLine(queued);
        Append(m_path, bytes);
        // Reads the same file as the window, which is given it for the topics tab.
        ReviewQueue queue(m_path);
        HistoryWindow window(m_path, &queue);
        // The column widths are judged in the program's own font; another font would measure
        // something the user never sees.
        window.setFont(Form1::WindowFont());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Whether a cell shows its text without an ellipsis. The view pads a cell on both sides by
        // the style's focus margin plus one: if the style gives 2, the margin is 3 and a text of
        // 100 pixels needs a column of 106.
        const auto wholeIn = [](QTableView *view, int column, const QString &text) {
            const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
            return view->fontMetrics().horizontalAdvance(text) + 2 * margin <= view->columnWidth(column);
        };
        // The hint is what the header asks for to show its own title, padding included.
        const auto headerWhole = [](QTableView *view, int column) {
            return view->horizontalHeader()->sectionSizeHint(column) <= view->columnWidth(column);
        };
        QTableView *events = window.EventsPage()->View();
        QCOMPARE(window.EventsPage()->Proxy()->rowCount(), n);
        for (int row = 0; row < n; ++row) {
            // The two columns whose possible texts are known beforehand. Titles and addresses can
            // have any length and may be cut.
            for (int column : {int(HistoryModel::TimeColumn), int(HistoryModel::EventColumn)}) {
                const QString cell = Cell(window, row, column);
                QVERIFY2(wholeIn(events, column, cell), qPrintable(cell));
                QVERIFY(headerWhole(events, column));
            }
        }

        auto *table = window.findChild<QTableView *>(QStringLiteral("ReviewQueueTable"));
        QVERIFY(table);
        window.Tabs()->setCurrentWidget(window.QueuePage());
        // Waited for, as the queue may fill its table some time after the tab is shown.
        QTRY_VERIFY(table->model()->rowCount() >= 2); // the one matched while watching, the suspect
        const int rows = table->model()->rowCount();
        // The columns of known values: each value and header whole, and all of them in the view.
        for (int column = ReviewQueueModel::ComparisonColumn; column < ReviewQueueModel::ColumnCount;
             ++column) {
            QVERIFY2(headerWhole(table, column), qPrintable(QString::number(column)));
            // Starts from the values the column can take, since the few rows here show just some
            // of them, then adds those actually in the table.
            QStringList values = ReviewQueueModel::KnownTexts(column);
            for (int row = 0; row < rows; ++row)
                values << table->model()->index(row, column).data().toString();
            for (const QString &value : values)
                QVERIFY2(wholeIn(table, column, value), qPrintable(value));
        }
        const QHeaderView *header = table->horizontalHeader();
        // Position plus width is the column's right edge. It must lie inside the viewport, or the
        // user would have to scroll sideways to see the column.
        QVERIFY2(
            header->sectionViewportPosition(ReviewQueueModel::ListedColumn)
                    + header->sectionSize(ReviewQueueModel::ListedColumn)
                <= table->viewport()->width(),
            qPrintable(QString::number(header->sectionViewportPosition(ReviewQueueModel::ListedColumn))));
        // The title and the keyword, which may be cut short, are whole in their tooltips.
        const QModelIndexList found =
            table->model()->match(table->model()->index(0, ReviewQueueModel::TextColumn), Qt::DisplayRole,
                                  queued.text, 1, Qt::MatchExactly);
        // The row is looked up by its full title, because the order of the queue is not fixed
        // here. The model holds the whole text even where the view cuts it.
        QCOMPARE(found.size(), 1);
        const QString tip = found.front().data(Qt::ToolTipRole).toString();
        QVERIFY2(tip.startsWith(queued.text) && tip.contains(queued.address), qPrintable(tip));
        QCOMPARE(
            found.front().siblingAtColumn(ReviewQueueModel::KeywordColumn).data(Qt::ToolTipRole).toString(),
            queued.keyword);
    }

    void TheFilterNarrowsOverEveryColumn()
    {
        QByteArray bytes;
        // i % 3 is zero for 0, 3, up to 27, which makes ten given-up topics and twenty deleted
        // ones.
        for (int i = 0; i < 30; ++i)
            bytes += FormatHistoryLine(Topic(i % 3 ? HistoryEvent::Gone : HistoryEvent::Undeletable, i));
        // The one title without vip会员, and the only row that holds QQ. With the damaged line there
        // are 32 rows in all.
        bytes += FormatHistoryLine(Topic(HistoryEvent::Gone, 99, QStringLiteral("加QQ群领红包")));
        Append(m_path, bytes + "damaged line\n");
        HistoryWindow window(m_path);
        const struct
        {
            QString filter;
            int rows;
        } cases[] = {
            {QString(), 32},
            {QStringLiteral("qq群"), 1},      // title, any case
            {QStringLiteral("无法删除"), 10}, // event
            {QStringLiteral("/p/2"), 11},     // address: 2, 20..29
            {QStringLiteral("damaged"), 1},   // the raw text of a damaged line
            {HistoryModel::DamagedText(), 1},
            {QStringLiteral("nothing like this"), 0},
        };
        for (const auto &c : cases) {
            window.EventsPage()->FilterBox()->setText(c.filter);
            // Called directly so that the table of cases does not wait for the typing delay each
            // time.
            window.EventsPage()->ApplyFilter();
            QVERIFY2(window.EventsPage()->Proxy()->rowCount() == c.rows, qPrintable(c.filter));
        }
        // Typing filters by itself once the typing pauses.
        window.EventsPage()->FilterBox()->setText(QStringLiteral("QQ"));
        // The filter before this one showed no rows, so the single row can only come from the
        // delayed filter.
        QTRY_COMPARE_WITH_TIMEOUT(window.EventsPage()->Proxy()->rowCount(), 1,
                                  10 * HistoryEventsPage::FilterDelayMs);
    }

    // The filter looks at the raw lines first and reads in full only those that may hold the
    // needle: it must show exactly the rows whose cells, as shown, hold it. The lines are those
    // whose bytes differ from what they show: escapes, characters that fold into ASCII letters,
    // a count written as a float, line breaks shown as spaces, values never shown, damage.
    void TheFilterShowsExactlyTheRowsWhoseCellsHoldTheNeedle_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("rows"); // -1: as many as the cells say, whatever that is
        QTest::newRow("escaped title") << QStringLiteral("红包") << 3;
        // U+212A, the Kelvin sign, folds to k. Its three bytes in the file contain no ASCII k to
        // be found by a plain search.
        QTest::newRow("Kelvin sign") << QStringLiteral("kelvin k") << 1;
        // U+017F, the long s, folds to s, so the title matches SALE without an ASCII s in it.
        QTest::newRow("long s") << QStringLiteral("SALE") << 1;
        // The file says 1.2e1 and the cell shows 12.
        QTest::newRow("count as a float") << QStringLiteral("共 12 次") << 1;
        // The digits are also the month in the time column, so many more rows than the counted
        // warning hold them.
        QTest::newRow("count's digits") << QStringLiteral("12") << -1;
        QTest::newRow("line break shown as a space") << QStringLiteral("two lines") << 1;
        // Topics 5 to 9, at 17:30:10 to 17:30:14. Topics 0 to 4 end in :05 to :09, and those from
        // 20 on are past :20.
        QTest::newRow("time") << QStringLiteral("17:30:1") << 5;
        QTest::newRow("date and time") << QStringLiteral("12-16 17") << -1;
        // Part of event names that the file spells in English codes, so the bytes of such a line
        // do not contain it.
        QTest::newRow("event name") << QStringLiteral("删除") << -1;
        QTest::newRow("reason") << QStringLiteral("删除链接") << 1;
        // The needle ends in a final sigma and the title in a capital one; both fold to the same
        // letter.
        QTest::newRow("Greek in another case") << QStringLiteral("σίσυφος") << 1;
        QTest::newRow("keyword in another case") << QStringLiteral("vip") << -1;
        // Stored in the topic lines but in no column, so a match on the raw bytes alone would show
        // rows wrongly.
        QTest::newRow("forum, never shown") << QStringLiteral("练习吧") << 0;
        QTest::newRow("rule, never shown") << QStringLiteral("exact") << 0;
        // In the raw text of each topic line, but never part of a cell.
        QTest::newRow("a key of the line") << QStringLiteral("\"text\"") << 0;
        QTest::newRow("address") << QStringLiteral("/p/1") << -1;
        QTest::newRow("damaged line's text") << QStringLiteral("not json") << 1;
        QTest::newRow("damage") << HistoryModel::DamagedText() << 1;
    }

    void TheFilterShowsExactlyTheRowsWhoseCellsHoldTheNeedle()
    {
        QFETCH(QString, needle);
        QFETCH(int, rows);
        QByteArray bytes;
        for (int i = 0; i < 10; ++i)
            bytes += FormatHistoryLine(Topic(i % 3 ? HistoryEvent::Gone : HistoryEvent::Sent, i));
        bytes += FormatHistoryLine(Topic(HistoryEvent::Undeletable, 20, QStringLiteral("加微信领红包")));
        bytes += FormatHistoryLine(Topic(HistoryEvent::Sent, 21, QString::fromUtf8("Kelvin \xE2\x84\xAA")));
        // Written as UTF-8 bytes, so the test file itself does not hold a character that looks
        // just like a K.
        bytes += FormatHistoryLine(Topic(HistoryEvent::Sent, 22,
                                         QString::fromUtf8("\xC5\xBF"
                                                           "ale")));
        bytes += FormatHistoryLine(Topic(HistoryEvent::Sent, 23, QString::fromUtf8("two\xE2\x80\xA8lines")));
        bytes += FormatHistoryLine(Topic(HistoryEvent::Sent, 24, QStringLiteral("ΣΊΣΥΦΟΣ")));
        // Written by hand to have the title's first two characters as escapes: the characters
        // searched for are not in the bytes at all.
        bytes += R"({"time":"2026-12-16T18:00:00.000+08:00","event":"sent","forum":"练习吧",)"
                 R"("address":"http://forum.example.com/p/30","text":"\u7ea2\u5305 escaped","keyword":"k"})"
                 "\n";
        bytes += R"({"time":"2026-12-16T18:01:00.000+08:00","event":"warning","forum":"",)"
                 R"("message":"page slow","count":1.2e1})"
                 "\n";
        // Not JSON, so the row is damaged and the title column shows this text as it is.
        bytes += "not json but 红包\n";
        Append(m_path, bytes);
        // With true, the line added under the filter must match too: its title starts with the
        // needle, and each needle here survives being shown.
        FilterShowsExactlyTheRowsHolding(m_path, needle, rows, true);
    }

    // Lines that are the history's own form only in part, or not at all: the bytes must not be
    // taken for a line the history wrote where the history's reader would not read them so. Each
    // row of the data is a needle looked for in all of them.
    void TheFilterTellsItsOwnLinesFromLinesThatLookLikeThem_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<int>("rows"); // -1: as many as the cells say, whatever that is
        QTest::newRow("event name") << QStringLiteral("删除") << -1;
        QTest::newRow("one event's name") << QStringLiteral("已删除") << -1;
        // With the opening bracket, a given-up line matches only if it has a reason to show behind
        // it.
        QTest::newRow("event and a reason's start") << QStringLiteral("无法删除（") << -1;
        QTest::newRow("a reason on a line not given up") << QStringLiteral("删除链接") << 0;
        // A reason the program has no text for is shown as it stands in the file.
        QTest::newRow("a reason of its own") << QStringLiteral("whatever") << 1;
        QTest::newRow("a reason's text") << QStringLiteral("仍在列表中") << 1;
        QTest::newRow("an event of its own") << QStringLiteral("frobbed") << -1;
        QTest::newRow("sent by hand") << QStringLiteral("手动") << 2;
        QTest::newRow("sound-alike suspect") << QStringLiteral("读音相近") << 1;
        QTest::newRow("disguised suspect") << QStringLiteral("变形写法") << 1;
        QTest::newRow("damage") << HistoryModel::DamagedText() << -1;
        // The line lacks a keyword, yet its title must be found whether the row is shown as a
        // topic or as raw damaged text.
        QTest::newRow("no keyword") << QStringLiteral("少了词汇") << 1;
        QTest::newRow("a key twice") << QStringLiteral("两次事件") << 1;
        QTest::newRow("broken UTF-8") << QStringLiteral("字节") << 1;
        QTest::newRow("byte order mark's title") << QStringLiteral("bom title") << 1;
        // A mark inside a string is easily dropped or ignored in comparisons, so the number of
        // rows is left to the cells.
        QTest::newRow("byte order mark itself") << QString(QChar(0xFEFF)) + QStringLiteral("bom") << -1;
        QTest::newRow("tab shown as a space") << QStringLiteral("tab title") << 1;
        // The cell shows the tab as a space, so a needle with a real tab finds nothing, although
        // the file's bytes would match it.
        QTest::newRow("tab itself") << QStringLiteral("tab\ttitle") << 0;
        // The first character takes two UTF-16 units in a QString and four bytes in the file.
        QTest::newRow("beyond the BMP") << QStringLiteral("𠀀字") << 1;
        QTest::newRow("a key never shown") << QStringLiteral("额外") << 0;
        QTest::newRow("warning's message") << QStringLiteral("message") << -1;
        QTest::newRow("warning's count") << QStringLiteral("共 3 次") << 1;
        QTest::newRow("time") << QStringLiteral("19:00:0") << -1;
        // A month that does not exist: the row either shows this as damaged text or not at all,
        // and the filter has to agree with it.
        QTest::newRow("a time that does not read") << QStringLiteral("2026-13") << -1;
        // Split in two because the c after \x7F is a hex digit and would be read as part of the
        // escape.
        QTest::newRow("delete character") << QStringLiteral("del\x7F"
                                                            "char")
                                          << 1;
        QTest::newRow("Greek keyword in another case") << QStringLiteral("σίσυφος") << 1;
        QTest::newRow("Kelvin sign in a keyword") << QStringLiteral("kelvin k") << 1;
        QTest::newRow("address") << QStringLiteral("p/10") << -1;
        QTest::newRow("a brace too many") << QStringLiteral("多余的括号") << 1;
        // The empty needle is held by each cell, so no row may be filtered out, damaged ones
        // included.
        QTest::newRow("nothing") << QString() << -1;
        // A single letter occurs in keys, codes and addresses alike, which gives a search of the
        // raw bytes the most chances to be wrong.
        QTest::newRow("a letter") << QStringLiteral("F") << -1;
    }

    void TheFilterTellsItsOwnLinesFromLinesThatLookLikeThem()
    {
        QFETCH(QString, needle);
        QFETCH(int, rows);
        // One line of valid JSON around pairs, with the address first and the time last. n names
        // the topic and its last digit the second: 102 is at 19:00:02. It must be below 1000 for
        // nothing, but unique so that a failing row can be traced.
        const auto line = [](const QByteArray &pairs, int n) {
            return "{\"address\":\"http://forum.example.com/p/" + QByteArray::number(n) + "\"," + pairs
                   + ",\"time\":\"2026-12-16T19:00:0" + QByteArray::number(n % 10) + ".000+08:00\"}\n";
        };
        // The two fields most lines below share. Lines that leave them out do so to test just
        // that.
        const QByteArray topic = R"("forum":"f","keyword":"k")";
        QByteArray bytes;
        bytes += FormatHistoryLine(Topic(HistoryEvent::Gone, 100, QStringLiteral("正常的标题")));
        // Takes off the last 30 bytes, newline included, and puts the newline back: a complete
        // line holding half an entry, unlike one still being written.
        bytes += FormatHistoryLine(Topic(HistoryEvent::Gone, 101, QStringLiteral("截断的标题"))).chopped(30)
                 + "\n";
        bytes += line(R"("event":"gone","forum":"f","text":"少了词汇")", 102);
        // Turns the month into 13 after the line is built, so that everything but the date is in
        // order.
        bytes +=
            line(R"("event":"gone",)" + topic + R"(,"text":"月份不对")", 103).replace("2026-12", "2026-13");
        // The same key twice: whichever event the reader settles on, the filter must go by it as
        // well.
        bytes += line(R"("event":"gone","event":"frobbed",)" + topic + R"(,"text":"两次事件")", 104);
        // An ordinary literal and not a raw one, because \xFF has to become a byte. That byte can
        // occur nowhere in UTF-8.
        bytes += line(R"("event":"gone",)" + topic + ",\"text\":\"坏\xFF字节\"", 105);
        bytes += line(R"("event":"gone",)" + topic
                          + ",\"text\":\"\xEF\xBB\xBF"
                            "bom title\"",
                      106);
        // Valid JSON with a space after each colon and comma. It reads like the history's own line
        // but differs from it byte by byte.
        bytes +=
            line(R"("event": "sent", "forum": "f", "keyword": "k", "rule": "manual", "text": "空格")", 107);
        bytes += line(R"("event":"undeletable",)" + topic + R"(,"text":"没有原因")", 108);
        bytes += line(R"("event":"undeletable",)" + topic + R"(,"reason":"still-listed","text":"仍在")", 109);
        // The number is out of sequence, but it only has to differ from the others.
        bytes +=
            line(R"("event":"undeletable",)" + topic + R"(,"reason":"whatever","text":"自己的原因")", 126);
        bytes += line(R"("event":"frobbed",)" + topic + R"(,"text":"自己的事件")", 110);
        bytes +=
            line(R"("event":"gone",)" + topic + R"(,"reason":"no-delete-link","text":"多余的原因")", 111);
        bytes += line(R"("event":"clicked",)" + topic + R"(,"rule":"manual","text":"多余的规则")", 112);
        bytes += line(R"("event":"suspect",)" + topic + R"(,"rule":"soundalike","text":"读音")", 113);
        // A suspect with no rule, so its cell has no comparison to name.
        bytes += line(R"("event":"suspect",)" + topic + R"(,"text":"旧的疑似")", 114);
        bytes += line(R"("event":"sent",)" + topic + R"(,"rule":"manual","text":"手动发送")", 115);
        bytes += line(R"("event":"sent",)" + topic + ",\"text\":\"tab\ttitle\"", 116);
        // A character outside the Basic Multilingual Plane followed by U+FFFE, a noncharacter,
        // both as valid UTF-8.
        bytes += line(R"("event":"sent",)" + topic + ",\"text\":\"𠀀字\xEF\xBF\xBE\"", 117);
        bytes += line(R"("event":"sent","extra":"额外",)" + topic + R"(,"text":"多余的键")", 118);
        bytes += line(R"("event":"warning","forum":"","message":"page message")", 119);
        // Here the count comes before the event, so it is met before it is known what kind of line
        // this is.
        bytes += line(R"("count":3,"event":"warning","forum":"","message":"count message")", 120);
        bytes += line(R"("event":"gone",)" + topic
                          + ",\"text\":\"del\x7F"
                            "char\"",
                      121);
        bytes += line(R"("event":"gone","forum":"f","keyword":"ΣΊΣΥΦΟΣ","text":"希腊")", 122);
        bytes +=
            line("\"event\":\"gone\",\"forum\":\"f\",\"keyword\":\"Kelvin \xE2\x84\xAA\",\"text\":\"开尔文\"",
                 123);
        // A carriage return is left in front of the newline and must not change what the filter
        // finds.
        bytes += line(R"("event":"gone",)" + topic + R"(,"text":"回车换行")", 124).replace("}\n", "}\r\n");
        // A complete object with one brace after it, which is no longer valid JSON.
        bytes += line(R"("event":"gone",)" + topic + R"(,"text":"多余的括号")", 127).replace("}\n", "}}\n");
        // Valid JSON without a single field, so nothing can be taken as given, not even the event.
        bytes += "{}\n";
        Append(m_path, bytes);
        // With false, because a needle with a tab is shown differently in the added title. The
        // filter and the cells are still compared after the line is added.
        FilterShowsExactlyTheRowsHolding(m_path, needle, rows, false);
    }

    // Lines as the history writes them with bytes changed at random (one dropped, doubled, or a
    // piece put in that matters to the form or the cells: quotes, escapes, spaces, braces, broken
    // or unusual UTF-8, a count, a rule, a reason): whatever a change made of a line, what the
    // filter finds in it must be what its cells hold.
    void TheFilterAgreesWithTheCellsOnMangledLines()
    {
        // The pieces fall into groups: JSON punctuation, unusual or broken UTF-8, whole key-value
        // pairs that can double or add a field, and bits of text that the cells show. None holds a
        // newline, so a change cannot split a line.
        const QByteArray pieces[] = {"\"",
                                     "\\",
                                     " ",
                                     "{",
                                     "}",
                                     ",",
                                     ":",
                                     "\xEF\xBB\xBF",
                                     "\xFF",
                                     "\xE2\x84\xAA",
                                     "\xC3",
                                     "\t",
                                     "\"count\":2,",
                                     "\"rule\":\"manual\",",
                                     "\"reason\":\"moved\",",
                                     "\\u5220",
                                     "删除",
                                     "17:30",
                                     "\"message\":\"m\","};
        const char *const events[] = {
            HistoryEvent::Sent,        HistoryEvent::Clicked,  HistoryEvent::Gone,
            HistoryEvent::Undeletable, HistoryEvent::Suspect,  HistoryEvent::Matched,
            HistoryEvent::Dismissed,   HistoryEvent::Restored, HistoryEvent::Warning};
        // The empty string stands for no rule.
        const char *const rules[] = {"", HistoryRule::Exact, HistoryRule::SoundAlike, HistoryRule::Manual};
        // A fixed seed: the generator's sequence is laid down by the C++ standard, so a failure
        // comes back the same on each run and platform.
        std::mt19937 random(29);
        // A remainder rather than a standard distribution, whose results may differ between
        // libraries. n must not be zero.
        const auto pick = [&random](std::size_t n) { return std::size_t(random() % n); };
        QByteArray bytes;
        for (int i = 0; i < 600; ++i) {
            HistoryEntry entry = Topic(events[std::size_t(i) % std::size(events)], i);
            // Given regardless of the event, so rules also land on events that do not show them.
            entry.rule = QString::fromLatin1(rules[pick(std::size(rules))]);
            if (entry.event == QLatin1String(HistoryEvent::Warning))
                entry.message = QStringLiteral("网页对话框已关闭");
            // The newline comes off before the changes and goes back on after them, so none of
            // them can remove it.
            QByteArray line = FormatHistoryLine(entry).chopped(1);
            // The line gets i % 4 changes, from none to three, each made on the result of the one
            // before.
            for (int change = i % 4; change > 0; --change) { // one line in four left as written
                const qsizetype at = qsizetype(pick(std::size_t(line.size())));
                // In order: drop a byte, double it, put a piece in front of it, or add a piece at
                // the end of the line. Bytes are changed without regard to characters, so a UTF-8
                // sequence may be broken.
                switch (pick(4)) {
                case 0: line.remove(at, 1); break;
                case 1: line.insert(at, line.at(at)); break;
                case 2: line.insert(at, pieces[pick(std::size(pieces))]); break;
                default: line += pieces[pick(std::size(pieces))]; break;
                }
            }
            bytes += line + '\n';
        }
        Append(m_path, bytes);
        HistoryModel model(m_path);
        // One row for each line, however badly it was mangled.
        QCOMPARE(model.rowCount(), 600);
        int damaged = 0;
        for (int row = 0; row < model.rowCount(); ++row)
            damaged += model.IsDamaged(row) ? 1 : 0;
        // A quarter of the 600 lines, 150, were left alone, so at most 450 can be damaged. The
        // bounds make sure that the comparison below meets many lines of both kinds.
        QVERIFY2(damaged > 100 && damaged < 450, qPrintable(QString::number(damaged))); // both kinds there
        for (const QString &needle :
             {QStringLiteral("删除"), QStringLiteral("已发送删除"), QStringLiteral("无法删除（"),
              QStringLiteral("17:30"), QStringLiteral("vip"), QStringLiteral("VIP会员"),
              QStringLiteral("/p/1"), HistoryModel::DamagedText(), QStringLiteral("\""),
              QStringLiteral("手动"), QStringLiteral("共 2 次"), QStringLiteral("另一个主题"),
              QStringLiteral("读音相近"), QStringLiteral("k"), QStringLiteral("对话框"),
              QStringLiteral("\\u5220")}) {
            // The filter's fast answer for the whole file, indexed by line and not by row.
            const std::vector<bool> found = model.LinesContaining(needle);
            QCOMPARE(qsizetype(found.size()), qsizetype(model.rowCount()));
            for (int row = 0; row < model.rowCount(); ++row) {
                // LineOf() takes the row to its line. RowContains() is the slower answer from the
                // cells, and the two must agree for rows that match and rows that do not.
                QVERIFY2(found[std::size_t(model.LineOf(row))] == model.RowContains(row, needle),
                         qPrintable(needle + QStringLiteral(" in ") + model.RowText(row)));
            }
        }
    }

    void LinesAddedWhileOpenAppearOnTop()
    {
        // The size limit is three lines of this length. Topics 10, 11 and 20 fill it, and the line
        // written past the log further down goes beyond it, so the append of topic 13 has to
        // rotate.
        HistoryLog log(m_path, 3 * FormatHistoryLine(Topic(HistoryEvent::Gone, 10)).size());
        QVERIFY(log.Append(Topic(HistoryEvent::Gone, 10)));
        HistoryWindow window(m_path);
        window.show();
        window.EventsPage()->FilterBox()->setText(QStringLiteral("/p/1"));
        window.EventsPage()->ApplyFilter();
        QCOMPARE(window.EventsPage()->Proxy()->rowCount(), 1);

        QVERIFY(log.Append(Topic(HistoryEvent::Gone, 11)));
        QVERIFY(log.Append(Topic(HistoryEvent::Gone, 20))); // filtered out
        // No Refresh() here: the shown window has to notice the lines by itself, and three polls
        // leave room for a slow one.
        QTRY_COMPARE_WITH_TIMEOUT(window.EventsPage()->Model()->rowCount(), 3, 3 * HistoryModel::PollMs);
        // Topics 10 and 11; /p/20 does not contain /p/1, so the filter still holds for lines that
        // arrive later.
        QCOMPARE(window.EventsPage()->Proxy()->rowCount(), 2);
        QCOMPARE(Cell(window, 0, HistoryModel::AddressColumn), Topic(HistoryEvent::Gone, 11).address);

        // A line in two pieces shows once it is whole.
        const QByteArray line = FormatHistoryLine(Topic(HistoryEvent::Gone, 12));
        // The first 30 bytes have no newline yet, so the model must neither show them nor call
        // them damaged.
        Append(m_path, line.left(30));
        window.EventsPage()->Model()->Refresh();
        QCOMPARE(window.EventsPage()->Model()->rowCount(), 3);
        // The second piece must be joined to the first, not read as a line of its own.
        Append(m_path, line.mid(30));
        window.EventsPage()->Model()->Refresh();
        QCOMPARE(window.EventsPage()->Model()->rowCount(), 4);
        QCOMPARE(Cell(window, 0, HistoryModel::AddressColumn), Topic(HistoryEvent::Gone, 12).address);

        // Rotation: the file goes to .1 and starts again; nothing shown is lost.
        QVERIFY(log.Append(Topic(HistoryEvent::Gone, 13)));
        QVERIFY(QFile::exists(RotatedHistoryPath(m_path)));
        // Four rows from before the rotation and topic 13 from the new file.
        QTRY_COMPARE_WITH_TIMEOUT(window.EventsPage()->Model()->rowCount(), 5, 3 * HistoryModel::PollMs);
        // Topics 10 to 13; 20 is still filtered out.
        QCOMPARE(window.EventsPage()->Proxy()->rowCount(), 4);
        QCOMPARE(Cell(window, 0, HistoryModel::AddressColumn), Topic(HistoryEvent::Gone, 13).address);

        // Truncated by hand: read again from the start.
        QFile::remove(RotatedHistoryPath(m_path));
        // The rotated file is removed first, so that reading from the start finds no lines
        // anywhere.
        QFile(m_path).resize(0);
        window.EventsPage()->Model()->Refresh();
        QCOMPARE(window.EventsPage()->Model()->rowCount(), 0);
    }

    void AHistoryThatDoesNotExistYetShowsUpOnceWritten()
    {
        const QString path = m_dir->path() + QStringLiteral("/later/sorvane/history.jsonl");
        HistoryWindow window(path);
        window.show();
        // Neither the file nor its folders exist yet, and this must count as an empty history.
        QCOMPARE(window.EventsPage()->Proxy()->rowCount(), 0);
        // Appending has to create the missing folders too, and the open window must then find the
        // file.
        QVERIFY(HistoryLog(path).Append(Topic(HistoryEvent::Sent, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(window.EventsPage()->Proxy()->rowCount(), 1, 3 * HistoryModel::PollMs);
    }

    void AHiddenWindowReadsNothingUntilShownAgain()
    {
        HistoryLog log(m_path);
        QVERIFY(log.Append(Topic(HistoryEvent::Gone, 1)));
        HistoryWindow window(m_path);
        window.show();
        // The starting point for the checks below: a shown window follows the file and has it on
        // its watch list.
        QVERIFY(window.EventsPage()->Model()->Following());
        QVERIFY(!window.EventsPage()->Model()->Watcher().files().isEmpty());

        window.hide();
        QVERIFY(!window.EventsPage()->Model()->Following());
        // Both lists must be empty: a watched folder would wake the hidden window just as a
        // watched file would.
        QVERIFY(window.EventsPage()->Model()->Watcher().files().isEmpty());
        QVERIFY(window.EventsPage()->Model()->Watcher().directories().isEmpty());
        // Set up after hiding, so that they record only what the model does out of sight.
        QSignalSpy inserted(window.EventsPage()->Model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(window.EventsPage()->Model(), &QAbstractItemModel::modelReset);
        QVERIFY(log.Append(Topic(HistoryEvent::Gone, 2)));
        // Two polls and a little more: long enough for a timer still running to have read the new
        // line.
        QTest::qWait(2 * HistoryModel::PollMs + 200);
        QCOMPARE(window.EventsPage()->Model()->rowCount(), 1);
        // The row count alone could miss a model that read the file again and ended with the same
        // rows.
        QCOMPARE(inserted.count() + reset.count(), 0);

        // Shown again, it has what it missed at once.
        window.ShowAndRaise();
        // Compared without waiting, so showing the window must read the file itself and not leave
        // it to the next poll.
        QCOMPARE(window.EventsPage()->Model()->rowCount(), 2);
        QCOMPARE(Cell(window, 0, HistoryModel::AddressColumn), Topic(HistoryEvent::Gone, 2).address);
        QVERIFY(log.Append(Topic(HistoryEvent::Gone, 3)));
        // Following has started again as well: this line arrives with no call from the test.
        QTRY_COMPARE_WITH_TIMEOUT(window.EventsPage()->Model()->rowCount(), 3, 3 * HistoryModel::PollMs);
    }

    void AHistoryPathThatIsAFolderIsShownAsAProblem()
    {
        // Makes a folder where the history file should be, so that opening the path as a file
        // cannot work.
        QVERIFY(QDir().mkpath(m_path));
        HistoryWindow window(m_path);
        window.show();
        QCOMPARE(window.EventsPage()->Model()->rowCount(), 0);
        QVERIFY(window.EventsPage()->Model()->Problem().contains(NotRegularFileText()));
        // Any label of the window will do; the test does not depend on where the problem is shown.
        bool shown = false;
        for (const QLabel *label : window.findChildren<QLabel *>())
            shown = shown || label->text() == window.EventsPage()->Model()->Problem();
        QVERIFY(shown);
    }

    // The rotated files oldest first, then the current one, newest first on screen; a rotated file
    // missing between others is skipped and named under the table. A repeated warning's count line
    // shows its count.
    void ShowsEveryRotatedFileAndSaysWhichIsMissing()
    {
        HistoryEntry repeated;
        repeated.time = Topic(HistoryEvent::Gone, 50).time;
        repeated.event = QString::fromLatin1(HistoryEvent::Warning);
        repeated.message = QStringLiteral("网页对话框已关闭：系统公告");
        // Shown as 10000, with no separator between the digits.
        repeated.count = 10'000;
        int n = 0;
        // From the oldest file to the current one, 0, with number 2 left out. n grows with each
        // file, so .4 holds topic 0, .3 topic 1, .1 topic 2 and the current file topic 3.
        for (int number : {4, 3, 1, 0}) {
            const QString file = number > 0 ? RotatedHistoryPath(m_path, number) : m_path;
            Append(file, FormatHistoryLine(Topic(HistoryEvent::Sent, n))
                             + FormatHistoryLine(Topic(HistoryEvent::Gone, n)));
            ++n;
        }
        Append(m_path, FormatHistoryLine(repeated));
        HistoryWindow window(m_path);
        window.show();
        // Two lines in each of four files and the repeated warning.
        QCOMPARE(window.EventsPage()->Proxy()->rowCount(), 9);
        QCOMPARE(Cell(window, 0, HistoryModel::EventColumn),
                 QStringLiteral("警告（共 10000 次）：网页对话框已关闭：系统公告"));
        const int expected[] = {3, 3, 2, 2, 1, 1, 0, 0}; // topics of .4 at the bottom
        // Starts at 1, since the warning, written last, is row 0. Both lines of a file have the
        // same address, hence the pairs in expected.
        for (int row = 1; row < 9; ++row)
            QCOMPARE(Cell(window, row, HistoryModel::AddressColumn),
                     Topic(HistoryEvent::Sent, expected[row - 1]).address);
        QCOMPARE(window.EventsPage()->Model()->Notices().size(), 1);
        // The notice names the file with the platform's own separators, so the path is converted
        // before it is searched for.
        const QString missing = QDir::toNativeSeparators(RotatedHistoryPath(m_path, 2));
        QVERIFY(window.EventsPage()->Model()->Notices().first().contains(missing));
        bool shown = false;
        for (const QLabel *label : window.findChildren<QLabel *>())
            shown = shown || label->text().contains(missing);
        QVERIFY(shown);

        // The missing file turns up again (put back by hand): read at the next look.
        Append(RotatedHistoryPath(m_path, 2), FormatHistoryLine(Topic(HistoryEvent::Gone, 77)));
        // With .4 gone, the numbers run from .3 to the current file without a gap, and no notice
        // may be left.
        QFile::remove(RotatedHistoryPath(m_path, 4));
        // Prepared under another name and renamed afterwards, so that the path leads to a
        // different file and not to the old one with new content.
        Append(m_path + QStringLiteral(".new"), FormatHistoryLine(Topic(HistoryEvent::Gone, 78)));
        // Removed first, because QFile::rename() does not overwrite an existing file.
        QVERIFY(QFile::remove(m_path));
        QVERIFY(QFile::rename(m_path + QStringLiteral(".new"), m_path)); // replaced: everything read again
        window.EventsPage()->Model()->Refresh();
        // Two rows from .3, one from .2, two from .1 and one from the current file.
        QCOMPARE(window.EventsPage()->Proxy()->rowCount(), 6);
        QVERIFY(window.EventsPage()->Model()->Notices().isEmpty());
        QCOMPARE(Cell(window, 0, HistoryModel::AddressColumn), Topic(HistoryEvent::Gone, 78).address);
        // The bottom row is now the older line of .3, the oldest file left.
        QCOMPARE(Cell(window, 5, HistoryModel::AddressColumn), Topic(HistoryEvent::Gone, 1).address);
    }

    void SelectedRowsAreCopiedAsTabSeparatedLines()
    {
        Append(m_path, FormatHistoryLine(Topic(HistoryEvent::Gone, 1, QStringLiteral("两行\n标题")))
                           + FormatHistoryLine(Topic(HistoryEvent::Gone, 2))
                           + FormatHistoryLine(Topic(HistoryEvent::Gone, 3)));
        HistoryWindow window(m_path);
        window.Tabs()->setCurrentWidget(window.EventsPage()); // the window opens on the topics
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableView *view = window.EventsPage()->View();
        // The lowest row is selected first and the top one after it; the copy must follow the
        // order on screen, not the order of selecting.
        view->selectionModel()->select(window.EventsPage()->Proxy()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view->selectionModel()->select(window.EventsPage()->Proxy()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The shortcut is sent to the view as a key press, so the view has to be the one taking
        // keys.
        view->setFocus();
        // Emptied first, so that text left from before cannot be taken for the copy.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);

        const QString copied = QGuiApplication::clipboard()->text();
        // Empty parts are skipped, so a newline at the end of the copy does not count as a third
        // line.
        const QStringList lines = copied.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        // Each line must have as many fields as there are columns, or it would not paste into a
        // table properly.
        for (const QString &line : lines)
            QCOMPARE(line.split(QLatin1Char('\t')).size(), int(HistoryModel::ColumnCount));
        QVERIFY(lines[0].contains(Topic(HistoryEvent::Gone, 3).address));
        // The newline inside the title is copied as a space; kept as it was, it would split the
        // row over two lines.
        QVERIFY(lines[1].contains(QStringLiteral("两行 标题")));
        QVERIFY(lines[1].contains(QStringLiteral("已删除\t")));
    }
};

SORVANE_TEST_MAIN(HistoryViewTest)
{
    // Made once for both test classes: widgets need an application, and a process may have only
    // one at a time.
    QApplication app(argc, argv);
    int failed = 0;
    {
        // The block ends the first test object's life before the second is made.
        StatusLineTest test;
        // qExec() returns the number of failed tests; adding the two lets the second class run
        // even if the first one failed.
        failed += QTest::qExec(&test, argc, argv);
    }
    {
        HistoryWindowTest test;
        failed += QTest::qExec(&test, argc, argv);
    }
    // Reduced to 0 or 1, because some platforms keep just the low byte of an exit code and 256
    // failures would look like success.
    return failed == 0 ? 0 : 1;
}

#include "HistoryViewTest.moc"
