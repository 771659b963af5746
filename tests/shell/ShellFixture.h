#pragma once

// What the window tests and the browser tests share: for every test a fresh window on its own
// profile, data folder and local web server, and the helpers that drive the window.

#include "Controls.h"
#include "LocalServer.h"
#include "keywords/KeywordFile.h"
#include "shell/browser/WebBrowser.h"
#include "shell/mainwindow/Form1.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineProfile>

#include <atomic>

#include <functional>
#include <memory>
#include <string>

namespace sorvane::testing {

// A file's bytes, or "<missing>" (which no file of these tests holds) when it cannot be read.
inline QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A route of the local server that answers with a page of this body.
inline httplib::Server::Handler Page(const char *body)
{
    return [body](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string("<!doctype html><meta charset=utf-8><body>") + body,
                        "text/html; charset=utf-8");
    };
}

// What the "session" forum's header shows: 退出 while true, 登录 once a test logs it out.
inline std::atomic<bool> g_sessionForumLoggedIn{true};

class ShellFixture : public QObject
{
protected:
    // For init(): starts the local server with the pages every test may ask for and the routes the
    // caller adds, then makes the window.
    void StartServerAndWindow(const std::function<void(httplib::Server &)> &routes = {})
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_dataPath = DataFilePathIn(m_dir->path());
        m_server = std::make_unique<LocalServer>();
        httplib::Server &server = m_server->server;
        server.Get("/start", Page("<a href='/login'>登录</a>"));
        server.Get("/f", [](const httplib::Request &req, httplib::Response &res) {
            // "nolink": a forum whose topics show no delete link, as to a visitor.
            if (req.get_param_value("kw") == "dialogs") {
                // Nobody is at the screen: the page's questions must not hold up the cycle.
                res.set_content("<!doctype html><meta charset=utf-8><a href='/p/1'>一个正常的主题</a><script>"
                                "alert('广告'); fetch('/answered?confirm=' + confirm('确定吗？'));</script>",
                                "text/html; charset=utf-8");
                return;
            }
            // "session": a forum whose header shows its login (退出) or none (登录).
            if (req.get_param_value("kw") == "session") {
                res.set_content(std::string("<!doctype html><meta charset=utf-8>")
                                    + (g_sessionForumLoggedIn ? "<a href='/logout'>退出</a>"
                                                              : "<a href='/login'>登录</a>")
                                    + "<a href='/p/1'>一个正常的主题</a>",
                                "text/html; charset=utf-8");
                return;
            }
            const std::string body = req.get_param_value("kw") == "nolink"
                                         ? "<a href='/p/11'>vip会员一</a><a href='/p/12'>vip会员二</a>"
                                           "<a href='/p/13'>vip会员三</a>"
                                         : "<a href='/p/1'>一个正常的主题</a>";
            res.set_content("<!doctype html><meta charset=utf-8><body>" + body, "text/html; charset=utf-8");
        });
        server.Get("/answered", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("ok", "text/plain");
        });
        server.Get("/send", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content("<!doctype html><meta charset=utf-8><a href='" + req.get_param_value("to")
                                + "'>请把这个送删的主题删掉</a>",
                            "text/html; charset=utf-8");
        });
        // Topics 1 to 99; a test's own routes may serve others.
        server.Get(R"(/p/[1-9][0-9]?)", Page("<h1>主题</h1><a href='#'>回复</a>"));
        server.Get("/anchors", Page(R"HTML(
            <a href="/p/1">第一 <b>vip</b>会员</a>
            <a>没有地址</a>
            <a href="javascript:alert(1)">脚本</a>
            <svg><a href="/svg"><text>svg</text></a></svg>
            <a href="/p/2" style="display:none">隐藏的</a>
            <script>
              document.getElementsByTagName = function () { return []; };
              Object.defineProperty(HTMLElement.prototype, 'innerText', { get: function () { return 'fake'; } });
              JSON.stringify = function () { return '{}'; };
              Array.prototype.push = function () {};
            </script>)HTML"));
        if (routes)
            routes(server);
        QVERIFY(m_server->Start());
        MakeForm();
    }

    // For cleanup(): the window goes before its profile, the server last.
    void StopAll()
    {
        m_form.reset();
        m_profile.reset();
        m_server.reset();
        m_dir.reset();
    }

    // A new window on a fresh profile, over this test's data folder and server; tests that write
    // their data.dat first make it again.
    void MakeForm()
    {
        m_form.reset();
        m_profile.reset(new QWebEngineProfile()); // off the record: nothing carries over
        m_form = std::make_unique<Form1>(
            m_profile.get(),
            Settings{QString::fromStdString(m_server->Host()),
                     QString::fromStdString(m_server->Host()) + QStringLiteral("/start")},
            m_dataPath);
        m_form->SetHistoryPath(m_dir->filePath(QStringLiteral("history.jsonl")));
    }
    template <typename T> T *Child(const char *name) { return testing::Child<T>(m_form.get(), name); }
    void TypeKeyword(const QString &text)
    {
        auto *text2 = Child<QLineEdit>("Text2");
        text2->setFocus();
        text2->insert(text); // as an input method commits it
        QTest::keyClick(text2, Qt::Key_Return);
    }
    // The entries List1 shows, as read or typed (a blank one under its caption).
    QStringList ListEntries()
    {
        QStringList entries;
        auto *list = Child<QListWidget>("List1");
        for (int i = 0; i < list->count(); ++i) {
            const QVariant entry = list->item(i)->data(Form1::KeywordEntryRole);
            entries.append(entry.isValid() ? entry.toString() : list->item(i)->text());
        }
        return entries;
    }
    // Has the window's own cycle send the topic at path to the deleting browser: the deleter acts
    // only on the page of a topic it was sent.
    void SendTopic(const char *path)
    {
        TypeKeyword(QStringLiteral("送删"));
        m_form->Browser1()->Navigate(QString::fromStdString(m_server->Host()) + QStringLiteral("/send?to=")
                                     + QLatin1String(path));
    }

    QList<QJsonObject> HistoryLines()
    {
        QList<QJsonObject> lines;
        for (const QByteArray &line : ReadFile(m_form->App().HistoryPath()).split('\n')) {
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dataPath;
    std::unique_ptr<LocalServer> m_server;
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<Form1> m_form;
};

} // namespace sorvane::testing
