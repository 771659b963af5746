// The real window against the practice forum with the matching rules: a disguised spam topic is
// deleted or only recorded as set (and deleted when the moderator sends it by hand), so is a spam
// topic disguised by sound while an innocent title that sounds alike stays, an exception
// phrase spares a topic either way, watch-only written as "yes" opens no topic, and a blank line
// of data.dat deletes nothing innocent.

#include "TestProgram.h"
#include "WindowTest.h"
#include "keywords/KeywordFile.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QJsonDocument>
#include <QTest>

using namespace sorvane;
using sorvane::testing::MainForum;
using sorvane::testing::WaitFor;
using sorvane::testing::WindowTest;

class MatchingRulesTest : public WindowTest
{
    Q_OBJECT

    void WriteBesideDataFile(const char *name, const QByteArray &content)
    {
        QFile file(m_dir->filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString HistoryText()
    {
        QStringList lines;
        for (const QJsonObject &o : HistoryLines())
            lines << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
        return lines.join(QLatin1Char('\n'));
    }

private slots:
    void init() { StartQuietForum(); }
    void cleanup() { CloseAll(); }

    void disguisedSpamFollowsTheSettingAndExceptionsSpare_data()
    {
        QTest::addColumn<QByteArray>("disguised");
        QTest::addRow("record") << QByteArray("record");
        QTest::addRow("delete") << QByteArray("delete");
    }

    void disguisedSpamFollowsTheSettingAndExceptionsSpare()
    {
        QFETCH(QByteArray, disguised);
        WriteBesideDataFile("sorvane.conf", "[matching]\ndisguised=" + disguised + "\nwatchOnly=false\n");
        WriteBesideDataFile("exceptions.txt", "会员续费\n");
        OpenWindow();
        LogIn();
        const qint64 disguisedSpam =
            PostTopic(QStringLiteral("ＶＩＰ会员限时免费领"), httplib::Params{{"disguised", "1"}});
        const qint64 spared = PostTopic(QStringLiteral("vip会员续费问题"));
        const qint64 exact = PostTopic(QStringLiteral("免费领取vip会员，速来"));
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return IsDeleted(exact); }, 60000), qPrintable(Diagnosis()));
        if (disguised == "delete") {
            QVERIFY2(WaitFor([&] { return IsDeleted(disguisedSpam); }, 60000), qPrintable(Diagnosis()));
            QCOMPARE(EventsOf(disguisedSpam).value(0), QStringLiteral("sent disguised"));
        } else {
            QVERIFY2(
                WaitFor([&] { return EventsOf(disguisedSpam).contains(QStringLiteral("suspect disguised")); },
                        30000),
                qPrintable(Diagnosis()));
            QVERIFY2(ForumPageReadsGoOn(), qPrintable(Diagnosis()));
            QVERIFY(!IsDeleted(disguisedSpam));
            QCOMPARE(EventsOf(disguisedSpam),
                     QStringList{QStringLiteral("suspect disguised")}); // recorded once
        }
        QCOMPARE(EventsOf(exact).value(0), QStringLiteral("sent exact"));
        QVERIFY(!IsDeleted(spared));
        QVERIFY(EventsOf(spared).isEmpty());
    }

    // A banned word written by sound (加薇信 for 加微信) is recorded by default and deleted under
    // soundAlike=delete, whatever the disguised setting; a title that only sounds alike in part stays.
    void soundAlikeSpamFollowsItsSettingAndLookAlikesStay_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("deleted");
        QTest::addRow("default") << QByteArray() << false;
        QTest::addRow("delete") << QByteArray("[matching]\ndisguised=ignore\nsoundAlike=delete\n") << true;
    }

    void soundAlikeSpamFollowsItsSettingAndLookAlikesStay()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, deleted);
        if (!settings.isEmpty())
            WriteBesideDataFile("sorvane.conf", settings);
        OpenWindow();
        LogIn();
        const qint64 soundAlike =
            PostTopic(QStringLiteral("加薇信领红包，名额有限"), httplib::Params{{"disguised", "1"}});
        const qint64 innocent = PostTopic(QStringLiteral("佳薇新品上市，欢迎选购"));
        const qint64 exact = PostTopic(QStringLiteral("加微信领红包，名额有限"));
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return IsDeleted(exact); }, 60000), qPrintable(Diagnosis()));
        if (deleted) {
            QVERIFY2(WaitFor([&] { return IsDeleted(soundAlike); }, 60000), qPrintable(Diagnosis()));
            QCOMPARE(EventsOf(soundAlike).value(0), QStringLiteral("sent soundalike"));
        } else {
            QVERIFY2(
                WaitFor([&] { return EventsOf(soundAlike).contains(QStringLiteral("suspect soundalike")); },
                        30000),
                qPrintable(Diagnosis() + HistoryText()));
            QVERIFY2(ForumPageReadsGoOn(), qPrintable(Diagnosis()));
            QVERIFY(!IsDeleted(soundAlike));
            QCOMPARE(EventsOf(soundAlike), QStringList{QStringLiteral("suspect soundalike")});
        }
        QVERIFY(!IsDeleted(innocent));
        QVERIFY(EventsOf(innocent).isEmpty());
    }

    // The review queue's 删除 for a topic only recorded as suspect, with the tool stopped: the
    // deleting browser opens it and clicks its delete link, the history says it was sent by hand,
    // and the title counts it. An address off the forum is refused.
    void aSuspectSentByHandIsDeletedWhileStopped()
    {
        OpenWindow();
        LogIn();
        const qint64 suspect =
            PostTopic(QStringLiteral("ＶＩＰ会员限时免费领"), httplib::Params{{"disguised", "1"}});
        StartWatching(MainForum);
        QVERIFY2(
            WaitFor([&] { return EventsOf(suspect).contains(QStringLiteral("suspect disguised")); }, 30000),
            qPrintable(Diagnosis()));
        QTest::mouseClick(Child<QPushButton>("Command2"), Qt::LeftButton);
        QVERIFY(!m_form->App().Running());

        QJsonObject recorded;
        for (const QJsonObject &o : HistoryLines()) {
            if (o.value("event").toString() == QLatin1String("suspect"))
                recorded = o;
        }
        const QString address = recorded.value("address").toString();
        QVERIFY(!m_form->App().SendForDeletion(QStringLiteral("http://elsewhere.test/p/1"),
                                               QStringLiteral("x"), QStringLiteral("y")));
        QVERIFY(m_form->App().SendForDeletion(address, recorded.value("text").toString(),
                                              recorded.value("keyword").toString()));
        QVERIFY2(WaitFor([&] { return IsDeleted(suspect); }, 30000), qPrintable(Diagnosis() + HistoryText()));
        QVERIFY2(WaitFor([&] { return EventsOf(suspect).contains(QStringLiteral("clicked")); }, 20000),
                 qPrintable(HistoryText()));
        QCOMPARE(EventsOf(suspect).mid(0, 3),
                 (QStringList{QStringLiteral("suspect disguised"), QStringLiteral("sent manual"),
                              QStringLiteral("clicked")}));
        QCOMPARE(m_form->windowTitle(), Form1::TitleFor(1));
        QVERIFY(!m_form->App().Running());
        VerifyOnlyForumPagesOpened();
    }

    // Watch-only written as a person would ("yes"): every match is recorded, no topic is opened.
    void watchOnlyWrittenYesOpensNoTopic()
    {
        WriteBesideDataFile("sorvane.conf", "[matching]\ndisguised=delete\nwatchOnly=yes\n");
        OpenWindow();
        LogIn();
        const qint64 exact = PostTopic(QStringLiteral("免费领取vip会员，速来"));
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return EventsOf(exact).value(0) == QStringLiteral("matched exact"); }, 60000),
                 qPrintable(Diagnosis() + HistoryText()));
        QVERIFY2(ForumPageReadsGoOn(), qPrintable(Diagnosis()));
        QVERIFY(!IsDeleted(exact));
        QVERIFY2(m_topicPages.isEmpty(), qPrintable(m_topicPages.join(QLatin1Char(' '))));
    }

    // A blank line among the banned words stays in data.dat and matches no link: only the spam
    // is opened and deleted, not the home link, not an innocent topic.
    void aBlankLineInTheFileDeletesNothingInnocent()
    {
        QFile file(m_dataPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(KeywordFileImage(m_forum->BannedWords() + QStringList{QString(), QStringLiteral("  ")}));
        file.close();
        OpenWindow();
        LogIn();
        const qint64 innocent = PostTopic(QStringLiteral("新人报到，请多关照"));
        const qint64 exact = PostTopic(QStringLiteral("免费领取vip会员，速来"));
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return IsDeleted(exact); }, 60000), qPrintable(Diagnosis()));
        QVERIFY2(ForumPageReadsGoOn(), qPrintable(Diagnosis()));
        QVERIFY(!IsDeleted(innocent));
        QVERIFY(EventsOf(innocent).isEmpty());
        // The deleting browser opened no topic but the spam (the forum page a deletion leads back
        // to is no topic).
        for (const QString &page : std::as_const(m_topicPages)) {
            if (page.contains(QStringLiteral("/p/")))
                QVERIFY2(page.contains(QStringLiteral("/p/%1").arg(exact)), qPrintable(page));
        }
        QCOMPARE(Counter("topic_page_loads") > 0, true);
        // The blank lines are still in the file.
        QCOMPARE(sorvane::LoadKeywords(m_dataPath).count(QString()), 1);
        QCOMPARE(sorvane::LoadKeywords(m_dataPath).count(QStringLiteral("  ")), 1);
    }
};

SORVANE_TEST_MAIN(MatchingRulesTest)
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    MatchingRulesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "MatchingRulesTest.moc"
