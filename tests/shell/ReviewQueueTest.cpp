// The review queue tab with the real window over a written history: which topics wait and in what
// order, each decision of the page, and the queue's length where the moderator sees it.
#include "ShellFixture.h"
#include "TestProgram.h"

#include "app/ReviewQueue.h"
#include "history/HistoryLog.h"
#include "rules/MatchRules.h"
#include "shell/Startup.h"
#include "shell/desktop/TrayIcon.h"
#include "shell/historywindow/DecisionUndo.h"
#include "shell/historywindow/HistoryWindow.h"
#include "shell/historywindow/ReviewQueueModel.h"
#include "shell/historywindow/ReviewQueuePage.h"
#include "shell/historywindow/TopicHistoryModel.h"
#include "shell/historywindow/TopicHistoryPage.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTimeZone>

using namespace sorvane;
using sorvane::testing::ReadFile;
using sorvane::testing::ShellFixture;

Q_DECLARE_METATYPE(QList<sorvane::QueuedTopic>)

namespace {

const QString Vip = QStringLiteral("VIP会员");

QDateTime At(int minute)
{
    return QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(8 * 3600)).addSecs(minute * 60);
}

QString TimeText(int minute)
{
    return At(minute).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

class ReviewQueueTest : public ShellFixture
{
    Q_OBJECT

    QString Address(int topic) const
    {
        return QStringLiteral("http://%1/p/%2").arg(QString::fromStdString(m_server->Host())).arg(topic);
    }

    QByteArray Line(int minute, const char *event, int topic, const QString &text, const char *rule = nullptr)
    {
        HistoryEntry entry;
        entry.time = At(minute);
        entry.event = QString::fromLatin1(event);
        entry.forum = QStringLiteral("练习吧");
        entry.address = Address(topic);
        entry.text = text;
        entry.keyword = Vip;
        if (rule)
            entry.rule = QString::fromLatin1(rule);
        return FormatHistoryLine(entry);
    }

    QString HistoryPath() const { return m_dir->filePath(QStringLiteral("history.jsonl")); }

    // A history whose first part was rotated away: topics recorded before the rotation are decided
    // on, or recorded again, after it.
    void WriteHistory()
    {
        testing::WriteFile(
            HistoryPath() + QStringLiteral(".1"),
            Line(0, HistoryEvent::Suspect, 1, QStringLiteral("ＶＩＰ会员限时免费领"))
                + Line(1, HistoryEvent::Matched, 2, QStringLiteral("免费领取vip会员，速来"))
                + Line(2, HistoryEvent::Suspect, 3, QStringLiteral("ＶＩＰ会员续费问题求助"))
                + Line(3, HistoryEvent::Suspect, 4, QStringLiteral("ｖｉｐ会员群"))
                + Line(3, HistoryEvent::Suspect, 7, QStringLiteral("ＶＩＰ会员续费，找我"))
                + Line(4, HistoryEvent::Sent, 5, QStringLiteral("vip会员代充"), HistoryRule::Exact));
        testing::WriteFile(
            HistoryPath(),
            Line(5, HistoryEvent::Sent, 4, QStringLiteral("ｖｉｐ会员群"), HistoryRule::Disguised)
                + Line(6, HistoryEvent::Suspect, 1, QStringLiteral("ＶＩＰ会员限时免费领"))
                + Line(7, HistoryEvent::Gone, 5, QStringLiteral("vip会员代充"))
                + Line(8, HistoryEvent::Suspect, 6, QStringLiteral("Ｖip会员续费怎么办"))
                + Line(9, HistoryEvent::Dismissed, 3, QStringLiteral("ＶＩＰ会员续费问题求助")));
    }

    HistoryWindow *OpenHistory()
    {
        m_form->ShowHistory();
        return m_form->HistoryView();
    }
    ReviewQueuePage *Page() { return m_form->HistoryView()->QueuePage(); }
    QString Cell(int row, int column) { return Page()->Model()->index(row, column).data().toString(); }
    QStringList Column(int column)
    {
        QStringList cells;
        for (int row = 0; row < Page()->Model()->rowCount(); ++row)
            cells << Cell(row, column);
        return cells;
    }
    QPushButton *Button(const char *name) { return Page()->findChild<QPushButton *>(QLatin1String(name)); }
    // The events of a topic in the current file (HistoryLines reads no rotated file).
    QStringList HistoryEventsOf(int topic)
    {
        QStringList events;
        for (const QJsonObject &line : HistoryLines()) {
            if (line.value("address").toString() == Address(topic))
                events << line.value("event").toString();
        }
        return events;
    }

private slots:
    void init()
    {
        StartServerAndWindow();
        WriteHistory();
        MakeForm(); // over the history just written, as at start-up
    }
    void cleanup() { StopAll(); }

    void TheQueueIsTheUndecidedTopicsNewestFirst()
    {
        HistoryWindow *window = OpenHistory();
        QCOMPARE(window->Tabs()->tabText(window->Tabs()->indexOf(Page())), QStringLiteral("待审 4"));
        // 3 dismissed, 4 sent after it was recorded, 5 sent by the cycle itself.
        QCOMPARE(
            Column(ReviewQueueModel::TextColumn),
            (QStringList{QStringLiteral("Ｖip会员续费怎么办"), QStringLiteral("ＶＩＰ会员限时免费领"),
                         QStringLiteral("ＶＩＰ会员续费，找我"), QStringLiteral("免费领取vip会员，速来")}));
        QCOMPARE(Column(ReviewQueueModel::ComparisonColumn),
                 (QStringList{QStringLiteral("变形匹配"), QStringLiteral("变形匹配"),
                              QStringLiteral("变形匹配"), QStringLiteral("试运行匹配")}));
        QCOMPARE(Column(ReviewQueueModel::KeywordColumn), QStringList(4, Vip));
        // Topic 1 was recorded on both sides of the rotation.
        QCOMPARE(Cell(1, ReviewQueueModel::FirstSeenColumn), TimeText(0));
        QCOMPARE(Cell(1, ReviewQueueModel::LastSeenColumn), TimeText(6));
        QCOMPARE(Column(ReviewQueueModel::TimesColumn),
                 (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("1"),
                              QStringLiteral("1")}));
        QCOMPARE(Column(ReviewQueueModel::ListedColumn), QStringList(4, QStringLiteral("未知")));
        QCOMPARE(window->windowTitle(), QStringLiteral("删帖记录 — 待审 4"));
        QCOMPARE(m_form->App().Review().FirstTitle(), QStringLiteral("Ｖip会员续费怎么办"));
        QVERIFY2(m_form->Tray()->ToolTip().contains(QStringLiteral("等待审核：4 个主题")),
                 qPrintable(m_form->Tray()->ToolTip()));
    }

    // Read on its own thread (as the window reads it at start-up), the queue is empty until the
    // history has been read, then whole; a line written meanwhile and a rotation are taken in.
    void ReadInTheBackgroundTheQueueFillsInOnceRead()
    {
        ReviewQueue queue(HistoryPath(), nullptr, ReviewQueue::Reading::InBackground);
        QSignalSpy historyChanged(&queue, &ReviewQueue::HistoryChanged);
        QVERIFY(queue.BeingRead());
        QCOMPARE(queue.Length(), 0);
        {
            QFile file(HistoryPath());
            QVERIFY(file.open(QIODevice::Append));
            file.write(Line(10, HistoryEvent::Dismissed, 6, QStringLiteral("Ｖip会员续费怎么办")));
        }
        queue.Refresh(); // while the thread reads: taken in after it
        QVERIFY(queue.WaitUntilRead(20000));
        QCOMPARE(queue.Length(), 3);
        QCOMPARE(queue.FirstTitle(), QStringLiteral("ＶＩＰ会员限时免费领"));
        QVERIFY(!historyChanged.isEmpty());
        QCOMPARE(historyChanged.first().first().toBool(), true);

        // Rotated: every file is read again on the thread, and the queue is the same once it has been.
        QVERIFY(QFile::rename(HistoryPath() + QStringLiteral(".1"), HistoryPath() + QStringLiteral(".2")));
        QVERIFY(QFile::rename(HistoryPath(), HistoryPath() + QStringLiteral(".1")));
        queue.Refresh();
        QVERIFY(queue.BeingRead());
        QVERIFY(queue.WaitUntilRead(20000));
        QCOMPARE(queue.Length(), 3);
        QCOMPARE(queue.History().Topics().size(), std::size_t(7));
    }

    // The forum page read by the cycle says which queued topics it still lists.
    void TheLatestReadOfTheForumPageSaysWhichAreStillListed()
    {
        OpenHistory();
        Page()->SelectRows({1});
        QSignalSpy resets(Page()->Model(), &QAbstractItemModel::modelReset);
        // The server's plain forum page lists /p/1 and nothing else.
        auto *text1 = Child<QLineEdit>("Text1");
        text1->insert(QStringLiteral("plain"));
        QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Column(ReviewQueueModel::ListedColumn),
                                  (QStringList{QStringLiteral("否"), QStringLiteral("是"),
                                               QStringLiteral("否"), QStringLiteral("否")}),
                                  30000);
        // Running, the status line's first line counts them after today's figures.
        QTRY_VERIFY2(Child<QLabel>("Label4")
                         ->toolTip()
                         .section(QLatin1Char('\n'), 0, 0)
                         .endsWith(QStringLiteral(" · 今日已消失 0，放弃 0 · 待审 4 条")),
                     qPrintable(Child<QLabel>("Label4")->toolTip()));
        // The same topics: the rows are updated in place, the selection stays.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(Page()->SelectedTopics().size(), 1);
        QCOMPARE(Page()->SelectedTopics().first().address, Address(1));
    }

    void NotSpamRecordsDismissedAndTheTopicsStayOutWhileTheirTextIsTheSame()
    {
        HistoryWindow *window = OpenHistory();
        Page()->SelectRows({0, 3});
        QTest::mouseClick(Button("ReviewDismiss"), Qt::LeftButton);
        QCOMPARE(HistoryEventsOf(6), (QStringList{QStringLiteral("suspect"), QStringLiteral("dismissed")}));
        QCOMPARE(HistoryEventsOf(2), QStringList{QStringLiteral("dismissed")}); // matched before the rotation
        const QJsonObject dismissed = HistoryLines().constLast();
        QCOMPARE(dismissed.value("text").toString(), QStringLiteral("免费领取vip会员，速来"));
        QCOMPARE(dismissed.value("keyword").toString(), Vip);
        QCOMPARE(Column(ReviewQueueModel::TextColumn), (QStringList{QStringLiteral("ＶＩＰ会员限时免费领"),
                                                                    QStringLiteral("ＶＩＰ会员续费，找我")}));
        QCOMPARE(window->windowTitle(), QStringLiteral("删帖记录 — 待审 2"));

        // Recorded again with the same text it stays out; with another text it is back.
        QFile file(HistoryPath());
        QVERIFY(file.open(QIODevice::Append));
        file.write(Line(20, HistoryEvent::Suspect, 6, QStringLiteral("Ｖip会员续费怎么办"))
                   + Line(21, HistoryEvent::Matched, 2, QStringLiteral("免费领取vip会员，速来加群")));
        file.close();
        m_form->App().Review().Refresh();
        QCOMPARE(
            Column(ReviewQueueModel::TextColumn),
            (QStringList{QStringLiteral("免费领取vip会员，速来加群"), QStringLiteral("ＶＩＰ会员限时免费领"),
                         QStringLiteral("ＶＩＰ会员续费，找我")}));

        // The next run finds the queue as this one left it.
        MakeForm();
        QCOMPARE(m_form->App().Review().Length(), 3);
        QCOMPARE(OpenHistory()->windowTitle(), QStringLiteral("删帖记录 — 待审 3"));
    }

    void AnExceptionSettlesEveryQueuedTopicItSpares()
    {
        m_form->App().LoadKeywords(); // data.dat does not exist: an empty list
        TypeKeyword(Vip);
        QVERIFY(m_form->App().Rules().WaitUntilBuilt(10000));
        OpenHistory();
        QCOMPARE(Page()->Model()->rowCount(), 4);
        Page()->SelectRows({0});
        QTest::mouseClick(Button("ReviewException"), Qt::LeftButton);
        QDialog *editor = Page()->ExceptionEditor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(Page()->ExceptionPhrase()->text(), QStringLiteral("Ｖip会员续费怎么办"));

        // A phrase that would spare every title holding one character is refused, and said why.
        Page()->ExceptionPhrase()->setText(QStringLiteral("会"));
        QTest::keyClick(Page()->ExceptionPhrase(), Qt::Key_Return);
        QVERIFY(editor->isVisible());
        QVERIFY(Page()->ExceptionRefusal()->isVisible());
        QVERIFY(Page()->ExceptionRefusal()->text().startsWith(QStringLiteral("没有加入：")));
        QVERIFY(m_form->App().Rules().Exceptions().isEmpty());
        QCOMPARE(Page()->Model()->rowCount(), 4);

        // A phrase the title does not hold is added, but the editor stays and says the topic waits.
        Page()->ExceptionPhrase()->setText(QStringLiteral("会员续期"));
        QTest::keyClick(Page()->ExceptionPhrase(), Qt::Key_Return);
        QVERIFY(editor->isVisible());
        QVERIFY(Page()->ExceptionRefusal()->text().startsWith(QStringLiteral("已加入例外")));
        QCOMPARE(m_form->App().Rules().Exceptions(), QStringList{QStringLiteral("会员续期")});
        QCOMPARE(Page()->Model()->rowCount(), 4);

        // Trimmed to the phrase: the selected topic leaves, and so does topic 7, not selected but
        // spared as well; the rest stays.
        Page()->ExceptionPhrase()->setText(QStringLiteral("会员续费"));
        QTest::keyClick(Page()->ExceptionPhrase(), Qt::Key_Return);
        QTRY_VERIFY(!Page()->ExceptionEditor());
        QCOMPARE(m_form->App().Rules().Exceptions(),
                 (QStringList{QStringLiteral("会员续期"), QStringLiteral("会员续费")}));
        QCOMPARE(
            Column(ReviewQueueModel::TextColumn),
            (QStringList{QStringLiteral("ＶＩＰ会员限时免费领"), QStringLiteral("免费领取vip会员，速来")}));
        QCOMPARE(m_form->HistoryView()->windowTitle(), QStringLiteral("删帖记录 — 待审 2"));
        QCOMPARE(m_form->HistoryView()->Tabs()->tabText(m_form->HistoryView()->Tabs()->indexOf(Page())),
                 QStringLiteral("待审 2"));
        // Nothing was written: the history still holds the topic, the rules spare it.
        QCOMPARE(HistoryEventsOf(6), QStringList{QStringLiteral("suspect")});
    }

    // With 变形写法 at 忽略 the cycle still looks for the exceptions in what the list catches: the
    // editor's exception spares the topics it holds, caught either way, and says nothing untrue.
    void AnExceptionSparesWhileDisguisedSpellingsAreIgnored()
    {
        m_form->App().LoadKeywords();
        TypeKeyword(Vip);
        m_form->App().Rules().SetSettings({DisguisedAction::Ignore, false});
        QVERIFY(m_form->App().Rules().WaitUntilBuilt(10000));
        OpenHistory();
        QCOMPARE(Page()->Model()->rowCount(), 4);
        Page()->SelectRows({0});
        QTest::mouseClick(Button("ReviewException"), Qt::LeftButton);
        QVERIFY(Page()->ExceptionEditor());
        Page()->ExceptionPhrase()->setText(QStringLiteral("会员续费"));
        QTest::keyClick(Page()->ExceptionPhrase(), Qt::Key_Return);
        QTRY_VERIFY(!Page()->ExceptionEditor());
        QCOMPARE(
            Column(ReviewQueueModel::TextColumn),
            (QStringList{QStringLiteral("ＶＩＰ会员限时免费领"), QStringLiteral("免费领取vip会员，速来")}));
    }

    // 不是垃圾 leaves a line with 撤销: taken back, the topics are written as restored and wait
    // again, in this run and the next; the by-topic menu offers the same while the line lasts.
    void UndoTakesADismissalBack()
    {
        HistoryWindow *window = OpenHistory();
        DecisionUndo *undo = window->Undo();
        QVERIFY(!undo->isVisibleTo(window));
        Page()->SelectRows({0, 3});
        QTest::mouseClick(Button("ReviewDismiss"), Qt::LeftButton);
        QCOMPARE(Page()->Model()->rowCount(), 2);
        QVERIFY(undo->isVisibleTo(window));
        QCOMPARE(undo->Text(), QStringLiteral("已把「Ｖip会员续费怎么办」等 2 个主题记为“不是垃圾”"));

        QTest::mouseClick(undo->findChild<QPushButton *>(QStringLiteral("DecisionUndoButton")),
                          Qt::LeftButton);
        QVERIFY(!undo->isVisibleTo(window));
        QCOMPARE(HistoryEventsOf(6), (QStringList{QStringLiteral("suspect"), QStringLiteral("dismissed"),
                                                  QStringLiteral("restored")}));
        QCOMPARE(HistoryEventsOf(2), (QStringList{QStringLiteral("dismissed"), QStringLiteral("restored")}));
        const QJsonObject restored = HistoryLines().constLast();
        QCOMPARE(restored.value("text").toString(), QStringLiteral("免费领取vip会员，速来"));
        QCOMPARE(restored.value("keyword").toString(), Vip);
        QCOMPARE(Page()->Model()->rowCount(), 4);
        QCOMPARE(window->windowTitle(), QStringLiteral("删帖记录 — 待审 4"));

        // From the by-topic menu this time.
        Page()->SelectRows({0});
        QTest::mouseClick(Button("ReviewDismiss"), Qt::LeftButton);
        QCOMPARE(Page()->Model()->rowCount(), 3);
        TopicHistoryPage *topics = window->TopicsPage();
        int row = 0;
        while (row < topics->Model()->rowCount() && topics->Model()->RecordAt(row).Address() != Address(6))
            ++row;
        {
            const std::unique_ptr<QMenu> menu(topics->MenuFor(row));
            auto *action = menu->findChild<QAction *>(QStringLiteral("TopicUndo"));
            QVERIFY(action);
            action->trigger();
        }
        QCOMPARE(Page()->Model()->rowCount(), 4);

        // 撤销 once more does nothing: the line is gone, and nothing is written twice.
        undo->Undo();
        QCOMPARE(HistoryEventsOf(6).count(QStringLiteral("restored")), 2);

        MakeForm();
        QCOMPARE(m_form->App().Review().Length(), 4);
    }

    // 加入例外 leaves a line naming the exception with 撤销: taken back, the exception is removed
    // and the topics it spared wait again. An exception the rules held already is not offered.
    void UndoTakesAnExceptionBack()
    {
        m_form->App().LoadKeywords();
        TypeKeyword(Vip);
        QVERIFY(m_form->App().Rules().WaitUntilBuilt(10000));
        HistoryWindow *window = OpenHistory();
        Page()->SelectRows({0});
        QTest::mouseClick(Button("ReviewException"), Qt::LeftButton);
        Page()->ExceptionPhrase()->setText(QStringLiteral("会员续费"));
        QTest::keyClick(Page()->ExceptionPhrase(), Qt::Key_Return);
        QTRY_VERIFY(!Page()->ExceptionEditor());
        QCOMPARE(Page()->Model()->rowCount(), 2);
        DecisionUndo *undo = window->Undo();
        QVERIFY(undo->isVisibleTo(window));
        QCOMPARE(undo->Text(), QStringLiteral("已加入例外「会员续费」：含有它的主题不删除也不记录"));

        QTest::mouseClick(undo->findChild<QPushButton *>(QStringLiteral("DecisionUndoButton")),
                          Qt::LeftButton);
        QVERIFY(m_form->App().Rules().Exceptions().isEmpty());
        QCOMPARE(Page()->Model()->rowCount(), 4);
        QVERIFY(!undo->isVisibleTo(window));

        // Added from the rules window first, then again from the queue: 撤销 is not offered, since
        // taking it back would remove what the moderator had before.
        QCOMPARE(m_form->App().Rules().AddException(QStringLiteral("会员续费")), QString());
        Page()->SelectRows({0});
        QTest::mouseClick(Button("ReviewException"), Qt::LeftButton);
        Page()->ExceptionPhrase()->setText(QStringLiteral("会员续费"));
        QTest::keyClick(Page()->ExceptionPhrase(), Qt::Key_Return);
        QVERIFY(!undo->Pending());
    }

    void DeleteAsksFirstNamingTheTopicsThenSendsThem()
    {
        OpenHistory();
        QSignalSpy requested(Page(), &ReviewQueuePage::DeleteRequested);
        Page()->SelectRows({1, 3});
        QTest::mouseClick(Button("ReviewDelete"), Qt::LeftButton);
        QMessageBox *box = Page()->DeleteConfirmation();
        QVERIFY(box && box->isVisible());
        QVERIFY(box->text().contains(QLatin1String("2")));
        QCOMPARE(box->informativeText(),
                 QStringLiteral("《ＶＩＰ会员限时免费领》\n《免费领取vip会员，速来》"));
        box->button(QMessageBox::Cancel)->click();
        QCOMPARE(requested.count(), 0);

        QTest::mouseClick(Button("ReviewDelete"), Qt::LeftButton);
        Page()->DeleteConfirmation()->button(QMessageBox::Yes)->click();
        QCOMPARE(requested.count(), 1);
        const auto topics = requested.at(0).at(0).value<QList<QueuedTopic>>();
        QCOMPARE(topics.size(), 2);
        QCOMPARE(topics[0].address, Address(1));
        QCOMPARE(topics[0].text, QStringLiteral("ＶＩＰ会员限时免费领"));
        QCOMPARE(topics[1].address, Address(2));
        QCOMPARE(topics[1].keyword, Vip);

        // The window sends both by hand, stopped as it is; each sent line takes its row away.
        for (const int topic : {1, 2}) {
            QTRY_VERIFY_WITH_TIMEOUT(HistoryEventsOf(topic).contains(QStringLiteral("sent")), 20000);
            for (const QJsonObject &line : HistoryLines()) {
                if (line.value("address").toString() == Address(topic) && line.value("event") == "sent")
                    QCOMPARE(line.value("rule").toString(), QStringLiteral("manual"));
            }
        }
        QCOMPARE(Column(ReviewQueueModel::TextColumn),
                 (QStringList{QStringLiteral("Ｖip会员续费怎么办"), QStringLiteral("ＶＩＰ会员续费，找我")}));
        QCOMPARE(m_form->windowTitle(), Form1::TitleFor(2));
    }

    void OpenShowsTheTopicInTheForumBrowser()
    {
        OpenHistory();
        QVERIFY(!Button("ReviewOpen")->isEnabled()); // nothing selected
        Page()->SelectRows({3});
        QTest::mouseClick(Button("ReviewOpen"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->Browser1()->url().toString(), Address(2), 20000);
    }
};

SORVANE_TEST_MAIN(ReviewQueueTest)
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    qRegisterMetaType<QList<sorvane::QueuedTopic>>();
    ReviewQueueTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReviewQueueTest.moc"
