#pragma once

// The real window against a running practice forum, driven as a moderator drives it: the forum's
// banned words in a fresh data.dat, the window opened offscreen, the login typed into WebBrowser1
// by script, the forum name typed into Text1 and Command1 clicked. Shared by bench_cycle and the
// soak driver.

#include "ForumApi.h"
#include "keywords/KeywordFile.h"
#include "shell/Form1.h"
#include "shell/browser/WebBrowser.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineProfile>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace sorvane::bench {

using testing::ForumApi;
using testing::LoginScript;
using testing::WaitFor;

// One moderator's window, logged in to the forum at api.
class ModeratorSession
{
public:
    explicit ModeratorSession(ForumApi &api)
        : m_api(api)
    {}
    ~ModeratorSession()
    {
        m_form.reset();
        m_profile.reset();
    }

    // Writes data.dat, opens the window on the login page and logs in as the owner. Prints what
    // failed and returns false on any failure.
    bool OpenAndLogIn()
    {
        if (!m_dir.isValid()) {
            std::fprintf(stderr, "no temporary folder\n");
            return false;
        }
        const QStringList words = m_api.BannedWords();
        if (words.isEmpty()) {
            std::fprintf(stderr, "the forum gave no banned words\n");
            return false;
        }
        const QString dataPath = DataFilePathIn(m_dir.path());
        QFile file(dataPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(KeywordFileImage(words)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(dataPath));
            return false;
        }
        file.close();

        m_profile = std::make_unique<QWebEngineProfile>(); // off the record: nothing kept on disk
        m_form = std::make_unique<Form1>(
            m_profile.get(), Settings{m_api.Host(), m_api.Host() + QStringLiteral("/login")}, dataPath);
        m_form->SetHistoryPath(QFileInfo(dataPath).dir().filePath(QStringLiteral("history.jsonl")));
        m_form->SetEndProgram([] {});
        m_form->LoadKeywords();
        if (m_form->Keywords().size() != words.size()) {
            std::fprintf(stderr, "the window loaded %lld of %lld banned words\n",
                         qlonglong(m_form->Keywords().size()), qlonglong(words.size()));
            return false;
        }
        m_form->OpenStartPage();
        m_form->show();

        if (!WaitFor(
                [&] {
                    return m_form->Browser1()->Document()
                           && m_form->Browser1()->url().path() == QStringLiteral("/login");
                },
                30000, 100)) {
            std::fprintf(stderr, "the login page did not load\n");
            return false;
        }
        const int loginsBefore = ForumApi::Counter(m_api.State(), "logins");
        m_form->Browser1()->page()->runJavaScript(LoginScript());
        if (!WaitFor([&] { return ForumApi::Counter(m_api.State(), "logins") > loginsBefore; }, 30000)) {
            std::fprintf(stderr, "the login did not go through\n");
            return false;
        }
        return true;
    }

    // Types the forum name into Text1 and clicks Command1 (Start).
    bool StartWatching(const QString &forum)
    {
        auto *text1 = m_form->findChild<QLineEdit *>(QStringLiteral("Text1"));
        auto *command1 = m_form->findChild<QPushButton *>(QStringLiteral("Command1"));
        if (!text1 || !command1) {
            std::fprintf(stderr, "no Text1 or Command1 in the window\n");
            return false;
        }
        text1->clear();
        text1->insert(forum);
        command1->click();
        return m_form->Running();
    }

    // Clicks Command2 (Stop).
    bool StopWatching()
    {
        auto *command2 = m_form->findChild<QPushButton *>(QStringLiteral("Command2"));
        if (!command2) {
            std::fprintf(stderr, "no Command2 in the window\n");
            return false;
        }
        command2->click();
        return !m_form->Running();
    }

    Form1 &Form() { return *m_form; }

    // Writes every load, completion and title change of the window to out, stamped with the wall
    // clock in ms (the clock of the forum's created_ms and deleted_ms).
    void Trace(FILE *out)
    {
        const auto line = [out](const char *who, const QString &what) {
            std::fprintf(out, "%lld  %s  %s\n", QDateTime::currentMSecsSinceEpoch(), who, qPrintable(what));
            std::fflush(out);
        };
        for (auto [browser, name] :
             {std::pair{m_form->Browser1(), "WebBrowser1"}, std::pair{m_form->Browser2(), "WebBrowser2"}}) {
            QObject::connect(browser, &QWebEngineView::loadStarted, m_form.get(), [=] {
                line(name, QStringLiteral("load started ") + browser->url().toString());
            });
            QObject::connect(browser, &QWebEngineView::loadFinished, m_form.get(), [=](bool ok) {
                line(name, QStringLiteral("load finished ok=%1 ").arg(ok) + browser->url().toString());
            });
            QObject::connect(browser, &WebBrowser::DownloadComplete, m_form.get(), [=] {
                const auto document = browser->Document();
                line(name, QStringLiteral("complete, ready state %1, %2 anchors")
                               .arg(browser->ReadyState().value_or(-1))
                               .arg(document ? qlonglong(document->anchors.size()) : -1));
            });
        }
        QObject::connect(m_form.get(), &QWidget::windowTitleChanged, m_form.get(), [=](const QString &title) {
            line("Form1", QStringLiteral("title ") + title + QStringLiteral(" deleting browser at ")
                              + m_form->Browser2()->url().toString());
        });
    }

private:
    ForumApi &m_api;
    QTemporaryDir m_dir;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<Form1> m_form;
};

// Browser time of both windows' browsers and the watcher's own scan time, at one moment.
struct CycleTimes
{
    qint64 loadNs = 0; // the engine loading pages (load start to loadFinished), both browsers
    qint64 readNs = 0; // the tool's reading of each loaded page, both browsers
    qint64 scanNs = 0; // the watcher scanning and sending
    int loads = 0;

    static CycleTimes Of(Form1 &form)
    {
        CycleTimes t;
        for (WebBrowser *b : {form.Browser1(), form.Browser2()}) {
            t.loadNs += b->LoadTimings().loadNs;
            t.readNs += b->LoadTimings().readNs;
            t.loads += b->LoadTimings().loads;
        }
        t.scanNs = form.Watcher().ScanNs();
        return t;
    }

    CycleTimes operator-(const CycleTimes &o) const
    {
        return {loadNs - o.loadNs, readNs - o.readNs, scanNs - o.scanNs, loads - o.loads};
    }

    qint64 OwnNs() const { return readNs + scanNs; }
    // The program's own share of the cycle, in percent; negative when nothing was measured.
    double OwnSharePercent() const
    {
        const qint64 total = OwnNs() + loadNs;
        return total > 0 ? 100.0 * double(OwnNs()) / double(total) : -1.0;
    }
};

} // namespace sorvane::bench
