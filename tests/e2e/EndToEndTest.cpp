// The real window and browsers against the practice forum, driven as a moderator would drive them.

#include "Form1.h"
#include "KeywordFile.h"
#include "PracticeForum.h"
#include "Startup.h"
#include "browser/WebBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>

#include <memory>

using namespace sorvane;
using sorvane::testing::ForumApi;
using sorvane::testing::PracticeForum;
using sorvane::testing::WaitFor;

namespace {
const QString MainForum = QStringLiteral("练习吧");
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

class EndToEndTest : public QObject
{
    Q_OBJECT

private:
    template <typename T> T *Child(const char *name)
    {
        auto *child = m_form->findChild<T *>(QLatin1String(name));
        if (!child)
            qFatal("no control %s", name);
        return child;
    }

    void OpenWindow()
    {
        m_profile = std::make_unique<QWebEngineProfile>();
        m_form = std::make_unique<Form1>(
            m_profile.get(), Settings{m_forum->Host(), m_forum->Host() + QStringLiteral("/login")},
            m_dataPath);
        m_form->SetHistoryPath(m_dir->filePath(QStringLiteral("history.jsonl")));
        m_form->LoadKeywords();
        m_form->OpenStartPage();
        m_form->show();
        // Every browser the program opens is recorded, to show where it went.
        connect(m_form->Browser2(), &WebBrowser::urlChanged, this, [this](const QUrl &url) {
            if (!url.isEmpty())
                m_topicPages.append(url.toString());
        });
    }

    void LogIn()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->Document()
                                     && m_form->Browser1()->url().path() == QStringLiteral("/login"),
                                 20000);
        m_form->Browser1()->page()->runJavaScript(
            QStringLiteral("document.getElementById('username').value = 'moderator';"
                           "document.getElementById('password').value = 'practice';"
                           "document.getElementById('login-submit').click();"));
        QVERIFY2(WaitFor([&] { return Counter("logins") == 1; }, 20000), qPrintable(Diagnosis()));
        // The login lands on the forum page; Start must not race that load.
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->url().path() == QStringLiteral("/f")
                                     && m_form->Browser1()->ReadyState() == std::optional<int>(4),
                                 20000);
    }

    void StartWatching(const QString &forum)
    {
        auto *text1 = Child<QLineEdit>("Text1");
        text1->clear();
        text1->insert(forum);
        QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
    }

    int Counter(const char *name)
    {
        return m_forum->State()
            .value(QStringLiteral("counters"))
            .toObject()
            .value(QLatin1String(name))
            .toInt();
    }

    // Spam the forum can delete that is still there.
    int SpamLeft(const QString &forum) { return ForumApi::DeletableSpamLeft(m_forum->State(), forum); }
    int DeletedInnocent(const QString &forum) { return ForumApi::InnocentDeleted(m_forum->State(), forum); }
    int Deleted(const QString &forum)
    {
        int count = 0;
        for (const QJsonObject &t : m_forum->Topics(forum))
            count += t.value("deleted").toBool();
        return count;
    }
    qint64 PostTopic(const QString &title, const char *flag = nullptr)
    {
        httplib::Params params{{"title", title.toStdString()}};
        if (flag)
            params.emplace(flag, "1");
        return m_forum->Post("/_test/post", params).value("id").toInteger();
    }
    QJsonObject Topic(qint64 id)
    {
        for (const QJsonObject &t : m_forum->Topics(MainForum))
            if (t.value("id").toInteger() == id)
                return t;
        return {};
    }
    QString Diagnosis()
    {
        const QJsonObject state = m_forum->State();
        QString text = QString::fromUtf8(
            QJsonDocument(state.value("counters").toObject()).toJson(QJsonDocument::Compact));
        for (const QJsonValue &v : state.value("topics").toArray()) {
            const QJsonObject t = v.toObject();
            if (t.value("spam").toBool() && !t.value("deleted").toBool())
                text += QStringLiteral("\n  left: %1 %2")
                            .arg(t.value("forum").toString(), t.value("title").toString());
        }
        return text + QStringLiteral("\n  title: ") + m_form->windowTitle();
    }

    void VerifyOnlyForumPagesOpened()
    {
        const QString origin = QStringLiteral("http://") + m_forum->Host() + QLatin1Char('/');
        for (const QString &page : std::as_const(m_topicPages))
            QVERIFY2(page.startsWith(origin), qPrintable(page));
    }

    std::unique_ptr<PracticeForum> m_forum;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dataPath;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<Form1> m_form;
    QStringList m_topicPages;

private slots:
    void init()
    {
        // Few enough topics that, once the spam is gone, all fit on the watched first page.
        m_forum =
            std::make_unique<PracticeForum>(QStringList{QStringLiteral("--topics"), QStringLiteral("30")});
        QVERIFY(m_forum->Start());
        m_dir = std::make_unique<QTemporaryDir>();
        m_dataPath = DataFilePathIn(m_dir->path());
        // The moderator's list: the forum's banned words.
        QFile file(m_dataPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(KeywordFileImage(m_forum->BannedWords()));
        file.close();
        m_topicPages.clear();
        OpenWindow();
        LogIn();
    }

    void cleanup()
    {
        m_form.reset();
        m_profile.reset();
        m_forum.reset();
        m_dir.reset();
    }

    void floodOfSpamEndsWithEverySpamTopicDeleted()
    {
        StartWatching(MainForum);
        m_forum->Post("/_test/flood", {{"count", "24"}, {"interval_ms", "150"}, {"spam_every", "3"}});
        QTest::qWait(24 * 150);
        QVERIFY2(WaitFor([&] { return SpamLeft(MainForum) == 0; }, CycleTimeoutMs), qPrintable(Diagnosis()));
        QCOMPARE(DeletedInnocent(MainForum), 0);
        for (const QJsonObject &t : m_forum->Topics(MainForum)) {
            if (t.value("deleted").toBool())
                QCOMPARE(t.value("deleted_by").toString(), QStringLiteral("moderator"));
        }
        // Every topic sent shows in the title: each deleted one at least once, besides any topic
        // tried and passed over or sent again after its page was cut short.
        const int count = m_form->Watcher().DeletedCount();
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
        QTest::qWait(1000); // a load already under way may still complete
        const int loads = Counter("forum_page_loads");
        const qint64 id = PostTopic(QStringLiteral("加微信领红包"));
        QTest::qWait(12000); // longer than the timer's interval
        QCOMPARE(Counter("forum_page_loads"), loads);
        QVERIFY(!Topic(id).value("deleted").toBool());

        QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
        QVERIFY2(WaitFor([&] { return Topic(id).value("deleted").toBool(); }, CycleTimeoutMs),
                 qPrintable(Diagnosis()));
    }

    void topicsThatCannotBeDeletedDoNotBlockTheOthers()
    {
        m_form->Watcher().SetUndeletableAfterMs(3000);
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
            return m_form->Watcher().IsUndeletable(
                QStringLiteral("http://%1/p/%2").arg(m_forum->Host()).arg(id));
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
        for (const char *forum : {"never-loads", "redirect-loop", "error500"}) {
            StartWatching(QString::fromLatin1(forum));
            QTest::qWait(5000);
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
        m_forum->Post("/_test/down?ms=4000");
        const qint64 id = PostTopic(QStringLiteral("qq群：12345，进群送资料"));
        QTest::qWait(4000);
        // Back up: the timer brings the watched page back within its interval.
        QVERIFY2(WaitFor([&] { return Topic(id).value("deleted").toBool(); }, 30000),
                 qPrintable(Diagnosis()));
    }
};

int main(int argc, char *argv[])
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    EndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EndToEndTest.moc"
