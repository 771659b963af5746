#pragma once

// The real window and browsers against the practice forum, driven as a moderator would drive
// them: the base of the end-to-end test classes.

#include "Controls.h"
#include "PracticeForum.h"
#include "keywords/KeywordFile.h"
#include "shell/browser/WebBrowser.h"
#include "shell/mainwindow/Form1.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <memory>
#include <optional>

namespace sorvane::testing {

inline const QString MainForum = QStringLiteral("练习吧");

class WindowTest : public QObject
{
protected:
    template <typename T> T *Child(const char *name) { return testing::Child<T>(m_form.get(), name); }

    // Starts the practice forum with extra arguments and writes its banned words to a fresh data.dat.
    void StartForum(const QStringList &arguments)
    {
        m_forum = std::make_unique<PracticeForum>(arguments);
        QVERIFY(m_forum->Start());
        m_dir = std::make_unique<QTemporaryDir>();
        m_dataPath = DataFilePathIn(m_dir->path());
        QFile file(m_dataPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(KeywordFileImage(m_forum->BannedWords()));
        file.close();
        m_topicPages.clear();
    }

    // A forum of the practice service with one everyday topic, to which each case posts what it
    // needs: a forum page that lists no topic at all tells the tool nothing (it is read as a busy
    // page), so the empty forum would only be read again after a back-off.
    void StartQuietForum()
    {
        StartForum({QStringLiteral("--topics"), QStringLiteral("0")});
        PostTopic(QStringLiteral("周末一起去爬山吗"));
    }

    // Opens the window on startPage (the forum's login page when empty).
    void OpenWindow(const QString &startPage = QString())
    {
        m_profile = std::make_unique<QWebEngineProfile>();
        m_form = std::make_unique<Form1>(
            m_profile.get(),
            Settings{m_forum->Host(),
                     startPage.isEmpty() ? m_forum->Host() + QStringLiteral("/login") : startPage},
            m_dataPath);
        m_form->SetHistoryPath(m_dir->filePath(QStringLiteral("history.jsonl")));
        m_form->App().LoadKeywords();
        m_form->OpenStartPage();
        m_form->show();
        // Every address the deleting browser shows is recorded, to show where it went.
        connect(m_form->Browser2(), &WebBrowser::urlChanged, this, [this](const QUrl &url) {
            if (!url.isEmpty())
                m_topicPages.append(url.toString());
        });
    }

    // Logs in through the login page that WebBrowser1 shows.
    void LogIn()
    {
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->Document()
                                     && m_form->Browser1()->url().path() == QStringLiteral("/login"),
                                 20000);
        const int logins = Counter("logins");
        m_form->Browser1()->page()->runJavaScript(LoginScript());
        QVERIFY2(WaitFor([&] { return Counter("logins") == logins + 1; }, 20000), qPrintable(Diagnosis()));
        // The login lands on the forum page; Start must not race that load.
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->url().path() == QStringLiteral("/f")
                                     && m_form->Browser1()->ReadyState()
                                            == std::optional<int>(ReadyStateComplete),
                                 20000);
    }

    void StartWatching(const QString &forum)
    {
        auto *text1 = Child<QLineEdit>("Text1");
        text1->clear();
        text1->insert(forum);
        QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
    }

    int Counter(const char *name) { return ForumApi::Counter(m_forum->State(), name); }

    // Sets the practice forum's conditions of a live service ("delete_delay_ms=1000").
    void Configure(const std::string &query)
    {
        QVERIFY(m_forum->Post("/_test/config?" + query).value("ok").toBool());
    }

    // The window's history file, a JSON object per line; nothing when there is no file yet.
    QList<QJsonObject> HistoryLines()
    {
        QFile file(m_form->App().HistoryPath());
        QList<QJsonObject> lines;
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }

    // The history's events for one topic, in order: each event with the rule it matched by or the
    // reason it was given up for, when it has one ("sent exact", "clicked", "undeletable still-listed").
    QStringList EventsOf(qint64 id)
    {
        const QString page = QStringLiteral("/p/%1").arg(id);
        QStringList events;
        for (const QJsonObject &line : HistoryLines()) {
            if (!line.value("address").toString().endsWith(page))
                continue;
            QStringList words{line.value("event").toString()};
            for (const char *key : {"rule", "reason"}) {
                if (line.contains(QLatin1String(key)))
                    words.append(line.value(QLatin1String(key)).toString());
            }
            events.append(words.join(QLatin1Char(' ')));
        }
        return events;
    }

    // Waits until the forum page has been asked for reads more times: the watching went on.
    bool ForumPageReadsGoOn(int reads = 3, qint64 timeoutMs = 30000)
    {
        const int loads = Counter("forum_page_loads");
        return WaitFor([&] { return Counter("forum_page_loads") >= loads + reads; }, timeoutMs);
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
    // Posts a topic to the main forum; fields are extra form fields ("pinned", "variant"...).
    qint64 PostTopic(const QString &title, const httplib::Params &fields = {})
    {
        httplib::Params params = fields;
        params.emplace("title", title.toStdString());
        return m_forum->Post("/_test/post", params).value("id").toInteger();
    }
    qint64 PostTopic(const QString &title, const char *flag)
    {
        return flag ? PostTopic(title, httplib::Params{{flag, "1"}}) : PostTopic(title);
    }
    QJsonObject Topic(qint64 id) { return ForumApi::TopicOf(m_forum->State(), id); }
    bool IsDeleted(qint64 id) { return Topic(id).value("deleted").toBool(); }

    QString Diagnosis()
    {
        const QJsonObject state = m_forum->State();
        QString text = QString::fromUtf8(
            QJsonDocument(state.value("counters").toObject()).toJson(QJsonDocument::Compact));
        for (const QJsonValue &v : state.value("topics").toArray()) {
            const QJsonObject t = v.toObject();
            if (!m_diagnosedForum.isEmpty() && t.value("forum").toString() != m_diagnosedForum)
                continue;
            if (t.value("spam").toBool() && !t.value("deleted").toBool())
                text += QStringLiteral("\n  left: %1 %2 (%3 page loads)")
                            .arg(t.value("forum").toString(), t.value("title").toString())
                            .arg(t.value("page_loads").toInteger());
        }
        return text + QStringLiteral("\n  title: ") + (m_form ? m_form->windowTitle() : QString());
    }

    void VerifyOnlyForumPagesOpened()
    {
        const QString origin = QStringLiteral("http://") + m_forum->Host() + QLatin1Char('/');
        for (const QString &page : std::as_const(m_topicPages))
            QVERIFY2(page.startsWith(origin), qPrintable(page));
    }

    void CloseAll()
    {
        m_form.reset();
        m_profile.reset();
        m_forum.reset();
        m_dir.reset();
    }

    std::unique_ptr<PracticeForum> m_forum;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dataPath;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<Form1> m_form;
    QStringList m_topicPages;
    QString m_diagnosedForum; // the forum whose spam Diagnosis() lists; empty: all of them
};

} // namespace sorvane::testing
