// The matching rules window on its own (no browser): settings and exceptions saved at once, the
// tester's verdicts, and the week's statistics from a history file.
#include "shell/ruleswindow/RulesWindow.h"
#include "Files.h"
#include "TestProgram.h"
#include "history/HistoryLog.h"
#include "keywords/MatchRulesFiles.h"
#include "rules/MatchRules.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sorvane;
using sorvane::testing::ReadAll;
using sorvane::testing::WriteAll;

// Declared at global scope, as the macro requires, so that a QVariant can hold the type.
Q_DECLARE_METATYPE(sorvane::MatchSettings)

class RulesWindowTest : public QObject
{
    Q_OBJECT

private:
    // The window refers to the rules and the rules work on files in the directory, so this order
    // of declaration lets the implicit destruction run from the window back to the directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MatchRules> m_rules;
    std::unique_ptr<RulesWindow> m_window;

    MatchRulesPaths Paths() const
    {
        return MatchRulesPathsBeside(m_dir->filePath(QStringLiteral("data.dat")));
    }

    // Takes the paths so that a test can point the rules at a place where saving fails. Files a
    // test prepares must be written before this call, since the rules read them when constructed.
    void Open(const MatchRulesPaths &paths)
    {
        m_rules = std::make_unique<MatchRules>(MatchRulesLocation{paths, paths});
        m_window = std::make_unique<RulesWindow>(*m_rules);
        // Set after the window exists, so each test starts with a window that has already followed
        // one change of the rules. Spies are attached after Open and do not count it.
        m_rules->SetKeywords({QStringLiteral("广告"), QStringLiteral("vip会员"), QStringLiteral("加微信")});
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // Looks the control up by object name and ends the run if it is missing, so callers need no
    // null check.
    template <typename T> T *Child(const char *name) const
    {
        T *child = m_window->findChild<T *>(QString::fromLatin1(name));
        if (!child)
            qFatal("the window has no %s", name);
        return child;
    }

    QString Text(const char *label) const { return Child<QLabel>(label)->text(); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        // The window holds a reference to the rules, so it has to go first.
        m_window.reset();
        m_rules.reset();
        m_dir.reset();
    }

    void startsWithTheDefaults()
    {
        // Neither file exists yet, so everything checked here comes from the built-in defaults.
        Open(Paths());
        QVERIFY(Child<QRadioButton>("DisguisedRecord")->isChecked());
        QVERIFY(!Child<QCheckBox>("WatchOnly")->isChecked());
        QCOMPARE(Child<QListWidget>("ExceptionList")->count(), 0);
        QVERIFY(m_rules->Notice().isEmpty());
        // The label takes part in the window only while there is something to report.
        QVERIFY(!Child<QLabel>("RulesNotice")->isVisible());
        // Nothing is written until something changes.
        QVERIFY(!QFile::exists(Paths().settings));
    }

    void readsWhatTheFilesHold()
    {
        // Each value differs from its default, so a file that was not read could not pass for one
        // that was.
        QVERIFY(WriteAll(Paths().settings, "[matching]\ndisguised=ignore\nwatchOnly=true\n"));
        QVERIFY(WriteAll(Paths().exceptions, QStringLiteral("会员续费\n官方公告\n").toUtf8()));
        Open(Paths());
        QVERIFY(Child<QRadioButton>("DisguisedIgnore")->isChecked());
        QVERIFY(Child<QCheckBox>("WatchOnly")->isChecked());
        QCOMPARE(m_rules->Exceptions(),
                 (QStringList{QStringLiteral("会员续费"), QStringLiteral("官方公告")}));
        QCOMPARE(Child<QListWidget>("ExceptionList")->count(), 2);
    }

    void settingsAreSavedAtOnce()
    {
        Open(Paths());
        // Attached after Open, so the count starts from nought for the clicks below.
        QSignalSpy changed(m_rules.get(), &MatchRules::RulesChanged);

        QTest::mouseClick(Child<QRadioButton>("DisguisedDelete"), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        // The first value is the action for disguised spellings, the second whether only to watch.
        QCOMPARE(m_rules->Settings(), (MatchSettings{DisguisedAction::Delete, false}));
        QCOMPARE(LoadMatchSettings(Paths().settings).settings,
                 (MatchSettings{DisguisedAction::Delete, false}));

        auto *watchOnly = Child<QCheckBox>("WatchOnly");
        // The click goes to the box at the left edge, because the middle of a wide check box can
        // lie beyond its label and do nothing.
        QTest::mouseClick(watchOnly, Qt::LeftButton, {}, QPoint(4, watchOnly->height() / 2));
        QCOMPARE(changed.count(), 2);
        // The 删除 saved by the first click is still there: saving one setting must not put the
        // other back to its default.
        QCOMPARE(LoadMatchSettings(Paths().settings).settings,
                 (MatchSettings{DisguisedAction::Delete, true}));
        QCOMPARE(m_rules->Settings(), (MatchSettings{DisguisedAction::Delete, true}));
        // The matcher in force carries its own copy of the settings, and a change has to reach it
        // as well as the file.
        QCOMPARE(m_rules->Rules().CurrentSettings(), m_rules->Settings());

        // A second window reads back what the first saved.
        const MatchRules again(MatchRulesLocation{Paths(), Paths()});
        QCOMPARE(again.Settings(), (MatchSettings{DisguisedAction::Delete, true}));
    }

    void exceptionsAreSavedAtOnce()
    {
        Open(Paths());
        QSignalSpy changed(m_rules.get(), &MatchRules::RulesChanged);
        auto *text = Child<QLineEdit>("ExceptionText");

        // The blanks around the phrase are trimmed before it is kept; the checks below expect it
        // without them.
        text->insert(QStringLiteral(" 会员续费 "));
        QTest::mouseClick(Child<QPushButton>("AddException"), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_rules->Exceptions(), QStringList{QStringLiteral("会员续费")});
        QCOMPARE(LoadExceptions(Paths().exceptions).phrases, QStringList{QStringLiteral("会员续费")});
        QVERIFY(text->text().isEmpty());

        // Enter adds too; a repeat or a blank adds nothing.
        text->insert(QStringLiteral("官方公告"));
        QTest::keyClick(text, Qt::Key_Return);
        text->insert(QStringLiteral("会员续费"));
        QTest::keyClick(text, Qt::Key_Return);
        text->insert(QStringLiteral("   "));
        QTest::keyClick(text, Qt::Key_Return);
        // One for the button and one for 官方公告; neither the repeat nor the blank may announce a
        // change.
        QCOMPARE(changed.count(), 2);
        // In the order they were added, each phrase ending its own line.
        QCOMPARE(ReadAll(Paths().exceptions), QStringLiteral("会员续费\n官方公告\n").toUtf8());

        auto *list = Child<QListWidget>("ExceptionList");
        QCOMPARE(list->count(), 2);
        // This window was given no review queue and no send gate, so the removal goes through
        // without a question.
        list->item(0)->setSelected(true);
        QTest::mouseClick(Child<QPushButton>("RemoveException"), Qt::LeftButton);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(LoadExceptions(Paths().exceptions).phrases, QStringList{QStringLiteral("官方公告")});
        QCOMPARE(list->count(), 1);
        QCOMPARE(m_rules->Rules().Exceptions(), QStringList{QStringLiteral("官方公告")});
    }

    // Saving into a place no one can write: the change still takes effect, and the window and
    // the status line learn why it is not kept.
    void aFailedSaveIsShown()
    {
        // An ordinary file stands where the path below needs a directory, so saving fails whatever
        // rights the account running the test has.
        QVERIFY(WriteAll(m_dir->filePath(QStringLiteral("file")), "x"));
        const MatchRulesPaths blocked =
            MatchRulesPathsBeside(m_dir->filePath(QStringLiteral("file/data.dat")));
        Open(blocked);
        QSignalSpy changed(m_rules.get(), &MatchRules::RulesChanged);
        QSignalSpy notice(m_rules.get(), &MatchRules::NoticeChanged);

        QTest::mouseClick(Child<QRadioButton>("DisguisedIgnore"), Qt::LeftButton);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_rules->Settings().disguised, DisguisedAction::Ignore);
        // The failed save is announced once, apart from the change of the rules.
        QCOMPARE(notice.count(), 1);
        QVERIFY(m_rules->Notice().contains(QStringLiteral("未能保存")));
        QVERIFY(Child<QLabel>("RulesNotice")->isVisible());

        // The exceptions are saved to a file of their own, so their failure has its own wording in
        // the notice.
        Child<QLineEdit>("ExceptionText")->insert(QStringLiteral("会员续费"));
        QTest::mouseClick(Child<QPushButton>("AddException"), Qt::LeftButton);
        QCOMPARE(m_rules->Exceptions(), QStringList{QStringLiteral("会员续费")});
        QVERIFY(m_rules->Notice().contains(QStringLiteral("例外未能保存")));
    }

    void aDamagedFileIsShown()
    {
        QVERIFY(WriteAll(Paths().settings, "[matching]\ndisguised=sometimes\n"));
        Open(Paths());
        // A value that is not known puts the defaults in force, and the notice quotes the word so
        // that it can be found in the file.
        QCOMPARE(m_rules->Settings(), MatchSettings{});
        QVERIFY(m_rules->Notice().contains(QStringLiteral("sometimes")));
    }

    // [forum] topicPath: the shape in force, or the service's with a notice when it is not one.
    void theTopicShapeIsReadFromTheSettingsFile_data()
    {
        // The last column says whether the notice must mention topicPath.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("notice");
        // The # marks where the topic's number stands in the address.
        QTest::newRow("set") << QByteArray("[forum]\ntopicPath=/thread-#-1-1.html\n")
                             << QStringLiteral("/thread-#-1-1.html") << false;
        // A missing topicPath is no mistake: the usual shape applies and nothing is reported.
        QTest::newRow("not set") << QByteArray("[matching]\nwatchOnly=false\n") << QStringLiteral("/p/#")
                                 << false;
        // Without a # no topic number could be read from an address, so the shape is turned down
        // and the usual one used.
        QTest::newRow("no number") << QByteArray("[forum]\ntopicPath=/logout\n") << QStringLiteral("/p/#")
                                   << true;
    }

    void theTopicShapeIsReadFromTheSettingsFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, pattern);
        QFETCH(bool, notice);
        QVERIFY(WriteAll(Paths().settings, file));
        Open(Paths());
        // Compares the shape in force, not the text in the file: for /logout that is /p/#.
        QCOMPARE(m_rules->Topics().Pattern(), pattern);
        QCOMPARE(m_rules->Notice().contains(QStringLiteral("topicPath")), notice);
    }

    // An exception that folds to nothing or to one character would spare nothing, or every title
    // holding that character: refused with the reason, left in the box, nothing saved.
    void exceptionsThatTellNothingApartAreRefused_data()
    {
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("added");
        // Emoji and the stars in the next row are dropped by folding, so nothing is left to
        // compare.
        QTest::newRow("emoji") << QStringLiteral("🎉") << false;
        QTest::newRow("symbols") << QStringLiteral("★★") << false;
        // Folds to the single digit 1, which would spare any title with a 1 in it.
        QTest::newRow("circled digit") << QStringLiteral("①") << false;
        QTest::newRow("one traditional character") << QStringLiteral("乾") << false;
        // The hyphens go as noise and the Roman numeral becomes one letter, so three typed
        // characters leave one.
        QTest::newRow("one letter in noise") << QStringLiteral("-Ⅴ-") << false;
        // Two characters are enough; this row keeps the check from refusing too much.
        QTest::newRow("two characters") << QStringLiteral("会员") << true;
    }
    void exceptionsThatTellNothingApartAreRefused()
    {
        QFETCH(QString, phrase);
        QFETCH(bool, added);
        Open(Paths());
        auto *text = Child<QLineEdit>("ExceptionText");
        text->insert(phrase);
        QTest::keyClick(text, Qt::Key_Return);
        // The four checks move together: an accepted phrase is in force, saved, cleared from the
        // box and not complained about, and a refused one is the opposite on each count.
        QCOMPARE(m_rules->Exceptions().contains(phrase), added);
        // No exceptions file exists at the start, so its mere presence shows that something was
        // saved.
        QCOMPARE(QFile::exists(Paths().exceptions), added);
        QCOMPARE(Child<QLabel>("ExceptionRefused")->isVisible(), !added);
        QCOMPARE(text->text().isEmpty(), added);
        // The reason has to name the phrase, not just say that something was refused.
        if (!added)
            QVERIFY(Text("ExceptionRefused").contains(phrase));
    }

    // Keywords left to the exact comparison and exceptions from the file that spare nothing are
    // listed with why; the others are not.
    void entriesTheDisguisedComparisonCannotUseAreListed()
    {
        // Written straight to the file, because the window would refuse ★★ when it is typed in.
        QVERIFY(WriteAll(Paths().exceptions, QStringLiteral("★★\n会员续费\n").toUtf8()));
        Open(Paths());
        // One empty keyword, one that folds to a single character, and one that is long enough;
        // only the first two may be listed.
        m_rules->SetKeywords({QString(), QStringLiteral("①"), QStringLiteral("vip会员")});
        const QString listed = Text("FoldProblems");
        QVERIFY(Child<QLabel>("FoldProblems")->isVisible());
        QVERIFY2(listed.contains(QStringLiteral("「①」")), qPrintable(listed));
        // The empty keyword shows up as a pair of empty brackets.
        QVERIFY(listed.contains(QStringLiteral("「」")));
        QVERIFY(listed.contains(QStringLiteral("「★★」")));
        QVERIFY(!listed.contains(QStringLiteral("vip会员")));
        QVERIFY(!listed.contains(QStringLiteral("会员续费")));
        // The exception read from the file is flagged in the notice too.
        QVERIFY(m_rules->Notice().contains(QStringLiteral("例外不起作用")));
    }

    // A sorvane.conf that cannot be parsed: watch-only until set again, and the moderator's file is
    // set aside, not written over, when the window saves.
    void aFileThatCannotBeParsedIsSetAside()
    {
        // The section's closing bracket is missing, so the file cannot be parsed, although the
        // lines below it look sound.
        const QByteArray damaged("[matching\ndisguised=delete\nwatchOnly=false\n");
        QVERIFY(WriteAll(Paths().settings, damaged));
        Open(Paths());
        // The file asks for deleting, but since it cannot be read reliably the rules fall back to
        // recording only.
        QVERIFY(Child<QCheckBox>("WatchOnly")->isChecked());
        QVERIFY(m_rules->Rules().CurrentSettings().watchOnly);
        QVERIFY(m_rules->Notice().contains(QStringLiteral("只记录不删除")));
        QTest::mouseClick(Child<QRadioButton>("DisguisedIgnore"), Qt::LeftButton);
        // Kept byte for byte under the new name, so what the moderator wrote can still be
        // recovered.
        QCOMPARE(ReadAll(Paths().settings + QStringLiteral(".bad")), damaged);
        // Only the clicked setting changes; watch-only stays on until somebody turns it off.
        QCOMPARE(LoadMatchSettings(Paths().settings).settings,
                 (MatchSettings{DisguisedAction::Ignore, true}));
        QVERIFY(m_rules->Notice().contains(QStringLiteral(".bad")));
    }

    // An exceptions.txt in data.dat's code page is read as such and saved back in it.
    void aGbkExceptionsFileStaysGbk()
    {
        QVERIFY(WriteAll(Paths().exceptions, QByteArray("\xBB\xE1\xD4\xB1\xD0\xF8\xB7\xD1\n"))); // 会员续费
        Open(Paths());
        QCOMPARE(m_rules->Exceptions(), QStringList{QStringLiteral("会员续费")});
        Child<QLineEdit>("ExceptionText")->insert(QStringLiteral("官方"));
        QTest::mouseClick(Child<QPushButton>("AddException"), Qt::LeftButton);
        // The line that was there keeps its bytes and the added phrase is written in the same
        // encoding; one file must not mix two.
        QCOMPARE(ReadAll(Paths().exceptions),
                 QByteArray("\xBB\xE1\xD4\xB1\xD0\xF8\xB7\xD1\n\xB9\xD9\xB7\xBD\n"));
        QVERIFY(m_rules->Notice().isEmpty());
    }

    // Bytes that are neither UTF-8 nor GB18030: what could be read is in force, the file is kept.
    void anUndecodableExceptionsFileIsNotRewritten()
    {
        // The first line can be read in neither encoding, while the second is good UTF-8.
        const QByteArray undecodable("\xff\xfe\n\xe4\xbc\x9a\xe5\x91\x98\xe7\xbb\xad\xe8\xb4\xb9\n");
        QVERIFY(WriteAll(Paths().exceptions, undecodable));
        Open(Paths());
        // The unreadable line is left out, and the readable one still spares its titles.
        QCOMPARE(m_rules->Exceptions(), QStringList{QStringLiteral("会员续费")});
        Child<QLineEdit>("ExceptionText")->insert(QStringLiteral("官方"));
        QTest::mouseClick(Child<QPushButton>("AddException"), Qt::LeftButton);
        // The added phrase counts for as long as the program runs, although it does not reach the
        // file.
        QVERIFY(m_rules->Exceptions().contains(QStringLiteral("官方")));
        // Writing back only what could be read would lose the first line for good, so the file
        // must stay as it was.
        QCOMPARE(ReadAll(Paths().exceptions), undecodable);
        QVERIFY(m_rules->Notice().contains(QStringLiteral("没有保存")));
    }

    // The list read at start-up is built on another thread; the rules are in force once it ends.
    void theListReadAtStartUpIsBuiltOffTheWindowsThread()
    {
        Open(Paths());
        QSignalSpy changed(m_rules.get(), &MatchRules::RulesChanged);
        // Returns before the list is in force; until the build ends, Building says so.
        m_rules->LoadKeywords({QStringLiteral("广告"), QStringLiteral("刷单")});
        QVERIFY(m_rules->Building());
        // Waits at most ten seconds, so a build that hangs fails the test instead of stopping the
        // run.
        QVERIFY(m_rules->WaitUntilBuilt(10000));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_rules->Rules().Keywords(), (QStringList{QStringLiteral("广告"), QStringLiteral("刷单")}));
        // An edit while a build runs wins over it, even when the build comes back after the edit.
        QSignalSpy ended(m_rules.get(), &MatchRules::BuildEnded);
        m_rules->LoadKeywords({QStringLiteral("旧的")});
        // Made at once on this thread, while the build for 旧的 has not yet been taken in.
        m_rules->SetKeywords({QStringLiteral("新的")});
        // Runs the event loop until the older build reports its end, so the checks below look at
        // the state after its result has come back.
        QVERIFY(ended.wait(10000));
        QCOMPARE(m_rules->Rules().Keywords(), QStringList{QStringLiteral("新的")});
        // The list and the matcher made from it must both hold the edit, or the two would disagree
        // about what is matched.
        QCOMPARE(m_rules->Keywords(), QStringList{QStringLiteral("新的")});
        QVERIFY(!m_rules->Building());
        QCOMPARE(changed.count(), 2); // the build and the edit; the stale build changed nothing
    }

    void tester_data()
    {
        // Each row gives the settings file, the title, its form for the exact comparison, its form
        // for the disguised one, and the verdict.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<QString>("folded");
        QTest::addColumn<QString>("verdict");

        const QString record = QStringLiteral("[matching]\ndisguised=record\n");
        const QString deleting = QStringLiteral("[matching]\ndisguised=delete\n");
        const QString watching = QStringLiteral("[matching]\ndisguised=delete\nwatchOnly=true\n");
        const QString ignoring = QStringLiteral("[matching]\ndisguised=ignore\n");
        // Folding sets a run of Latin letters apart with U+3000 on both sides, which is why vip is
        // spaced in the second form and not in the first.
        QTest::newRow("exact") << record << QStringLiteral("免费领取vip会员")
                               << QStringLiteral("「免费领取vip会员」")
                               << QStringLiteral("「免费领取\u3000vip\u3000会员」")
                               << QStringLiteral("删除（完全匹配 「vip会员」）");
        // The exact form leaves the full-width letters and 會員 alone, so only the folded form, the
        // same as in the row above, matches vip会员.
        QTest::newRow("disguised, recorded")
            << record << QStringLiteral("免费领取ＶＩＰ會員") << QStringLiteral("「免费领取ＶＩＰ會員」")
            << QStringLiteral("「免费领取\u3000vip\u3000会员」")
            << QStringLiteral("只记录为疑似变形写法（「vip会员」），不删除");
        QTest::newRow("disguised, deleted")
            << deleting << QStringLiteral("加★微★信") << QStringLiteral("「加★微★信」")
            << QStringLiteral("「加微信」") << QStringLiteral("删除（变形写法 「加微信」）");
        // Watch-only wins over delete, but the verdict still names the match and the setting that
        // holds it back.
        QTest::newRow("watch only")
            << watching << QStringLiteral("加微信") << QStringLiteral("「加微信」")
            << QStringLiteral("「加微信」")
            << QStringLiteral("只记录，不删除（完全匹配 「加微信」；已开启“试运行：全部只记录，不删除”）");
        // The space and the exclamation mark are dropped by the exact form too, so the title is
        // deleted even with disguised spellings ignored.
        QTest::newRow("Latin-1 noise, the exact rules' own")
            << ignoring << QStringLiteral("加 微信!") << QStringLiteral("「加微信」")
            << QStringLiteral("「加微信」") << QStringLiteral("删除（完全匹配 「加微信」）");
        // The star stays in the exact form, unlike the noise in the row above, so this is a
        // disguised match only, and those are ignored here.
        QTest::newRow("only disguised, ignored")
            << ignoring << QStringLiteral("加★微信") << QStringLiteral("「加★微信」")
            << QStringLiteral("「加微信」") << QStringLiteral("不处理：只有变形写法匹配，变形写法设为忽略");
        // The exact form loses the capital VIP, while the folded one keeps it in lower case and
        // would match vip会员. The exception is what stops the deletion.
        QTest::newRow("exception") << deleting << QStringLiteral("VIP会员续费问题")
                                   << QStringLiteral("「会员续费问题」")
                                   << QStringLiteral("「\u3000vip\u3000会员续费问题」")
                                   << QStringLiteral("不处理：例外 「会员续费」");
        // Folding leaves 薇 as it is, so both forms are alike and neither holds 加微信; the match is
        // by sound.
        QTest::newRow("sound-alike, recorded")
            << record << QStringLiteral("加薇信领红包") << QStringLiteral("「加薇信领红包」")
            << QStringLiteral("「加薇信领红包」")
            << QStringLiteral("只记录为疑似读音相近（「加微信」），不删除");
        // Here vx stands for the two characters 微信. The file sets only the sound-alike action and
        // leaves the rest at the defaults.
        QTest::newRow("sound-alike, deleted")
            << QStringLiteral("[matching]\nsoundAlike=delete\n") << QStringLiteral("加vx")
            << QStringLiteral("「加vx」") << QStringLiteral("「加\u3000vx\u3000」")
            << QStringLiteral("删除（读音相近 「加微信」）");
        QTest::newRow("sound-alike, ignored")
            << QStringLiteral("[matching]\nsoundAlike=ignore\n") << QStringLiteral("加薇信")
            << QStringLiteral("「加薇信」") << QStringLiteral("「加薇信」")
            << QStringLiteral("不处理：只有读音相近匹配，读音相近设为忽略");
        // Holds both 微信 and 加, but apart and in the other order, so none of the comparisons may
        // match.
        QTest::newRow("innocent") << deleting << QStringLiteral("微信支付怎么加银行卡")
                                  << QStringLiteral("「微信支付怎么加银行卡」")
                                  << QStringLiteral("「微信支付怎么加银行卡」")
                                  << QStringLiteral("不处理：没有匹配的词汇");
    }

    void tester()
    {
        QFETCH(QString, settings);
        QFETCH(QString, text);
        QVERIFY(WriteAll(Paths().settings, settings.toUtf8()));
        // The exception is in force for each row, but only the 会员续费 title holds it.
        QVERIFY(WriteAll(Paths().exceptions, QStringLiteral("会员续费\n").toUtf8()));
        Open(Paths());
        // Entering the text is enough; no button has to be pressed for the verdict.
        Child<QLineEdit>("TesterInput")->insert(text);
        // QTEST compares with the column of this name in the current row.
        QTEST(Text("TesterNormalised"), "normalised");
        QTEST(Text("TesterFolded"), "folded");
        QTEST(Text("TesterVerdict"), "verdict");
    }

    // Why a title matched by sound: the keyword, and what stands for what.
    void testerSaysWhyBySound()
    {
        Open(Paths());
        m_window->Test(QStringLiteral("加薇信领红包"));
        QCOMPARE(Text("TesterSoundAlike"), QStringLiteral("「加微信」，薇→微"));
        // Written in capitals but reported in lower case, as the comparison sees it; fp plays no
        // part in the match.
        m_window->Test(QStringLiteral("代开fp加VX"));
        QCOMPARE(Text("TesterSoundAlike"), QStringLiteral("「加微信」，vx→微信"));
        // 佳薇新 is pronounced just like 加微信, yet must not match: sounding alike all the way through
        // is not enough by itself.
        m_window->Test(QStringLiteral("佳薇新品上市"));
        QCOMPARE(Text("TesterSoundAlike"), QStringLiteral("无"));
        QTest::mouseClick(Child<QRadioButton>("SoundAlikeIgnore"), Qt::LeftButton);
        QCOMPARE(m_rules->Settings().soundAlike, DisguisedAction::Ignore);
        QCOMPARE(LoadMatchSettings(Paths().settings).settings.soundAlike, DisguisedAction::Ignore);
    }

    // The verdict follows a change of the settings at once.
    void testerFollowsTheSettings()
    {
        Open(Paths());
        m_window->Test(QStringLiteral("免费领取ＶＩＰ会员"));
        // The full-width letters hide the keyword from the exact comparison, so the verdict hangs
        // on the disguised setting alone.
        QCOMPARE(Text("TesterDisguised"), QStringLiteral("「vip会员」"));
        QCOMPARE(Text("TesterExact"), QStringLiteral("无"));
        QVERIFY(Text("TesterVerdict").startsWith(QStringLiteral("只记录为疑似")));
        QTest::mouseClick(Child<QRadioButton>("DisguisedDelete"), Qt::LeftButton);
        QVERIFY(Text("TesterVerdict").startsWith(QStringLiteral("删除")));
        // Nothing is typed again: a new keyword list alone has to bring the verdict up to date.
        m_rules->SetKeywords({QStringLiteral("广告")});
        QCOMPARE(Text("TesterVerdict"), QStringLiteral("不处理：没有匹配的词汇"));
        // Hidden, it catches up when shown again.
        m_window->hide();
        // Changed while the window is hidden, so the verdict on show is still the one for 广告 until
        // ShowAndRaise.
        m_rules->SetKeywords({QStringLiteral("vip会员")});
        m_window->ShowAndRaise();
        QVERIFY(Text("TesterVerdict").startsWith(QStringLiteral("删除")));
    }

    void statisticsOfTheWeek()
    {
        const QString historyPath = m_dir->filePath(QStringLiteral("history.jsonl"));
        HistoryLog log(historyPath);
        // Times are counted back from now, so the lines stay inside or outside the week whenever
        // the test is run.
        auto line = [&](const char *event, const QString &keyword, int topic, int daysAgo,
                        const char *rule = "") {
            HistoryEntry entry;
            entry.rule = QString::fromLatin1(rule);
            entry.time = QDateTime::currentDateTime().addDays(-daysAgo);
            entry.event = QString::fromLatin1(event);
            entry.forum = QStringLiteral("练习吧");
            entry.address = QStringLiteral("http://forum.example.com/p/%1").arg(topic);
            entry.text = QStringLiteral("标题");
            entry.keyword = keyword;
            QVERIFY(log.Append(entry));
        };
        // Topic 1 has a sent and a gone line and counts once in each of those columns.
        line(HistoryEvent::Sent, QStringLiteral("vip会员"), 1, 1);
        line(HistoryEvent::Gone, QStringLiteral("vip会员"), 1, 1);
        line(HistoryEvent::Sent, QStringLiteral("vip会员"), 2, 2);
        line(HistoryEvent::Suspect, QStringLiteral("加微信"), 3, 3);
        line(HistoryEvent::Suspect, QStringLiteral("加微信"), 6, 2, HistoryRule::SoundAlike);
        // Thirty days old and so outside the week, which leaves 广告 without a hit.
        line(HistoryEvent::Sent, QStringLiteral("广告"), 4, 30);
        // Sent from the review queue: counted in sent, and apart.
        line(HistoryEvent::Sent, QStringLiteral("vip会员"), 5, 1, HistoryRule::Manual);

        Open(Paths());
        // The window learns of the history only here, after Open, so the figures have to be asked
        // for with RefreshStats.
        m_window->SetHistoryPath(historyPath);
        m_window->RefreshStats();
        const QAbstractItemModel *model = Child<QTableView>("KeywordStats")->model();
        // One row for each keyword in force, including the one without hits.
        QCOMPARE(model->rowCount(), 3);
        // The columns say what they count: sent is not yet deleted.
        QStringList headers;
        for (int column = 0; column < model->columnCount(); ++column)
            headers << model->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{QStringLiteral("词汇"), QStringLiteral("已发送"),
                                       QStringLiteral("手动"), QStringLiteral("已消失"),
                                       QStringLiteral("只记录"), QStringLiteral("读音相近")}));
        // Most sent first.
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("vip会员"));
        // Topics 1, 2 and 5; the one sent by hand is part of the three and is also counted in the
        // next column.
        QCOMPARE(model->index(0, 1).data().toInt(), 3);
        QCOMPARE(model->index(0, 2).data().toInt(), 1);
        QCOMPARE(model->index(0, 3).data().toInt(), 1);
        QCOMPARE(model->index(0, 4).data().toInt(), 0);
        QCOMPARE(model->index(1, 2).data().toInt(), 0);
        // 加微信: two recorded, one of them caught by sound.
        QCOMPARE(model->index(2, 0).data().toString(), QStringLiteral("加微信"));
        // Topics 3 and 6. The sound-alike column is a share of this figure, not an addition to it.
        QCOMPARE(model->index(2, 4).data().toInt(), 2);
        QCOMPARE(model->index(2, 5).data().toInt(), 1);
        // The line from thirty days ago does not save 广告 from being listed as idle.
        QCOMPARE(Text("IdleKeywords"), QStringLiteral("7 天内没有命中的词汇（1 个）：广告"));
    }
};

// The body that follows is the main function's, with argc and argv supplied by the macro. The
// application object has to exist before the tests create their first widget.
SORVANE_TEST_MAIN(RulesWindowTest)
{
    QApplication app(argc, argv);
    RulesWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RulesWindowTest.moc"
