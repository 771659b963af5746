// The rules window's preview: before a change that would send topics the tool only recorded
// (disguised spellings to 删除, watch-only off, an exception removed) it lists every one with a
// tick; the unticked are dismissed before the change, 取消 changes nothing.
#include "shell/ruleswindow/RulesPreview.h"
#include "Files.h"
#include "PreviewAnswer.h"
#include "TestProgram.h"
#include "app/ReviewQueue.h"
#include "history/HistoryLog.h"
#include "keywords/MatchRulesFiles.h"
#include "rules/MatchRules.h"
#include "shell/ruleswindow/RulesPage.h"
#include "shell/ruleswindow/RulesWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <memory>

using namespace sorvane;
using sorvane::testing::WriteAll;

// Registered outside any namespace because the macro specialises a Qt template at global scope;
// without it a QVariant cannot carry the type.
Q_DECLARE_METATYPE(sorvane::MatchSettings)

namespace {

// One history line cut down to what differs between topics; Write fills in the rest the same for
// each, and turns the topic number into the address, so 2 becomes /p/2.
struct Line
{
    const char *event;
    int topic;
    // Held as UTF-8 and decoded as such in Write, unlike event, which is read as Latin-1.
    const char *text;
};

// Lines a minute apart, in order.
void Write(const QString &path, const std::vector<Line> &lines)
{
    QFile file(path);
    // Opened to append, so a second Write in the same test adds to what the first left instead of
    // replacing it.
    QVERIFY(file.open(QIODevice::Append));
    // Starts over with each call: the lines of a second Write begin at 09:00 again, though they
    // stand later in the file.
    int minute = 0;
    for (const Line &line : lines) {
        HistoryEntry entry;
        // A fixed offset of eight hours keeps the times independent of the zone of the machine.
        // The first line gets 09:00, the third 09:02.
        entry.time = QDateTime(QDate(2026, 12, 16), QTime(9, 0), QTimeZone(8 * 3600)).addSecs(60 * minute++);
        entry.event = QString::fromLatin1(line.event);
        entry.forum = QStringLiteral("练习吧");
        entry.address = QStringLiteral("http://forum.example.com/p/%1").arg(line.topic);
        entry.text = QString::fromUtf8(line.text);
        // The same keyword on every line, even where the text matches another one. That lets a
        // test tell a keyword taken from the record from one found by matching again.
        entry.keyword = QStringLiteral("加微信");
        // Only sent lines name the rule that caught them; on the others the field stays as
        // HistoryEntry sets it up.
        if (entry.event == QLatin1String(HistoryEvent::Sent))
            entry.rule = QString::fromLatin1(HistoryRule::Exact);
        file.write(FormatHistoryLine(entry));
    }
}

using E = HistoryEvent;

// Two disguised topics wait; the others are spared by an exception, dismissed, deleted, or
// matched while only watching.
const std::vector<Line> Practice = {
    {E::Suspect, 1, "加★微★信领红包"},       {E::Suspect, 2, "免费领取ＶＩＰ會員"},
    {E::Matched, 3, "会员续费加微信送礼"},   {E::Suspect, 4, "加·微·信的都是骗子"},
    {E::Dismissed, 4, "加·微·信的都是骗子"}, {E::Suspect, 5, "加＊微＊信拉群"},
    {E::Sent, 5, "加＊微＊信拉群"},          {E::Gone, 5, "加＊微＊信拉群"},
    {E::Matched, 6, "广告位招租"},
};

} // namespace

// Open builds the rules, queue and window over a fresh directory and gives the window a gate that
// stands in for the moderator. A test sets m_answer and m_unticked, clicks a control, then
// compares what was asked, what was dismissed and which rules are in force.
class RulesPreviewTest : public QObject
{
    Q_OBJECT

private:
    // Declared before the objects that work on its files. Members are destroyed in reverse order,
    // so the window goes before the queue, the queue before the rules, and the directory last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MatchRules> m_rules;
    std::unique_ptr<ReviewQueue> m_queue;
    std::unique_ptr<RulesWindow> m_window;
    QStringList m_asked;    // each preview: its heading, then its rows, one a line
    bool m_answer = false;  // 确定, or 取消
    QStringList m_unticked; // rows the answer unticks first
    // Grows with each dismissal, so a test that goes through several changes clears it in between.
    QList<QueuedTopic> m_dismissed;

    MatchRulesPaths Paths() const
    {
        // Only the location of data.dat matters here: the settings and exceptions files are looked
        // for beside it, and the tests write no data.dat.
        return MatchRulesPathsBeside(m_dir->filePath(QStringLiteral("data.dat")));
    }
    QString HistoryPath() const { return m_dir->filePath(QStringLiteral("history.jsonl")); }

    // The window over the rules with the exceptions, its questions answered with m_answer.
    void Open(const char *exceptions = "会员续费\n官方公告\n", const char *settings = "", bool answer = true)
    {
        // Both files have to be in place before MatchRules is constructed, because that is when it
        // reads them.
        QVERIFY(WriteAll(Paths().exceptions, QByteArray(exceptions)));
        QVERIFY(WriteAll(Paths().settings, QByteArray(settings)));
        m_rules = std::make_unique<MatchRules>(MatchRulesLocation{Paths(), Paths()});
        // The practice titles are written for these three keywords: 广告位招租 matches the first as it
        // stands, while 加★微★信领红包 matches the third only once the stars are dropped.
        m_rules->SetKeywords({QStringLiteral("广告"), QStringLiteral("vip会员"), QStringLiteral("加微信")});
        m_queue = std::make_unique<ReviewQueue>(HistoryPath());
        // The queue is handed the address of the rules, not a set of its own, so m_rules has to
        // outlive m_queue.
        m_queue->SetRules(&m_rules->Rules());
        m_window = std::make_unique<RulesWindow>(*m_rules);
        m_window->SetReviewQueue(m_queue.get());
        SendGate gate;
        // Only notes the topics and writes nothing to the history. A topic dismissed here
        // therefore still waits in the file and is offered again at the next change.
        gate.dismiss = [this](const QList<QueuedTopic> &topics) { m_dismissed << topics; };
        // With answer false the gate has no choose function, and the window then puts up the real
        // dialog.
        if (answer) {
            // Runs in place of the dialog, during the click that asked for the change; returning
            // no choice means 取消.
            gate.choose = [this](SendPreview &preview) -> std::optional<SendChoice> {
                QStringList lines{preview.Heading()};
                for (int row = 0; row < preview.List()->count(); ++row) {
                    QListWidgetItem *item = preview.List()->item(row);
                    lines << item->text();
                    // Rows are picked by their full text, and unticked before Choice is read
                    // below. This happens on a cancelled preview too, so cancelling can be tested
                    // with rows already unticked.
                    if (m_unticked.contains(item->text()))
                        item->setCheckState(Qt::Unchecked);
                }
                // Noted before the answer is looked at, so a cancelled preview is counted in
                // m_asked as well.
                m_asked << lines.join(QLatin1Char('\n'));
                if (!m_answer)
                    return std::nullopt;
                return preview.Choice();
            };
        }
        m_window->SetSendGate(gate);
        m_window->show();
        // Simulated clicks need a window that is really on the screen, so nothing goes on until it
        // is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    template <typename T> T *Child(const char *name) const
    {
        T *child = m_window->findChild<T *>(QString::fromLatin1(name));
        // Ends the whole run at once, so callers can use the result without a null check. Renaming
        // an object in the window shows up here, by name.
        if (!child)
            qFatal("the window has no %s", name);
        return child;
    }

    // Requires exactly one row with this text. It clears nothing itself, so a test that selects a
    // second phrase first clears the selection.
    void SelectException(const QString &phrase)
    {
        const QList<QListWidgetItem *> items =
            Child<QListWidget>("ExceptionList")->findItems(phrase, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        items.front()->setSelected(true);
    }

private slots:
    // Qt Test runs all the test functions on one object, so the records of the previous test have
    // to be emptied here. The answer goes back to 取消.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_asked.clear();
        m_answer = false;
        m_unticked.clear();
        m_dismissed.clear();
    }
    void cleanup()
    {
        // The window holds a reference to the rules and a pointer to the queue, and the queue
        // points at the rules, so they go in this order. The directory is removed once nobody uses
        // its files.
        m_window.reset();
        m_queue.reset();
        m_rules.reset();
        m_dir.reset();
    }

    void switchingToDeleteAsksAndCancelKeepsRecording()
    {
        Write(HistoryPath(), Practice);
        Open();
        QTest::mouseClick(Child<QRadioButton>("DisguisedDelete"), Qt::LeftButton);
        // Of the six practice topics only p/2 and p/1 are listed, the later one first. p/3 is
        // spared, p/4 dismissed, p/5 already sent, and p/6 is an exact match that this setting
        // does not touch.
        QCOMPARE(m_asked,
                 QStringList{QStringLiteral(
                     "把变形写法改为删除后，这 2 "
                     "个待审主题会被删除。\n去掉勾选的主题记为“不是垃圾”，不会删除；取消则什么都不改。\n"
                     "免费领取ＶＩＰ會員\n"
                     "加★微★信领红包")});
        QVERIFY(m_dismissed.isEmpty());
        QCOMPARE(m_rules->Settings().disguised, DisguisedAction::Record);
        // The click itself moved the mark to 删除, so a cancel has to move it back; the window, the
        // rules and the file must agree.
        QVERIFY(Child<QRadioButton>("DisguisedRecord")->isChecked());
        QVERIFY(!Child<QRadioButton>("DisguisedDelete")->isChecked());
        QCOMPARE(LoadMatchSettings(Paths().settings).settings.disguised, DisguisedAction::Record);

        // The gate reads m_answer when it is called, so the same window now gets 确定 without being
        // opened again.
        m_answer = true;
        QTest::mouseClick(Child<QRadioButton>("DisguisedDelete"), Qt::LeftButton);
        QCOMPARE(m_asked.size(), 2);
        QCOMPARE(m_rules->Settings().disguised, DisguisedAction::Delete);
        QCOMPARE(LoadMatchSettings(Paths().settings).settings.disguised, DisguisedAction::Delete);
    }

    // The sound-alike setting asks the same before 删除, about the topics only it would send.
    void soundAlikesToDeleteAsksAboutTheirTopics()
    {
        std::vector<Line> lines = Practice;
        // 薇 stands for 微 by sound. Folding does not turn one into the other, so only the
        // sound-alike setting can send this topic.
        lines.push_back({E::Suspect, 8, "加薇信领红包"});
        Write(HistoryPath(), lines);
        Open();
        QVERIFY(Child<QRadioButton>("SoundAlikeRecord")->isChecked());
        QTest::mouseClick(Child<QRadioButton>("SoundAlikeDelete"), Qt::LeftButton);
        QCOMPARE(m_asked,
                 QStringList{QStringLiteral(
                     "把读音相近改为删除后，这 1 "
                     "个待审主题会被删除。\n去掉勾选的主题记为“不是垃圾”，不会删除；取消则什么都不改。\n"
                     "加薇信领红包")});
        QCOMPARE(m_rules->Settings().soundAlike, DisguisedAction::Record);
        QVERIFY(Child<QRadioButton>("SoundAlikeRecord")->isChecked());

        m_answer = true;
        QTest::mouseClick(Child<QRadioButton>("SoundAlikeDelete"), Qt::LeftButton);
        QCOMPARE(m_rules->Settings().soundAlike, DisguisedAction::Delete);
        // The two disguised topics were not in the question, and their own setting must stay as it
        // was.
        QCOMPARE(m_rules->Settings().disguised, DisguisedAction::Record);
        QCOMPARE(LoadMatchSettings(Paths().settings).settings.soundAlike, DisguisedAction::Delete);
    }

    // Lines written after the window opened count: the queue is read again before asking.
    void withNoQueuedTopicItChangesWithoutAsking()
    {
        // The sent line takes topic 5 out of the queue again, so there is nothing to ask about.
        Write(HistoryPath(), {{E::Suspect, 5, "加＊微＊信拉群"}, {E::Sent, 5, "加＊微＊信拉群"}});
        Open();
        QTest::mouseClick(Child<QRadioButton>("DisguisedDelete"), Qt::LeftButton);
        QVERIFY(m_asked.isEmpty());
        // m_answer is still 取消 here: the change goes through only because choose was never called.
        QCOMPARE(m_rules->Settings().disguised, DisguisedAction::Delete);

        QTest::mouseClick(Child<QRadioButton>("DisguisedRecord"), Qt::LeftButton);
        // Appended behind the open window's back; if the queue were not read again, the next click
        // would find nothing to ask.
        Write(HistoryPath(), {{E::Suspect, 7, "加★微★信"}});
        QTest::mouseClick(Child<QRadioButton>("DisguisedDelete"), Qt::LeftButton);
        // One question in the whole test, which also shows that going back to 记录 asks nothing.
        QCOMPARE(m_asked.size(), 1);
        QVERIFY(m_asked.front().endsWith(QStringLiteral("\n加★微★信")));
    }

    void turningWatchOnlyOffAsksForWhatWasOnlyMatched()
    {
        Write(HistoryPath(), Practice);
        // Only watch-only is set, so disguised spellings stay on record. Turning it off would then
        // send the exact match 广告位招租, but neither p/1 nor p/2, and p/3 is still spared.
        Open("会员续费\n", "[matching]\nwatchOnly=true\n");
        auto *watchOnly = Child<QCheckBox>("WatchOnly");
        QVERIFY(watchOnly->isChecked());
        // Aimed at the box itself, near the left edge and half way down. In a check box stretched
        // wider than its label, the middle can lie where a click does nothing.
        QTest::mouseClick(watchOnly, Qt::LeftButton, {}, QPoint(4, watchOnly->height() / 2));
        QCOMPARE(m_asked,
                 QStringList{QStringLiteral(
                     "关闭试运行后，这 1 "
                     "个待审主题会被删除。\n去掉勾选的主题记为“不是垃圾”，不会删除；取消则什么都不改。\n"
                     "广告位招租")});
        QVERIFY(watchOnly->isChecked());
        QVERIFY(m_rules->Settings().watchOnly);
    }

    // The topic the exception spares has left the queue, but removing the exception would send it.
    void removingAnExceptionThatSparesARecordedTopicAsks()
    {
        Write(HistoryPath(), Practice);
        Open();
        QCOMPARE(m_queue->Length(), 3); // p/1, p/2 and p/6: p/3 is the history's but spared
        SelectException(QStringLiteral("会员续费"));
        QTest::mouseClick(Child<QPushButton>("RemoveException"), Qt::LeftButton);
        // Without the exception, p/3 is an exact match for 加微信 and would be sent at once. The
        // disguised topics stay recorded either way and are not listed.
        QCOMPARE(m_asked,
                 QStringList{QStringLiteral(
                     "删除例外「会员续费」后，这 1 "
                     "个待审主题会被删除。\n去掉勾选的主题记为“不是垃圾”，不会删除；取消则什么都不改。\n"
                     "会员续费加微信送礼")});
        QCOMPARE(m_rules->Exceptions(),
                 (QStringList{QStringLiteral("会员续费"), QStringLiteral("官方公告")}));

        // An exception that spares nothing recorded goes without a question.
        Child<QListWidget>("ExceptionList")->clearSelection();
        SelectException(QStringLiteral("官方公告"));
        QTest::mouseClick(Child<QPushButton>("RemoveException"), Qt::LeftButton);
        // Still the one question from before, and the phrase is gone although the answer would
        // have been 取消.
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_rules->Exceptions(), QStringList{QStringLiteral("会员续费")});
    }

    // Rows left unticked are dismissed before the change is made; the ticked ones are left to it.
    void untickedTopicsAreDismissedBeforeTheChange()
    {
        Write(HistoryPath(), Practice);
        Open();
        m_answer = true;
        m_unticked = QStringList{QStringLiteral("免费领取ＶＩＰ會員")};
        QTest::mouseClick(Child<QRadioButton>("DisguisedDelete"), Qt::LeftButton);
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_dismissed.size(), 1);
        QCOMPARE(m_dismissed.front().address, QStringLiteral("http://forum.example.com/p/2"));
        QCOMPARE(m_dismissed.front().text, QStringLiteral("免费领取ＶＩＰ會員"));
        // The title matches vip会员, but the recorded keyword is the one Write put on the line, and
        // that is what a dismissal carries.
        QCOMPARE(m_dismissed.front().keyword, QStringLiteral("加微信"));
        QCOMPARE(m_rules->Settings().disguised, DisguisedAction::Delete);

        // Every row unticked: all are dismissed, and the change is still made.
        QTest::mouseClick(Child<QRadioButton>("DisguisedRecord"), Qt::LeftButton);
        m_dismissed.clear();
        // Both rows come up again because the gate's dismiss left the history as it was.
        m_unticked = QStringList{QStringLiteral("免费领取ＶＩＰ會員"), QStringLiteral("加★微★信领红包")};
        QTest::mouseClick(Child<QRadioButton>("DisguisedDelete"), Qt::LeftButton);
        QCOMPARE(m_dismissed.size(), 2);
        QCOMPARE(m_rules->Settings().disguised, DisguisedAction::Delete);

        // Cancelled with rows unticked: nothing is dismissed, nothing changes.
        QTest::mouseClick(Child<QRadioButton>("DisguisedRecord"), Qt::LeftButton);
        m_dismissed.clear();
        // m_unticked still names both rows, so they are unticked before the cancel and yet must
        // not reach dismiss.
        m_answer = false;
        QTest::mouseClick(Child<QRadioButton>("DisguisedDelete"), Qt::LeftButton);
        QVERIFY(m_dismissed.isEmpty());
        QCOMPARE(m_rules->Settings().disguised, DisguisedAction::Record);
    }

    // Without an answer set, the preview is a dialog: every topic ticked, 确定 saying what it does
    // as the ticks change, 取消 changing nothing.
    void thePreviewIsADialogWithATickPerTopic()
    {
        Write(HistoryPath(), Practice);
        // No exceptions, and no choose function in the gate, so the click below opens the dialog
        // and PreviewAnswer answers it.
        Open("", "", false);
        QStringList rows;
        QString okText;
        bool cancel = true;
        const testing::PreviewAnswer answer([&](SendPreview &preview) {
            // The function runs once for each click, so the rows of the first dialog must not pile
            // up with those of the second.
            rows.clear();
            for (int row = 0; row < preview.List()->count(); ++row) {
                QListWidgetItem *item = preview.List()->item(row);
                rows << item->text() + (item->checkState() == Qt::Checked ? QStringLiteral(" ✓") : QString());
            }
            // Done after the rows were noted, so rows shows the ticks the dialog opened with. Row
            // 0 is p/2, the newer topic.
            preview.List()->item(0)->setCheckState(Qt::Unchecked);
            okText = preview.findChild<QPushButton *>(QStringLiteral("SendPreviewOk"))->text();
            return !cancel;
        });
        QTest::mouseClick(Child<QRadioButton>("DisguisedDelete"), Qt::LeftButton);
        // Without the exception p/3 waits too, but the rules in force send it already, as p/6.
        QCOMPARE(rows,
                 (QStringList{QStringLiteral("免费领取ＶＩＰ會員 ✓"), QStringLiteral("加★微★信领红包 ✓")}));
        // Two topics with one unticked: one is deleted and one is not, and the button counts both.
        QCOMPARE(okText, QStringLiteral("把变形写法改为删除，删除 1 个，其余 1 个不是垃圾"));
        QVERIFY(Child<QRadioButton>("DisguisedRecord")->isChecked());
        QCOMPARE(m_rules->Settings().disguised, DisguisedAction::Record);
        QVERIFY(m_dismissed.isEmpty());

        // Captured by reference, so the same answer now accepts the dialog, with the first row
        // unticked again.
        cancel = false;
        QTest::mouseClick(Child<QRadioButton>("DisguisedDelete"), Qt::LeftButton);
        QCOMPARE(m_rules->Settings().disguised, DisguisedAction::Delete);
        QCOMPARE(m_dismissed.size(), 1);
        QCOMPARE(m_dismissed.front().text, QStringLiteral("免费领取ＶＩＰ會員"));
    }

    // Every topic, however many, the newest recorded first.
    void thePreviewListsEveryTopicNewestFirst()
    {
        std::vector<Line> lines;
        static const char *const Texts[] = {"加★微★信 1", "加★微★信 2", "加★微★信 3", "加★微★信 4",
                                            "加★微★信 5", "加★微★信 6", "加★微★信 7"};
        // Topics are numbered from 1 and queue positions from 0, so the title ending in 7 is at
        // position 6.
        for (int i = 0; i < 7; ++i)
            lines.push_back({E::Suspect, i + 1, Texts[i]});
        Write(HistoryPath(), lines);
        const ReviewQueue queue(HistoryPath());
        const RuleMatcher rules({QStringLiteral("加微信")}, {},
                                MatchSettings{DisguisedAction::Record, false});
        // Same keywords and exceptions with one setting changed: the rules as they would be after
        // the change.
        const RuleMatcher candidate = rules.WithSettings(MatchSettings{DisguisedAction::Delete, false});
        // Rules compared with themselves send nothing new, so the preview would have nothing to
        // list.
        QVERIFY(WouldSend(queue, rules, &rules).empty());
        const std::vector<int> topics = WouldSend(queue, candidate, &rules);
        // Positions in the queue, the latest first, not topic numbers.
        QCOMPARE(topics, (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
        SendPreview preview(QStringLiteral("改为删除"), queue, topics);
        QCOMPARE(preview.List()->count(), 7);
        QCOMPARE(preview.List()->item(0)->text(), QStringLiteral("加★微★信 7"));
        QCOMPARE(preview.List()->item(6)->text(), QStringLiteral("加★微★信 1"));
        QVERIFY(preview.findChild<QLabel *>(QStringLiteral("SendPreviewHeading"))
                    ->text()
                    .startsWith(QStringLiteral("改为删除后，这 7 个待审主题会被删除。")));
        // Row 1 stands for position 5 and row 6 for position 0, so the choice must turn rows back
        // into positions, keeping the order of the list on both sides.
        preview.List()->item(1)->setCheckState(Qt::Unchecked);
        preview.List()->item(6)->setCheckState(Qt::Unchecked);
        const SendChoice choice = preview.Choice();
        QCOMPARE(choice.sent, (std::vector<int>{6, 4, 3, 2, 1}));
        QCOMPARE(choice.dismissed, (std::vector<int>{5, 0}));
    }
};

SORVANE_QTEST_MAIN(RulesPreviewTest)
#include "RulesPreviewTest.moc"
