// The history by topic (按主题): its rows and fates, its filters, the selected topic's lines, and
// following the history as it grows. No browser.
#include "TestProgram.h"
#include "app/ReviewQueue.h"
#include "engine/RuleMatcher.h"
#include "engine/TextMatch.h"
#include "history/HistoryLog.h"
#include "shell/historywindow/DecisionUndo.h"
#include "shell/historywindow/HistoryWindow.h"
#include "shell/historywindow/ReviewQueuePage.h"
#include "shell/historywindow/TopicHistoryModel.h"
#include "shell/historywindow/TopicHistoryPage.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

using namespace sorvane;

// The signal spies further down hand arguments back as QVariant, and value<T>() takes these two
// types out of it again, which needs them known to Qt's meta-type system. The macro specialises a
// Qt template, so it has to stand outside every namespace, with the type names written out in
// full.
Q_DECLARE_METATYPE(QList<sorvane::QueuedTopic>)
Q_DECLARE_METATYPE(sorvane::QueueDecision)

namespace {

using E = HistoryEvent;

// When a line was written: days before today (0 today) and minutes after that day's midnight, or,
// with fromNow, minutes before now.
struct When
{
    // Ignored when fromNow is set. {1, 600} is yesterday at 10:00, while {0, 10, true} is ten
    // minutes ago.
    int days = 0;
    int minutes = 0;
    bool fromNow = false;

    QDateTime Time() const
    {
        // Two ways of counting, for two kinds of check. The counts of "today" start at midnight,
        // and a line ten minutes old would fall into yesterday in a run at 00:05; the period
        // filters look back from the present, so their lines are dated from there.
        if (fromNow)
            return QDateTime::currentDateTime().addSecs(-qint64(minutes) * 60);
        return QDateTime(QDate::currentDate().addDays(-days), QTime(0, 0)).addSecs(qint64(minutes) * 60);
    }
};

// One history line in short form. The brace lists below fill it by position, so a line that sets a
// rule but keeps the default text has to pass nullptr in between, as in {E::Sent, 6, Today,
// nullptr, "manual"}. The strings are borrowed pointers and have to live until Append has written
// the line.
struct Line
{
    const char *event;
    int topic; // the address /p/<topic>; 0 for a warning
    When when;
    const char *text = nullptr; // default: «主题 <topic>»
    // Left empty on the lines that follow up an earlier one. The expected rows still show the
    // comparison of the line before: topic 1 stays 完全匹配 after its Clicked and Gone lines, which
    // carry no rule.
    const char *rule = "";
    const char *keyword = "加微信";
};

HistoryEntry EntryOf(const Line &line)
{
    HistoryEntry entry;
    entry.time = line.when.Time();
    entry.event = QString::fromLatin1(line.event);
    // A warning belongs to no topic, so it returns before an address is set, and the line's topic,
    // text, rule and keyword go unused. The histories mix such lines in to show that they add no
    // row.
    if (entry.event == QLatin1String(E::Warning)) {
        entry.message = QStringLiteral("页面提示");
        return entry;
    }
    entry.forum = QStringLiteral("练习吧");
    entry.address = QStringLiteral("http://forum.example.com/p/%1").arg(line.topic);
    entry.text = line.text ? QString::fromUtf8(line.text) : QStringLiteral("主题 %1").arg(line.topic);
    entry.keyword = QString::fromUtf8(line.keyword);
    entry.rule = QString::fromLatin1(line.rule);
    // The reason is what the fate column puts in brackets: 放弃（主题页没有删除链接） for topic 4 in
    // CountCases.
    if (entry.event == QLatin1String(E::Undeletable))
        entry.reason = QString::fromLatin1(HistoryReason::NoDeleteLink);
    return entry;
}

// Adds to the end of the file and creates it when it is missing, so a second call makes the
// history grow as a running program would. The file is closed, and so flushed, on return, which
// lets a Refresh right after it see the new lines. Failure to open goes back as false for the test
// to check, since a QVERIFY in here would leave this helper and not the test.
bool Append(const QString &path, const std::vector<Line> &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    for (const Line &line : lines)
        file.write(FormatHistoryLine(EntryOf(line)));
    return true;
}

// Each row as «link text|comparison|sent?|fate», top to bottom.
QStringList Rows(const TopicHistoryModel &model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        const auto cell = [&](int column) { return model.index(row, column).data().toString(); };
        // The sent cell is reduced to whether it is empty, so the expected rows do not depend on
        // the wording of its content.
        rows << cell(TopicHistoryModel::TextColumn) + QLatin1Char('|') + cell(TopicHistoryModel::RuleColumn)
                    + QLatin1Char('|') + (cell(TopicHistoryModel::SentColumn).isEmpty() ? "-" : "sent")
                    + QLatin1Char('|') + cell(TopicHistoryModel::FateColumn);
    }
    return rows;
}

QStringList Texts(const TopicHistoryModel &model)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, TopicHistoryModel::TextColumn).data().toString();
    return texts;
}

// At 10:00 the day before, so outside a count that starts at today's midnight. The three below lie
// at 00:05, 00:06 and 00:07 of today, one minute apart, which fixes which topic was touched last.
const When Yesterday{1, 600};
const When Today{0, 5};
const When Today2{0, 6};
const When Today3{0, 7};

// A small history and what the model has to make of it. The counts go by the day of the event and
// not by the topic: one sent yesterday and gone today adds to gone but not to sent.
struct CountCase
{
    const char *name;
    // When this is empty, no rotated file is written, so those cases also cover a history that has
    // never been rotated.
    std::vector<Line> rotated; // history.jsonl.1
    std::vector<Line> current; // history.jsonl
    QStringList rows;          // newest topic first
    int sent, gone, givenUp, queued;
};

// Built once and then shared, so the index that the data function puts in a row means the same
// case when the test reads it back.
const std::vector<CountCase> &CountCases()
{
    // Take "straddling the rotation". Topic 3 was sent yesterday in the rotated file and is gone
    // at 00:05, topic 4 is sent and given up by 00:06, topic 5 is dismissed at 00:07. The latest
    // line decides the order, so the rows run 5, 4, 3. Today's counts are one sent (topic 4), one
    // gone (topic 3) and one given up (topic 4); the dismissal leaves nothing queued. A reader
    // that took in the current file alone would lose topic 3's sending and topic 5's comparison.
    static const std::vector<CountCase> cases = {
        {"deleted today",
         {},
         {{E::Sent, 1, Today, nullptr, "exact"}, {E::Clicked, 1, Today}, {E::Gone, 1, Today2}},
         {"主题 1|完全匹配|sent|已消失"},
         1,
         1,
         0,
         0},
        {"recorded and never sent",
         {},
         {{E::Suspect, 2, Yesterday, nullptr, "disguised"}, {E::Warning, 0, Today}, {E::Suspect, 2, Today}},
         {"主题 2|变形匹配|-|待审"},
         0,
         0,
         0,
         1},
        {"straddling the rotation",
         {{E::Sent, 3, Yesterday, nullptr, "exact"}, {E::Clicked, 3, Yesterday}, {E::Suspect, 5, Yesterday}},
         {{E::Gone, 3, Today},
          {E::Sent, 4, Today, nullptr, "disguised"},
          {E::Undeletable, 4, Today2},
          {E::Dismissed, 5, Today3}},
         {"主题 5|变形匹配|-|不是垃圾", "主题 4|变形匹配|sent|放弃（主题页没有删除链接）",
          "主题 3|完全匹配|sent|已消失"},
         1,
         1,
         1,
         0},
        {"sent by hand after it was recorded",
         {},
         {{E::Matched, 6, Yesterday, nullptr, "exact"},
          {E::Sent, 6, Today, nullptr, "manual"},
          {E::Clicked, 6, Today}},
         {"主题 6|手动|sent|等待中"},
         1,
         0,
         0,
         0},
        {"sent yesterday, gone today; recorded again after it was given up",
         {},
         {{E::Sent, 7, Yesterday, nullptr, "exact"},
          {E::Sent, 8, Yesterday, nullptr, "exact"},
          {E::Undeletable, 8, Yesterday},
          {E::Gone, 7, Today},
          {E::Matched, 8, Today2, nullptr, "exact"}},
         {"主题 8|完全匹配|sent|待审", "主题 7|完全匹配|sent|已消失"},
         0,
         1,
         0,
         1},
    };
    return cases;
}

} // namespace

class TopicHistoryViewTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;

    // The older half of the history. Its lines come before those of m_path, and the tests expect
    // one topic's lines to be joined across the two files.
    QString Rotated() const { return m_path + QStringLiteral(".1"); }

private slots:
    // Runs before every test and every data row, so no case sees the lines of another. Only the
    // folder exists afterwards; the history file appears with the first Append.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_path = m_dir->filePath(QStringLiteral("history.jsonl"));
    }
    void cleanup() { m_dir.reset(); }

    void countsAndFatesOfSmallHistories_data()
    {
        // The row carries an index, because a column's type has to be known to Qt's meta-type
        // system and CountCase is not declared to it.
        QTest::addColumn<int>("which");
        for (int which = 0; which < int(CountCases().size()); ++which)
            QTest::newRow(CountCases()[std::size_t(which)].name) << which;
    }
    void countsAndFatesOfSmallHistories()
    {
        QFETCH(int, which);
        const CountCase &c = CountCases()[std::size_t(which)];
        if (!c.rotated.empty())
            QVERIFY(Append(Rotated(), c.rotated));
        QVERIFY(Append(m_path, c.current));
        // Built after both files are in place, since nothing here calls Refresh to take in later
        // lines.
        ReviewQueue queue(m_path);
        const TopicHistoryModel model(&queue);
        QCOMPARE(Rows(model), c.rows);
        // The same midnight that When counts its days from, so Today lines fall inside and
        // Yesterday lines outside.
        const TopicDayCounts today = model.CountsSince(QDateTime(QDate::currentDate(), QTime(0, 0)));
        QCOMPARE(today.sent, c.sent);
        QCOMPARE(today.gone, c.gone);
        QCOMPARE(today.givenUp, c.givenUp);
        QCOMPARE(today.queued, c.queued);

        // The page says the same in its summary line.
        const TopicHistoryPage page(&queue);
        // Only the start is compared, which leaves the page free to add more after the counts.
        QVERIFY2(
            page.Summary()->text().startsWith(QStringLiteral("今天：已发送 %1，已消失 %2，放弃 %3；待审 %4")
                                                  .arg(c.sent)
                                                  .arg(c.gone)
                                                  .arg(c.givenUp)
                                                  .arg(c.queued)),
            qPrintable(page.Summary()->text()));
    }

    void eachFilterOfThePage_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("fate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        const QString all = QStringLiteral("全部");
        QTest::newRow("everything") << int(TopicHistoryPage::AllTime) << all << all << QString()
                                    << QStringList{"刚刚的广告", "三天前的红包", "上个月的会员"};
        // Only the topic written ten minutes ago is recent enough; the next one is three days old.
        QTest::newRow("last day") << int(TopicHistoryPage::LastDay) << all << all << QString()
                                  << QStringList{"刚刚的广告"};
        QTest::newRow("last week") << int(TopicHistoryPage::LastWeek) << all << all << QString()
                                   << QStringList{"刚刚的广告", "三天前的红包"};
        QTest::newRow("keyword") << int(TopicHistoryPage::AllTime) << QStringLiteral("红包") << all
                                 << QString() << QStringList{"三天前的红包"};
        QTest::newRow("fate") << int(TopicHistoryPage::AllTime) << all << QStringLiteral("已消失")
                              << QString() << QStringList{"上个月的会员"};
        QTest::newRow("queued") << int(TopicHistoryPage::AllTime) << all << QStringLiteral("待审")
                                << QString() << QStringList{"刚刚的广告"};
        QTest::newRow("text in the title") << int(TopicHistoryPage::AllTime) << all << all
                                           << QStringLiteral("三天") << QStringList{"三天前的红包"};
        // The address of that topic ends in p/30, and neither its title nor its keyword holds this
        // text, so the match can come from the address alone.
        QTest::newRow("text in the address, case ignored")
            << int(TopicHistoryPage::AllTime) << all << all << QStringLiteral("P/30")
            << QStringList{"上个月的会员"};
        // The title 上个月的会员 has no "vip" in it; the topic passes through its keyword VIP会员, again
        // without regard to case.
        QTest::newRow("text in the keyword") << int(TopicHistoryPage::AllTime) << all << all
                                             << QStringLiteral("vip") << QStringList{"上个月的会员"};
        // The filters have to hold together: the newest topic meets the period, the keyword, the
        // fate and the text at once.
        QTest::newRow("filters together")
            << int(TopicHistoryPage::LastWeek) << QStringLiteral("加微信") << QStringLiteral("待审")
            << QStringLiteral("广告") << QStringList{"刚刚的广告"};
        // The keyword exists, but its one topic is thirty days old, so the two filters leave an
        // empty list.
        QTest::newRow("nothing passes") << int(TopicHistoryPage::LastDay) << QStringLiteral("VIP会员") << all
                                        << QString() << QStringList{};
    }
    void eachFilterOfThePage()
    {
        QFETCH(int, period);
        QFETCH(QString, keyword);
        QFETCH(QString, fate);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        // Three topics of clearly different age: thirty days, 3 * 24 * 60 = 4320 minutes or three
        // days, and ten minutes. The two recent ones are dated from now, so the period filters
        // give the same answer at any time of day.
        QVERIFY(Append(m_path, {{E::Sent, 30, {30, 0}, "上个月的会员", "exact", "VIP会员"},
                                {E::Gone, 30, {30, 1}, "上个月的会员", "", "VIP会员"},
                                {E::Sent, 20, {0, 3 * 24 * 60, true}, "三天前的红包", "exact", "红包"},
                                {E::Suspect, 10, {0, 10, true}, "刚刚的广告", "disguised", "加微信"}}));
        ReviewQueue queue(m_path);
        TopicHistoryPage page(&queue);
        // Not the order of the history, where 红包 comes before 加微信.
        QCOMPARE(page.Model()->Keywords(), (QStringList{"VIP会员", "加微信", "红包"}));
        // The three keywords and the entry 全部.
        QCOMPARE(page.KeywordBox()->count(), 4);

        // The period values double as positions in the box, so the order of its entries has to
        // follow the enum.
        page.PeriodBox()->setCurrentIndex(period);
        page.KeywordBox()->setCurrentText(keyword);
        // A combo box that cannot be edited ignores setCurrentText for an entry it lacks. Without
        // this check a missing keyword would leave the old filter in force, and the failure would
        // show up far from its cause.
        QCOMPARE(page.KeywordBox()->currentText(), keyword);
        page.FateBox()->setCurrentText(fate);
        QCOMPARE(page.FateBox()->currentText(), fate);
        page.TextBox()->setText(text);
        // Filters at once, so the comparison does not rest on when the page itself reacts to
        // typing.
        page.ApplyFilter();
        QCOMPARE(Texts(*page.Model()), shown);
        // The summary names the number shown only when something is hidden: 显示 1 个主题，共 3 个 for one
        // topic of three, and no such phrase when all three pass.
        const bool filtered = shown.size() < 3;
        QCOMPARE(page.Summary()->text().contains(QStringLiteral("显示 %1 个主题，共 3 个").arg(shown.size())),
                 filtered);
    }

    // The events pane lists exactly the selected topic's lines, across the rotation, oldest first.
    void selectedTopicShowsExactlyItsLines()
    {
        // Both topics begin in the rotated file and go on in the current one, with their lines
        // interleaved there, so a pane that read one file or ignored the address would show the
        // wrong number.
        QVERIFY(Append(Rotated(), {{E::Suspect, 1, Yesterday, "加微信领红包", "disguised"},
                                   {E::Sent, 2, Yesterday, nullptr, "exact"}}));
        QVERIFY(Append(m_path, {{E::Warning, 0, Today},
                                {E::Sent, 1, Today, "加微信领红包（已编辑）", "manual"},
                                {E::Clicked, 2, Today},
                                {E::Clicked, 1, Today2},
                                {E::Gone, 1, Today3}}));
        ReviewQueue queue(m_path);
        TopicHistoryPage page(&queue);
        QCOMPARE(page.Events()->rowCount(), 0);

        // The row is looked up through the address, because rows are ordered by latest line and do
        // not follow topic numbers.
        const int row =
            page.Model()->RowOf(queue.History().Find(QStringLiteral("http://forum.example.com/p/1")));
        QVERIFY(row >= 0);
        page.View()->selectRow(row);
        QTableWidget *events = page.Events();
        // An absent cell reads as an empty text, so it fails a comparison instead of crashing the
        // test.
        const auto cell = [events](int r, int c) {
            return events->item(r, c) ? events->item(r, c)->text() : QString();
        };
        // One line from the rotated file and three from the current one.
        QCOMPARE(events->rowCount(), 4);
        const QStringList names{"疑似变形写法", "已发送删除", "已点击删除", "已删除"};
        for (int r = 0; r < events->rowCount(); ++r)
            QVERIFY2(cell(r, 1).startsWith(names[r]), qPrintable(cell(r, 1)));
        QCOMPARE(cell(0, 0), Yesterday.Time().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        QCOMPARE(cell(0, 2), QStringLiteral("加微信领红包"));
        // Each line keeps the title it was written with; the later edited title does not replace
        // the earlier one in the row above.
        QCOMPARE(cell(1, 2), QStringLiteral("加微信领红包（已编辑）"));

        // Another topic: its two lines only.
        page.View()->selectRow(
            page.Model()->RowOf(queue.History().Find(QStringLiteral("http://forum.example.com/p/2"))));
        QCOMPARE(events->rowCount(), 2);
        QVERIFY(cell(0, 1).startsWith(QStringLiteral("已发送删除")));
        QVERIFY(cell(1, 1).startsWith(QStringLiteral("已点击删除")));

        // Nothing selected: nothing shown.
        page.View()->clearSelection();
        QCOMPARE(events->rowCount(), 0);
    }

    // A history that grows: touched topics go on top, the selection stays on its topic, the events
    // pane takes in the new line, and a topic that no longer passes the filter leaves.
    void followsTheHistoryAndKeepsTheSelection()
    {
        // The three lines share one minute, so their place in the file decides: the last one
        // written is on top.
        QVERIFY(Append(m_path, {{E::Suspect, 1, Today, nullptr, "disguised"},
                                {E::Suspect, 2, Today, nullptr, "disguised"},
                                {E::Suspect, 3, Today, nullptr, "disguised"}}));
        ReviewQueue queue(m_path);
        TopicHistoryPage page(&queue);
        TopicHistoryModel *model = page.Model();
        QCOMPARE(Texts(*model), (QStringList{"主题 3", "主题 2", "主题 1"}));
        page.View()->selectRow(1); // 主题 2
        QCOMPARE(page.Events()->rowCount(), 1);

        QVERIFY(Append(m_path, {{E::Suspect, 1, Today2}, {E::Sent, 4, Today2, nullptr, "exact", "新词"}}));
        queue.Refresh();
        QCOMPARE(Texts(*model), (QStringList{"主题 4", "主题 1", "主题 3", "主题 2"}));
        QCOMPARE(page.View()->selectionModel()->selectedRows().size(), 1);
        // Topic 2 was in row 1 and has been pushed down to row 3 by topics 4 and 1. Both the
        // selection and the current index have to move with it, or keyboard and menu would act on
        // another topic.
        QCOMPARE(page.View()->selectionModel()->selectedRows().front().row(), 3);
        QCOMPARE(page.View()->currentIndex().row(), 3);
        QCOMPARE(page.Events()->rowCount(), 1);
        QVERIFY(page.Model()->Keywords().contains(QStringLiteral("新词")));
        // findText gives -1 when the entry is missing, and position 0 belongs to 全部.
        QVERIFY(page.KeywordBox()->findText(QStringLiteral("新词")) > 0);

        // The selected topic gains a line: it moves to the top, still selected, its pane grows.
        QVERIFY(Append(m_path, {{E::Sent, 2, Today3, nullptr, "manual"}}));
        queue.Refresh();
        QCOMPARE(Texts(*model), (QStringList{"主题 2", "主题 4", "主题 1", "主题 3"}));
        QCOMPARE(page.View()->selectionModel()->selectedRows().front().row(), 0);
        QCOMPARE(model->index(0, TopicHistoryModel::FateColumn).data().toString(), QStringLiteral("等待中"));
        QCOMPARE(page.Events()->rowCount(), 2);

        // Only what waits: a topic handled now leaves, one recorded again comes back.
        page.FateBox()->setCurrentText(QStringLiteral("待审"));
        // Topics 2 and 4 have been sent and so no longer wait. The selected topic 2 leaves the
        // view with them.
        QCOMPARE(Texts(*model), (QStringList{"主题 1", "主题 3"}));
        QVERIFY(Append(m_path, {{E::Dismissed, 3, Today3}, {E::Suspect, 5, Today3, nullptr, "disguised"}}));
        queue.Refresh();
        // Topic 3 was dismissed and goes, topic 5 is new and enters on top, and the filter stays
        // as set throughout.
        QCOMPARE(Texts(*model), (QStringList{"主题 5", "主题 1"}));
        QVERIFY(page.Summary()->text().contains(QStringLiteral("待审 2")));

        // Rotated: read again from the start, the same topics.
        QVERIFY(QFile::rename(m_path, Rotated()));
        // The new current file holds a single line, which takes topic 1 out of the queue. Topic 5
        // is now found only in the rotated file, so it stays listed only if that file is read too.
        QVERIFY(Append(m_path, {{E::Sent, 1, Today3, nullptr, "manual"}}));
        queue.Refresh();
        QCOMPARE(Texts(*model), (QStringList{"主题 5"}));
        // The pane has been empty since topic 2, the selected one, dropped out of the filter;
        // reading the files again must not bring its lines back.
        QCOMPARE(page.Events()->rowCount(), 0);
    }

    // An exception spares a queued topic whatever 变形写法 says, in the queue, in the rule tester,
    // in the cycle and in this view alike; without it the topic waits.
    void anExceptionSparesUnderEverySetting_data()
    {
        QTest::addColumn<int>("disguised");
        QTest::addColumn<QString>("text");
        // Three settings times two spellings give six rows. The full-width ＶＩＰ matches the keyword
        // vip会员 only as a disguise, the plain spelling exactly.
        const std::pair<const char *, DisguisedAction> settings[] = {{"delete", DisguisedAction::Delete},
                                                                     {"record", DisguisedAction::Record},
                                                                     {"ignore", DisguisedAction::Ignore}};
        for (const auto &[name, action] : settings) {
            QTest::addRow("exact, %s", name) << int(action) << QStringLiteral("vip会员免费送");
            QTest::addRow("disguised, %s", name) << int(action) << QStringLiteral("ＶＩＰ会员免费送");
        }
    }
    void anExceptionSparesUnderEverySetting()
    {
        QFETCH(int, disguised);
        QFETCH(QString, text);
        // Line holds just the pointer, so the bytes need an owner that outlives the call to
        // Append.
        const QByteArray utf8 = text.toUtf8();
        QVERIFY(Append(m_path, {{E::Suspect, 1, Today, utf8.constData(), "disguised", "vip会员"}}));
        ReviewQueue queue(m_path);
        TopicHistoryPage page(&queue);
        const auto fate = [&] {
            return page.Model()->index(0, TopicHistoryModel::FateColumn).data().toString();
        };
        // The rules without an exception, under the setting of this row. The topic is already
        // recorded, so it has to wait even where the setting says to ignore disguised spellings.
        const RuleMatcher without({QStringLiteral("vip会员")}, {}, {DisguisedAction(disguised), false});
        queue.SetRules(&without);
        QCOMPARE(queue.Length(), 1);
        QCOMPARE(fate(), QStringLiteral("待审"));

        // A new matcher; the first one is left unchanged and serves again below. The phrase 会员免费
        // occurs in both spellings, since they differ only in the vip before it.
        const RuleMatcher with = without.WithExceptions({QStringLiteral("会员免费")});
        queue.SetRules(&with);
        QVERIFY(queue.Spared(text));
        QCOMPARE(queue.Length(), 0);
        QCOMPARE(with.Explain(text).exception, 0);
        // Anything but sending is accepted here, because what remains may differ with the setting.
        QVERIFY(with.Classify(text, NormaliseLinkText(text)).action != MatchAction::Send);
        QCOMPARE(fate(), TopicHistoryModel::SparedFateText());
        page.FateBox()->setCurrentText(QStringLiteral("待审"));
        // A spared topic has a fate of its own, so the filter for 待审 hides it.
        QCOMPARE(page.Model()->rowCount(), 0);

        // The exception taken back: it waits again, in the filtered view too.
        queue.SetRules(&without);
        QCOMPARE(queue.Length(), 1);
        // The filter is still on 待审 and nobody touches it: the change of rules alone has to bring
        // the row back.
        QCOMPARE(Texts(*page.Model()), QStringList{text});
    }

    void historyWindowOpensOnTheTopics()
    {
        QVERIFY(Append(m_path, {{E::Suspect, 1, Today, nullptr, "disguised"}}));
        HistoryWindow window(m_path);
        QTabWidget *tabs = window.Tabs();
        QCOMPARE(tabs->tabText(0), QStringLiteral("按主题"));
        QCOMPARE(tabs->currentIndex(), 0);
        auto *page = qobject_cast<TopicHistoryPage *>(tabs->widget(0));
        QVERIFY(page);
        QCOMPARE(page->Model()->rowCount(), 1);
        // The page works on the window's own queue and not on a second one over the same file, so
        // the topics and the queue cannot drift apart.
        QCOMPARE(page->Model()->Queue(), window.Queue());
    }

    // The menu of the topic under the pointer: the queue's decisions on a queued topic, each made
    // as the queue makes it; 放回待审 on a dismissed one; 打开 and 复制 on every topic.
    void theMenuActsOnTheTopicAsTheQueueDoes()
    {
        // The order by latest line fixes the rows used through the whole test: row 0 is topic 3,
        // dismissed; row 1 is topic 2, sent; row 2 is topic 1, still queued. None of the steps
        // below may change that.
        QVERIFY(Append(m_path, {{E::Suspect, 1, Today, "加★微★信领红包", "disguised"},
                                {E::Sent, 2, Today2, nullptr, "exact"},
                                {E::Suspect, 3, Today3, "ｖｉｐ会员是什么意思", "disguised"},
                                {E::Dismissed, 3, Today3, "ｖｉｐ会员是什么意思"}}));
        HistoryWindow window(m_path);
        // Takes any phrase and stores nothing. The exception editor is opened further down but
        // rejected.
        window.QueuePage()->SetExceptionAdder([](const QString &) { return QString(); });
        TopicHistoryPage *page = window.TopicsPage();
        QCOMPARE(Texts(*page->Model()),
                 (QStringList{QStringLiteral("ｖｉｐ会员是什么意思"), QStringLiteral("主题 2"),
                              QStringLiteral("加★微★信领红包")}));
        // Lists a row's menu as "object name:text" without the separators. MenuFor hands over a
        // fresh menu that the caller has to delete, hence the unique_ptr.
        const auto actions = [page](int row) {
            std::unique_ptr<QMenu> menu(page->MenuFor(row));
            QStringList names;
            for (QAction *action : menu->actions()) {
                if (!action->isSeparator())
                    names << action->objectName() + QLatin1Char(':') + action->text();
            }
            return names;
        };
        QCOMPARE(actions(2), (QStringList{"TopicDelete:删除", "TopicException:加入例外…",
                                          "TopicDismiss:不是垃圾", "TopicOpen:打开", "TopicCopy:复制"}));
        // A topic that was sent is neither queued nor dismissed, so there is no decision to offer.
        QCOMPARE(actions(1), (QStringList{"TopicOpen:打开", "TopicCopy:复制"}));
        // A right-click pops that menu up over the row, which it selects.
        window.show();
        // The row's position is needed next, and that is settled once the window is shown and laid
        // out.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // visualRect answers in the viewport's coordinates, so the event is built for the viewport
        // and sent there, not to the view.
        const QPoint onRow = page->View()->visualRect(page->Model()->index(2, 0)).center();
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, onRow,
                                     page->View()->viewport()->mapToGlobal(onRow));
        QApplication::sendEvent(page->View()->viewport(), &rightClick);
        // sendEvent returns after the handler has run, so the menu has to be open by now without
        // blocking the test.
        auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(popup);
        QVERIFY(popup->findChild<QAction *>(QStringLiteral("TopicDismiss")));
        QCOMPARE(page->View()->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(page->View()->selectionModel()->selectedRows().front().row(), 2);
        popup->close();
        QCOMPARE(actions(0), (QStringList{"TopicRestore:放回待审（撤销“不是垃圾”）", "TopicOpen:打开",
                                          "TopicCopy:复制"}));

        const QString first = QStringLiteral("http://forum.example.com/p/1");
        // Builds the row's menu anew and triggers one action by its object name. The name has to
        // be in that row's menu, as the action found is used directly.
        const auto trigger = [page](int row, const char *name) {
            std::unique_ptr<QMenu> menu(page->MenuFor(row));
            menu->findChild<QAction *>(QLatin1String(name))->trigger();
        };
        QSignalSpy dismissed(window.QueuePage(), &ReviewQueuePage::DismissRequested);
        // The action asks for the dismissal through a signal and does not write it to the history
        // itself, so topic 1 stays queued and row 2 can be used again for the next two actions.
        trigger(2, "TopicDismiss");
        QCOMPARE(dismissed.count(), 1);
        const auto topics = dismissed.at(0).at(0).value<QList<QueuedTopic>>();
        QCOMPARE(topics.size(), 1);
        QCOMPARE(topics.front().address, first);
        QCOMPARE(topics.front().text, QStringLiteral("加★微★信领红包"));

        trigger(2, "TopicDelete");
        QVERIFY(window.QueuePage()->DeleteConfirmation());
        QCOMPARE(window.QueuePage()->DeleteConfirmation()->informativeText(),
                 QStringLiteral("《加★微★信领红包》"));
        // Rejecting leaves the topic undeleted and still in row 2.
        window.QueuePage()->DeleteConfirmation()->reject();

        trigger(2, "TopicException");
        QVERIFY(window.QueuePage()->ExceptionEditor());
        // The editor starts from the topic's own title, for the user to shorten.
        QCOMPARE(window.QueuePage()->ExceptionPhrase()->text(), QStringLiteral("加★微★信领红包"));
        window.QueuePage()->ExceptionEditor()->reject();

        QSignalSpy opened(&window, &HistoryWindow::OpenRequested);
        trigger(1, "TopicOpen");
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("http://forum.example.com/p/2"));

        QSignalSpy undo(&window, &HistoryWindow::UndoRequested);
        // No decision was offered for undo at this point; the one sent with the signal is made up
        // from the dismissed topic in the history.
        trigger(0, "TopicRestore");
        QCOMPARE(undo.count(), 1);
        const auto decision = undo.at(0).at(0).value<QueueDecision>();
        QCOMPARE(decision.kind, QueueDecision::Kind::Dismissed);
        QCOMPARE(decision.topics.size(), 1);
        QCOMPARE(decision.topics.front().address, QStringLiteral("http://forum.example.com/p/3"));
        QCOMPARE(decision.topics.front().text, QStringLiteral("ｖｉｐ会员是什么意思"));

        // 复制: the selected topics, the clicked one when it alone is.
        page->View()->selectRow(1);
        // The copied line is separated by tabs, begins with title, keyword and comparison, and
        // ends with the address and a line break. Row 1 is selected first so that the clipboard
        // holds this one topic.
        trigger(1, "TopicCopy");
        const QString copied = QGuiApplication::clipboard()->text();
        QVERIFY2(copied.startsWith(QStringLiteral("主题 2\t加微信\t完全匹配\t")), qPrintable(copied));
        QVERIFY2(copied.endsWith(QStringLiteral("\thttp://forum.example.com/p/2\n")), qPrintable(copied));

        // The undo line's decision on a topic is offered in its menu while it lasts.
        QueueDecision offered;
        // The topics are those from the dismissal request above, that is topic 1 in row 2. The
        // kind keeps its default, which the menu words as 不是垃圾.
        offered.topics = topics;
        window.Undo()->Offer(offered);
        QVERIFY(actions(2).contains(QStringLiteral("TopicUndo:撤销“不是垃圾”，放回待审")));
        trigger(2, "TopicUndo");
        // The same signal as for 放回待审, now for the second time.
        QCOMPARE(undo.count(), 2);
        QCOMPARE(undo.at(1).at(0).value<QueueDecision>().topics.front().address, first);
        // Undoing uses the offer up, so nothing is pending and a menu built afterwards no longer
        // shows the action.
        QVERIFY(!window.Undo()->Pending());
        QVERIFY(!actions(2).join(QLatin1Char(' ')).contains(QStringLiteral("TopicUndo")));
    }
};

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
SORVANE_QTEST_MAIN(TopicHistoryViewTest)

#include "TopicHistoryViewTest.moc"
