/*
 * Runs the program's window against a web server inside the test process and checks what the
 * window shows, what it asks the server for and what it writes to disk. init() builds folder,
 * server and window before a test and cleanup() takes them down, so tests share the members but
 * not their contents. A test that needs a word list writes m_dataPath, calls MakeForm() again and
 * then LoadKeywords(). Page loads and clicks finish later, so the tests wait with the QTRY macros,
 * which keep the event loop turning. The server's handlers run on its own threads and report back
 * through its request log and two atomic flags.
 */
#include "Controls.h"
#include "LocalServer.h"
#include "keywords/KeywordFile.h"
#include "shell/Form1.h"
#include "shell/SingleCopyGuard.h"
#include "shell/Startup.h"
#include "shell/StatusLine.h"
#include "shell/browser/WebBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <signal.h>

using namespace sorvane;
using sorvane::testing::LocalServer;

namespace {

// The marker keeps an unreadable file apart from an empty one, so a comparison with expected bytes
// fails visibly. It also lets a test poll for a file that does not exist yet.
QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// QVERIFY returns from this helper alone: a failed open is recorded as the test's failure while
// the caller runs on. The file is closed when the helper returns, so a window made next reads the
// full bytes.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// QTest runs the private slots that take nothing and return nothing, each between init() and
// cleanup(). A slot whose name ends in _data supplies the rows for the test of the same name. One
// object serves the whole run, so a member keeps its value from test to test unless init() sets it
// again.
class ShellTest : public QObject
{
    Q_OBJECT

private:
    // A fresh window on its own profile, data folder and local server for every test.
    void MakeForm()
    {
        // A web engine profile must outlive the pages that use it, so the old window goes before
        // its profile is replaced. On a test's first call both pointers are null and nothing is
        // destroyed.
        m_form.reset();
        m_profile.reset(new QWebEngineProfile()); // off the record: nothing carries over
        // Host() is host and port without a scheme, so the start page is handed over as a bare
        // address that the browser has to complete to http.
        m_form = std::make_unique<Form1>(
            m_profile.get(),
            Settings{QString::fromStdString(m_server->Host()),
                     QString::fromStdString(m_server->Host()) + QStringLiteral("/start")},
            m_dataPath);
        // Keeps the history inside the test's temporary folder, so HistoryLines() starts from
        // nothing in a new test. A window remade within the same test goes on with the same file.
        m_form->SetHistoryPath(m_dir->filePath(QStringLiteral("history.jsonl")));
    }
    // The qualified name is needed: inside the class, a plain Child would find this member instead
    // of the helper from Controls.h.
    template <typename T> T *Child(const char *name) { return testing::Child<T>(m_form.get(), name); }
    // The text goes in at the cursor and does not replace what the box holds, so callers rely on
    // the box being empty. With an empty string just the Return key arrives, which stores an empty
    // entry.
    void TypeKeyword(const QString &text)
    {
        auto *text2 = Child<QLineEdit>("Text2");
        text2->setFocus();
        text2->insert(text); // as an input method commits it
        QTest::keyClick(text2, Qt::Key_Return);
    }
    // Asks the window for the entries themselves, in the order in which the tests compare them
    // with the data file. Row state such as ticks is read from List1 directly.
    QStringList ListEntries() { return m_form->Keywords(); }
    // Has the window's own cycle send the topic at path to the deleting browser: the deleter acts
    // only on the page of a topic it was sent.
    void SendTopic(const char *path)
    {
        // The word is stored before the page is opened, so it is in the list when the page
        // completes. For "/topic", the first browser loads /send?to=/topic, whose one link has a
        // text containing 送删 and the address /topic; the match makes the window send that topic
        // on. The tests that use this helper never press Command1, so the match does not depend on
        // the start button. The word also ends up in the test's data file.
        TypeKeyword(QStringLiteral("送删"));
        m_form->Browser1()->Navigate(QString::fromStdString(m_server->Host()) + QStringLiteral("/send?to=")
                                     + QLatin1String(path));
    }

    // Members are destroyed in reverse order, so the window goes before its profile and the server
    // before the folder, the same order that cleanup() takes.
    std::unique_ptr<QTemporaryDir> m_dir;
    // MakeForm() hands this path to the window. A test may point it elsewhere first, for example
    // below a regular file to make saving fail.
    QString m_dataPath;
    std::unique_ptr<LocalServer> m_server;
    // Written by the POST /delete handler on a server thread and read by the test, hence atomic.
    // True means that the request carried the login cookie.
    std::atomic<bool> m_deleteHadCookie{false};
    // Set by the slow delete handler after its pause and before it fills in the answer, so a
    // browser that has the answer finds the flag already true.
    std::atomic<bool> m_slowDeleteAnswered{false};
    std::unique_ptr<QWebEngineProfile> m_profile;
    std::unique_ptr<Form1> m_form;

private slots:
    // The order matters: routes are added before Start(), because from then on the server's
    // threads read the route table, and the window comes last because its settings take the
    // server's host.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_dataPath = DataFilePathIn(m_dir->path());
        m_server = std::make_unique<LocalServer>();
        // The test object lives through the whole run, so a value left by an earlier test has to
        // be cleared.
        m_deleteHadCookie = false;
        // The handler keeps the pointer and not a copy of the text, so body must live as long as
        // the server. String literals do.
        auto page = [](const char *body) {
            return [body](const httplib::Request &, httplib::Response &res) {
                res.set_content(std::string("<!doctype html><meta charset=utf-8><body>") + body,
                                "text/html; charset=utf-8");
            };
        };
        m_server->server.Get("/start", page("<a href='/login'>登录</a>"));
        // Plays the forum's page, with kw choosing the content. "dialogs" asks questions by
        // script, "nolink" lists three topics, and any other name, the empty one included, gets a
        // single topic that none of the tests' words match.
        m_server->server.Get("/f", [](const httplib::Request &req, httplib::Response &res) {
            // "nolink": a forum whose topics show no delete link, as to a visitor.
            if (req.get_param_value("kw") == "dialogs") {
                // Nobody is at the screen: the page's questions must not hold up the cycle.
                res.set_content("<!doctype html><meta charset=utf-8><a href='/p/1'>一个正常的主题</a><script>"
                                "alert('广告'); fetch('/answered?confirm=' + confirm('确定吗？'));</script>",
                                "text/html; charset=utf-8");
                return;
            }
            // The three titles contain vip会员, so a test that sets that word has three matches, in
            // the order 11, 12, 13.
            const std::string body = req.get_param_value("kw") == "nolink"
                                         ? "<a href='/p/11'>vip会员一</a><a href='/p/12'>vip会员二</a>"
                                           "<a href='/p/13'>vip会员三</a>"
                                         : "<a href='/p/1'>一个正常的主题</a>";
            res.set_content("<!doctype html><meta charset=utf-8><body>" + body, "text/html; charset=utf-8");
        });
        // The page puts the return value of confirm() into this address, so the request log shows
        // how the question was answered. The script reaches confirm() after alert() has been
        // dismissed, so a request here shows that both dialogs were handled.
        m_server->server.Get("/answered", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("ok", "text/plain");
        });
        // The "to" parameter becomes the link's address as it came, and the link text contains the
        // word that SendTopic() stores. The two have to be changed together.
        m_server->server.Get("/send", [](const httplib::Request &req, httplib::Response &res) {
            res.set_content("<!doctype html><meta charset=utf-8><a href='" + req.get_param_value("to")
                                + "'>请把这个送删的主题删掉</a>",
                            "text/html; charset=utf-8");
        });
        // The pattern takes topics of any number. Their page has a reply link but no delete link,
        // which is what makes topics 11 to 13 count as undeletable.
        m_server->server.Get(R"(/p/\d+)", page("<h1>主题</h1><a href='#'>回复</a>"));
        // The 600 ms leave a test time to act while this address is still loading.
        m_server->server.Get("/slow", [](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            res.set_content("<meta charset=utf-8>慢", "text/html; charset=utf-8");
        });
        // HttpOnly hides the cookie from page scripts, so it shows up in the request header alone.
        // It has no expiry, which makes it a session cookie: loginSurvivesARestart depends on the
        // profile storing such cookies on disk as well.
        m_server->server.Get("/login", [](const httplib::Request &, httplib::Response &res) {
            res.set_header("Set-Cookie", "sid=s3cret; HttpOnly; Path=/; SameSite=Lax");
            res.set_content("<meta charset=utf-8>已登录", "text/html; charset=utf-8");
        });
        // The delete link is served to a request with the login cookie and to nobody else, so
        // finding that link proves that the login reached the server.
        m_server->server.Get("/topic", [](const httplib::Request &req, httplib::Response &res) {
            const bool owner = req.get_header_value("Cookie").find("sid=s3cret") != std::string::npos;
            std::string body = "<!doctype html><meta charset=utf-8><h1>主题</h1><a href='/f'>返回</a>";
            // The click handler alerts, then asks, and posts if the answer is yes. One POST
            // /delete therefore shows that the link was clicked, the alert was dismissed and the
            // question was confirmed.
            if (owner)
                body += "<a href='#' id='d'>删除主题</a><script>"
                        "document.getElementById('d').onclick = function (e) {"
                        "  e.preventDefault(); alert('提示');"
                        "  if (confirm('确定要删除这个主题吗？')) fetch('/delete', {method: 'POST'});"
                        "};</script>";
            res.set_content(body, "text/html; charset=utf-8");
        });
        // Records the cookie of the deleting request itself, which comes from the second browser
        // although the login was made in the first.
        m_server->server.Post("/delete", [this](const httplib::Request &req, httplib::Response &res) {
            m_deleteHadCookie = req.get_header_value("Cookie").find("sid=s3cret") != std::string::npos;
            res.set_content("ok", "text/plain");
        });
        // Five anchors of different kinds, whose order is the index order
        // pageIsReadInTheToolsOwnWorld checks. The script then replaces the functions a reader
        // would use to list anchors, take their text and return the result, so a reader that
        // shared the page's JavaScript world would get nothing or "fake".
        m_server->server.Get("/anchors", page(R"HTML(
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
        // A delete link whose request the server takes its time to answer.
        m_slowDeleteAnswered = false;
        // The delete link is anchor 0 and the reply link anchor 1;
        // clickIsDoneOnceItsRequestIsAnswered clicks by these indexes. The click posts without
        // asking, so no dialog adds to the time measured.
        m_server->server.Get("/slow-delete-topic",
                             page("<a href='#' id='d'>删除主题</a><a href='#'>回复</a><script>"
                                  "document.getElementById('d').onclick = function (e) {"
                                  "  e.preventDefault(); fetch('/slow-delete', {method: 'POST'});"
                                  "};</script>"));
        // The 1.5 s are long enough to tell a click that waits for its answer from one that does
        // not, and well below the 4 s the test allows.
        m_server->server.Post("/slow-delete", [this](const httplib::Request &, httplib::Response &res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            m_slowDeleteAnswered = true;
            res.set_content("ok", "text/plain");
        });
        // A page that comes from a form post.
        m_server->server.Get("/form",
                             page("<form method=post action='/posted'><input name=t value=x></form>"));
        // Both methods are served at the same address, so a reload succeeds either way and the
        // request log tells which method it used.
        m_server->server.Post("/posted", page("发好了"));
        m_server->server.Get("/posted", page("发好了"));
        // Topic pages that go off the forum ("localhost" is another origin than 127.0.0.1).
        const std::string elsewhere = "http://localhost:";
        // Leaves the forum by a server redirect. The other host name leads back to this same
        // server, so a browser that follows it shows up in the log as GET /trap. The port is read
        // when the request is served, after Start().
        m_server->server.Get("/away302", [this, elsewhere](const httplib::Request &, httplib::Response &res) {
            res.set_redirect(elsewhere + std::to_string(m_server->port) + "/trap");
        });
        // Leaves the forum by script instead, 300 ms after the script runs. The image from the
        // other host is there to show that refusing to navigate does not block what a page embeds.
        m_server->server.Get(
            "/away-script", [this, elsewhere](const httplib::Request &, httplib::Response &res) {
                res.set_content("<meta charset=utf-8><img src='" + elsewhere + std::to_string(m_server->port)
                                    + "/img'><script>setTimeout(function () { location.href = '" + elsewhere
                                    + std::to_string(m_server->port) + "/trap'; }, 300);</script>",
                                "text/html; charset=utf-8");
            });
        // Carries a delete link like a real topic, so a deleting browser that got this far would
        // find something to click.
        m_server->server.Get("/trap", page("<a href='#'>删除主题</a>"));
        // The body is just the start of a GIF file and not a picture; what counts is that the
        // request arrives.
        m_server->server.Get("/img", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("GIF89a", "image/gif");
        });
        // A failure here makes QTest skip the test function, so no test runs against a server that
        // did not start.
        QVERIFY(m_server->Start());
        MakeForm();
    }

    // The server outlives the browsers, which may still be loading from it, and the folder goes
    // last because the window's files lie in it. A test may have destroyed the window already;
    // resetting an empty pointer does nothing.
    void cleanup()
    {
        m_form.reset();
        m_profile.reset();
        m_server.reset();
        m_dir.reset();
    }

    // Geometry is relative to the parent in the second column. For a row marked sizedToText the
    // width and height are not compared: of Label3's {208, 48, 552, 17} just the corner 208, 48
    // counts. An empty caption means that the text is not compared.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("sizedToText");
        auto row = [](const char *name, const char *parent, const char *caption, QRect geometry,
                      bool sizedToText = false) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent)
                                << QString::fromUtf8(caption) << geometry << sizedToText;
        };
        row("Command4", "Form1", "退出", {472, 8, 81, 33});
        row("Command2", "Form1", "关闭删帖机", {328, 12, 97, 25});
        row("Command1", "Form1", "开启删帖机", {224, 12, 97, 25});
        // The deleting browser is 9 by 9 pixels and lies within Command2's rectangle, which spans
        // x 328 to 424 and y 12 to 36.
        row("WebBrowser2", "Form1", "", {400, 16, 9, 9});
        row("Frame1", "Form1", "违规词汇库", {0, 40, 201, 577});
        row("Command3", "Frame1", "删除所有打钩词汇", {8, 512, 185, 25});
        row("Text2", "Frame1", "输入后按Enter键存入", {88, 544, 105, 25});
        row("List1", "Frame1", "", {8, 24, 185, 479});
        row("Label2", "Frame1", "增加违规词汇：", {0, 548, 84, 17}, true);
        row("Text1", "Form1", "", {56, 12, 169, 25});
        row("WebBrowser1", "Form1", "", {208, 72, 577, 497});
        row("Label5", "Form1", "", {616, 32, 171, 17}, true);
        row("Label4", "Form1", "", {208, 576, 577, 41});
        row("Label3", "Form1",
            "如果你没有登录，请在下边的网页登录，必须是吧主号，否则无法使用，登录后输入贴吧名按开启键开始",
            {208, 48, 552, 17}, true);
        row("Label1", "Form1", "贴吧名：", {8, 16, 48, 17}, true);
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QFETCH(bool, sizedToText);

        // The search goes down through the children of children, so it would find a control in the
        // wrong container too; that is why the parent's name is checked separately.
        auto *widget = m_form->findChild<QWidget *>(name);
        QVERIFY(widget);
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QVERIFY(widget->isEnabled());
        // A label's natural size depends on the font the machine provides, so it is compared with
        // its own size hint and not with fixed numbers.
        if (sizedToText) {
            QCOMPARE(widget->pos(), geometry.topLeft());
            QCOMPARE(widget->size(), widget->sizeHint());
        } else {
            QCOMPARE(widget->geometry(), geometry);
        }
        QString shown;
        // The caption sits in a different property for each kind of control. The browsers and the
        // list match none of these branches and leave shown empty, which fits their empty captions
        // in the table.
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            shown = button->text();
            // Return belongs to the word box, where it stores an entry, so no button may claim it
            // as a default. An ampersand in the text would turn the next letter into a keyboard
            // shortcut.
            QVERIFY(!button->autoDefault() && !button->isDefault());
            QVERIFY(!shown.contains(QLatin1Char('&')));
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            // Label4 and Label5 have no caption in the table, but they still must not be blank.
            shown = label->text();
            QVERIFY(!shown.isEmpty());
        } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
            shown = box->title();
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            QVERIFY(edit->text().isEmpty());
            // QLineEdit stops at 32767 characters unless told otherwise, so this fails if the
            // limit is left at its default.
            QVERIFY(edit->maxLength() > 1000000); // a forum name or word of any length
            shown = edit->placeholderText();
        }
        if (!caption.isEmpty())
            QCOMPARE(shown, caption);
    }

    void window()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Sorvane 1.01 beta 1"));
        QCOMPARE(m_form->size(), QSize(790, 620));
        QCOMPARE(m_form->font().pointSize(), 9);
        // Whatever face stands in for Microsoft YaHei must draw the captions as Chinese.
        const QFontMetrics metrics(m_form->font());
        // Looks at each character of the captions, since a font may hold some Chinese characters
        // and lack others. The failure message names the font family really in use, not the one
        // asked for.
        for (const QChar c : QStringLiteral("删帖机违规词汇库贴吧名"))
            QVERIFY2(metrics.inFont(c), qPrintable(QFontInfo(m_form->font()).family()));
        // Timer1 already ticks every 10 seconds although nothing has been started. Running() is a
        // separate state, which Command1 switches on and Command2 off.
        QCOMPARE(m_form->findChild<QTimer *>(QStringLiteral("Timer1"))->interval(), 10000);
        QVERIFY(m_form->findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
        QVERIFY(!m_form->Running());
    }

    void focusOrder()
    {
        // The page is loaded and the window shown before the focus is looked at, because keyboard
        // focus needs a window that is on the screen.
        m_form->OpenStartPage();
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->Document() != nullptr, 15000);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        auto *browser1 = Child<QWidget>("WebBrowser1");
        // A web view can pass the focus to a widget inside itself, so either the view or one of
        // its descendants may hold it.
        QTRY_VERIFY(browser1->hasFocus() || browser1->isAncestorOf(QApplication::focusWidget()));

        const QStringList expected{"WebBrowser1", "Command1",    "Text1",    "List1",   "Text2",
                                   "Command3",    "WebBrowser2", "Command2", "Command4"};
        auto owner = [&expected](QWidget *w) {
            while (w && !expected.contains(w->objectName()))
                w = w->parentWidget();
            return w ? w->objectName() : QStringLiteral("<none>");
        };
        // Tab inside a web page moves through the page's own elements first, so each walk starts
        // on a control outside the browsers.
        auto walk = [&](const char *from, int steps) {
            // The starting control is part of the result, so a walk of n steps returns n + 1
            // names.
            Child<QWidget>(from)->setFocus();
            QStringList visited{QString::fromLatin1(from)};
            for (int i = 0; i < steps; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                visited.append(owner(QApplication::focusWidget()));
            }
            return visited;
        };
        // Five steps from Command1 give six names, entries 1 to 6 of the expected list, and end in
        // WebBrowser2. The second walk starts afresh at Command2 and shows that the order wraps
        // round from Command4 to WebBrowser1.
        QCOMPARE(walk("Command1", 5), expected.mid(1, 6));
        QCOMPARE(walk("Command2", 2), (QStringList{"Command2", "Command4", "WebBrowser1"}));
        for (const char *name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Frame1"})
            QCOMPARE(Child<QWidget>(name)->focusPolicy(), Qt::NoFocus);
    }

    // The second column is the request as the server sees it. The forum name goes into the address
    // as typed: Chinese and spaces are percent-encoded on the way, "&" stays and starts a further
    // parameter, and "#" starts a fragment, which a browser does not send, so "a#b" asks for kw=a.
    void startLoadsTheForumPage_data()
    {
        QTest::addColumn<QString>("forum");
        QTest::addColumn<QString>("request");
        QTest::newRow("empty") << QString() << "GET /f?kw=";
        QTest::newRow("spaces") << "练习 吧"
                                << "GET /f?kw=%E7%BB%83%E4%B9%A0%20%E5%90%A7";
        QTest::newRow("ampersand") << "a&b"
                                   << "GET /f?kw=a&b";
        QTest::newRow("hash") << "a#b"
                              << "GET /f?kw=a";
        QTest::newRow("chinese") << "中文"
                                 << "GET /f?kw=%E4%B8%AD%E6%96%87";
    }

    void startLoadsTheForumPage()
    {
        QFETCH(QString, forum);
        QFETCH(QString, request);
        Child<QLineEdit>("Text1")->setText(forum);
        QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
        QVERIFY(m_form->Running());
        // The address the window reports still holds the name as typed; the encoding shows up in
        // the request alone.
        QCOMPARE(m_form->ForumPageAddress(),
                 QStringLiteral("http://") + QString::fromStdString(m_server->Host()) + "/f?kw=" + forum);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received(request.toStdString()), 15000);
    }

    void startTwiceAndStop()
    {
        // A second start while running takes the new forum name without a stop in between, and the
        // title and the count of deleted topics stay as they were.
        Child<QLineEdit>("Text1")->setText(QStringLiteral("one"));
        QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
        Child<QLineEdit>("Text1")->setText(QStringLiteral("two"));
        QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /f?kw=two"), 15000);
        QVERIFY(m_form->Running());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Sorvane 1.01 beta 1"));
        QCOMPARE(m_form->Watcher().DeletedCount(), 0);

        QTest::mouseClick(Child<QPushButton>("Command2"), Qt::LeftButton);
        QVERIFY(!m_form->Running());
        // Stopping does not take the page away: the browser stays on the forum last started.
        QTRY_COMPARE_WITH_TIMEOUT(m_form->Browser1()->url().query(), QStringLiteral("kw=two"), 15000);
    }

    void keywordsLoadSortedAndEnterStoresAWord()
    {
        // KeywordFileImage() builds the bytes the program would write for these words, here in
        // unsorted order, so the sorting has to come from loading.
        WriteFile(m_dataPath, KeywordFileImage({"zhong中", "b", "a", "刷单"}));
        MakeForm();
        m_form->LoadKeywords();
        const QStringList loaded = ListEntries();
        QCOMPARE(loaded.size(), 4);
        // The order is checked for the two plain letters; where the Chinese words go among them is
        // left open.
        QVERIFY(loaded.indexOf("a") < loaded.indexOf("b"));

        // The spaces around the word belong to it and must survive in the list and in the file.
        // The emptied box is the sign that the word was taken.
        TypeKeyword(QStringLiteral(" 加微信 "));
        QCOMPARE(Child<QLineEdit>("Text2")->text(), QString());
        QVERIFY(ListEntries().contains(QStringLiteral(" 加微信 ")));
        QCOMPARE(ReadFile(m_dataPath), KeywordFileImage(ListEntries()));

        TypeKeyword(QString()); // an empty entry is an entry too
        // This word came from the file already. Duplicates are kept, so it now counts twice.
        TypeKeyword(QStringLiteral("刷单"));
        QCOMPARE(ListEntries().count(QString()), 1);
        QCOMPARE(ListEntries().count(QStringLiteral("刷单")), 2);
        QCOMPARE(ReadFile(m_dataPath), KeywordFileImage(ListEntries()));
        // Reads the file back through the program's own loader, which must give the same entries
        // in the same order, the empty one and the duplicate included.
        QCOMPARE(sorvane::LoadKeywords(m_dataPath), ListEntries());

        // A word pasted with a CR LF in it keeps the LF only: with the CR the file would read back
        // as two words under a count made for one.
        Child<QLineEdit>("Text2")->setText(QStringLiteral("代开\r\n发票"));
        QTest::keyClick(Child<QLineEdit>("Text2"), Qt::Key_Return);
        QVERIFY(ListEntries().contains(QStringLiteral("代开\n发票")));
        QCOMPARE(sorvane::LoadKeywords(m_dataPath), ListEntries());

        // Other keys neither add nor save.
        const QByteArray before = ReadFile(m_dataPath);
        QTest::keyClicks(Child<QLineEdit>("Text2"), QStringLiteral("abc"));
        // Four words from the file and four typed since: the one with spaces, the empty one, the
        // second 刷单 and the one with a line break.
        QCOMPARE(ListEntries().size(), 8);
        QCOMPARE(ReadFile(m_dataPath), before);
    }

    void tickedKeywordsAreDeleted()
    {
        WriteFile(m_dataPath, KeywordFileImage({"a", "b", "c", "d"}));
        MakeForm();
        m_form->LoadKeywords();
        auto *list = Child<QListWidget>("List1");
        auto *command3 = Child<QPushButton>("Command3");
        QVERIFY(command3->isEnabled());
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->checkState(), Qt::Unchecked);

        // The first and the last row are ticked, so the deletion has to cope with the rows moving
        // up: rows 0 and 3 go, and b and c remain.
        list->item(0)->setCheckState(Qt::Checked);
        list->item(3)->setCheckState(Qt::Checked);
        QTest::mouseClick(command3, Qt::LeftButton);
        QCOMPARE(ListEntries(), (QStringList{"b", "c"}));
        QVERIFY(!command3->isEnabled());
        // The file is the number of entries, then one entry per line, with CR LF after each.
        QCOMPARE(ReadFile(m_dataPath), QByteArray("2\r\nb\r\nc\r\n"));

        // Disabled until the list is clicked, whether or not anything gets ticked.
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // The list has two rows left, so this point lies in the empty space below them: the click
        // selects and ticks nothing, yet it enables the button. The event goes to the viewport
        // because that is the part of a list that receives the mouse.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(150, 400));
        QVERIFY(command3->isEnabled());

        list->item(0)->setCheckState(Qt::Checked);
        list->item(1)->setCheckState(Qt::Checked);
        QTest::mouseClick(command3, Qt::LeftButton);
        QCOMPARE(list->count(), 0);
        // An empty list is still written, as the count 0 followed by an empty line.
        QCOMPARE(ReadFile(m_dataPath), QByteArray("0\r\n\r\n"));
    }

    void deleteWithNothingTickedRewritesTheSameFile()
    {
        // The count says 2 although three lines follow, so "extra" is not loaded and is gone after
        // the rewrite. The words come back sorted, and the file is written although nothing was
        // ticked.
        WriteFile(m_dataPath, QByteArray("2\r\nb\r\na\r\nextra\r\n"));
        MakeForm();
        m_form->LoadKeywords();
        Child<QPushButton>("Command3")->click();
        QCOMPARE(ReadFile(m_dataPath), QByteArray("2\r\na\r\nb\r\n"));
        QVERIFY(!Child<QPushButton>("Command3")->isEnabled());
    }

    void fullListKeepsTheWordInTheBox()
    {
        // Fills the list exactly to its limit, so the next word is the first one too many.
        QStringList entries;
        for (int i = 0; i < MaxKeywordEntries; ++i)
            entries.append(QStringLiteral("词%1").arg(i));
        WriteFile(m_dataPath, KeywordFileImage(entries));
        MakeForm();
        m_form->LoadKeywords();
        QCOMPARE(Child<QListWidget>("List1")->count(), MaxKeywordEntries);
        const QByteArray before = ReadFile(m_dataPath);
        TypeKeyword(QStringLiteral("再来一个"));
        // A refused word stays in the box, so the user does not lose what was typed, and the file
        // is not touched.
        QCOMPARE(Child<QLineEdit>("Text2")->text(), QStringLiteral("再来一个"));
        QCOMPARE(Child<QListWidget>("List1")->count(), MaxKeywordEntries);
        QCOMPARE(ReadFile(m_dataPath), before);
    }

    void noFileNoChangeCreatesNoFile()
    {
        // Loading without a data file must leave an empty list and not create the file; neither
        // may opening the start page or closing the window.
        m_form->LoadKeywords();
        m_form->OpenStartPage();
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /start"), 15000);
        m_form->close();
        QVERIFY(!QFile::exists(m_dataPath));
    }

    void exitAndCloseEndTheProgramWritingNothing()
    {
        WriteFile(m_dataPath, QByteArray("1\r\nx\r\n"));
        MakeForm();
        m_form->LoadKeywords();
        int ends = 0;
        // A counter takes the place of ending the program, so the test process goes on and can
        // tell that the button and the window's close request each end it once.
        m_form->SetEndProgram([&ends] { ++ends; });
        m_form->show();
        Child<QPushButton>("Command4")->click();
        QCOMPARE(ends, 1);
        m_form->close(); // no question asked: the request is never refused
        QCOMPARE(ends, 2);
        QVERIFY(!m_form->isVisible());
        QCOMPARE(ReadFile(m_dataPath), QByteArray("1\r\nx\r\n"));
    }

    void browsersShareTheLoginAndTheDeleterGetsPastDialogs()
    {
        // The cookie from this page lands in the profile, which both browsers use, so the deleting
        // browser is logged in without having visited the page itself.
        m_form->Browser1()->Navigate(QString::fromStdString(m_server->Host()) + "/login");
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->Document() != nullptr, 15000);
        SendTopic("/topic");
        // The topic page completes, the deleter clicks, the page alerts and asks for confirmation.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("POST /delete"), 15000);
        QVERIFY(m_deleteHadCookie);
    }

    void loginSurvivesARestart()
    {
        // The program's own profile, kept in this test's data folder; each visit is a new
        // profile object on that folder, as after a restart of the program.
        auto visit = [this](const char *path) -> std::shared_ptr<const PageDocument> {
            // The browser is declared after the profile and so destroyed before it, as the engine
            // requires. The returned document is shared, so it remains valid when both are gone.
            std::unique_ptr<QWebEngineProfile> profile(CreateSharedProfile());
            profile->setPersistentStoragePath(m_dir->filePath(QStringLiteral("profile")));
            auto browser = std::make_unique<WebBrowser>(profile.get(), DialogMode::Unattended);
            browser->Navigate(QString::fromStdString(m_server->Host()) + QLatin1String(path));
            (void)QTest::qWaitFor([&] { return browser->Document() != nullptr; }, 15000); // checked below
            return browser->Document();
        };
        QVERIFY(visit("/login"));
        // A profile writes its cookies to disk in the background, and a process that ends waits
        // for that; here the next profile opens the folder in the same process, so wait for it.
        const QString cookies = m_dir->filePath(QStringLiteral("profile/Cookies"));
        // Looks for the cookie's value in the raw bytes of the file. Until the file exists
        // ReadFile() returns its marker, which does not match, and the wait goes on.
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(cookies).contains("s3cret"), 15000);
        const auto topic = visit("/topic");
        QVERIFY(topic);
        // The server puts this link on the page for a request with the cookie alone, so its
        // presence shows that the second profile read the login from disk. An anchor without text
        // compares unequal and is passed over.
        QVERIFY(std::any_of(topic->anchors.begin(), topic->anchors.end(),
                            [](const PageAnchor &a) { return a.text == QStringLiteral("删除主题"); }));
    }

    void pageIsReadInTheToolsOwnWorld()
    {
        // The spy is connected before the navigation starts, so it counts from the first signal.
        // One load must give exactly one completion.
        QSignalSpy completed(m_form->Browser1(), &WebBrowser::DownloadComplete);
        m_form->Browser1()->Navigate(QString::fromStdString(m_server->Host()) + "/anchors");
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->Document() != nullptr, 15000);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(m_form->Browser1()->ReadyState(), std::optional<int>(ReadyStateComplete));
        const auto document = m_form->Browser1()->Document();
        const QString base = QStringLiteral("http://") + QString::fromStdString(m_server->Host());
        // All five anchors are found although the page's own getElementsByTagName() now returns an
        // empty list.
        QCOMPARE(int(document->anchors.size()), 5);
        // The text is what the page shows, with the inner tag gone. The address in the next check
        // is absolute, resolved against the page.
        QCOMPARE(document->anchors[0].text, std::optional<QString>(QStringLiteral("第一 vip会员")));
        QCOMPARE(document->anchors[0].href, base + "/p/1");
        // An anchor without an address is kept with an empty one, so indexes still match the page
        // and a later click by index hits the right link.
        QCOMPARE(document->anchors[1].href, QString());
        QCOMPARE(document->anchors[2].href, QStringLiteral("javascript:alert(1)"));
        QVERIFY(!document->anchors[3].text.has_value()); // an SVG anchor has no shown text
        QCOMPARE(document->anchors[3].href, QString());
        // A hidden link is listed as well.
        QCOMPARE(document->anchors[4].href, base + "/p/2");
    }

    void refreshWhileANewAddressLoadsKeepsThatAddress()
    {
        // Start pressed for another forum just as a deletion reloads the watched page.
        const QString host = QString::fromStdString(m_server->Host());
        m_form->Browser1()->Navigate(host + "/f?kw=old");
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->Document() != nullptr, 15000);
        QSignalSpy completed(m_form->Browser1(), &WebBrowser::DownloadComplete);
        // The address takes 600 ms to answer, so the refresh below comes while the old page is
        // still the one shown. Reloading that page would cancel the new address.
        m_form->Browser1()->Navigate(host + "/slow");
        QVERIFY(m_form->Browser1()->Refresh());
        QTRY_VERIFY_WITH_TIMEOUT(completed.count() >= 1
                                     && m_form->Browser1()->ReadyState()
                                            == std::optional<int>(ReadyStateComplete),
                                 15000);
        // The path tells which of the two won; the old page would give /f.
        QCOMPARE(m_form->Browser1()->url().path(), QStringLiteral("/slow"));
        // Once loaded, a refresh reloads the page shown.
        auto slowRequests = [this] {
            const auto requests = m_server->Requests();
            return int(std::count(requests.begin(), requests.end(), std::string("GET /slow")));
        };
        // Compared with a starting count and not with a fixed number, because the refresh during
        // loading may itself have asked for the page again.
        const int before = slowRequests();
        QVERIFY(m_form->Browser1()->Refresh());
        QTRY_COMPARE_WITH_TIMEOUT(slowRequests(), before + 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->Browser1()->url().path(), QStringLiteral("/slow"), 15000);
    }

    void clickIsDoneOnceItsRequestIsAnswered()
    {
        WebBrowser *browser = m_form->Browser2();
        SendTopic("/slow-delete-topic");
        // The window's deleter clicks the link itself; the test watches when the click is done.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("POST /slow-delete"), 15000);
        m_slowDeleteAnswered = false;
        int calls = 0;
        bool answeredFirst = false;
        QElapsedTimer clock;
        clock.start();
        qint64 doneAfterMs = 0;
        // The callback notes the state of the server's flag at the moment the click is reported
        // done. It writes to local variables by reference, so the test waits for it before going
        // on.
        browser->Click(0, QStringLiteral("删除主题"), [&](bool clicked) {
            ++calls;
            answeredFirst = clicked && m_slowDeleteAnswered;
            doneAfterMs = clock.elapsed();
        });
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 15000);
        QVERIFY2(answeredFirst, "the click was done before the server answered its request");
        // Done because the answer came, not because the wait ran out (5 s).
        QVERIFY2(doneAfterMs < 4000, qPrintable(QString::number(doneAfterMs)));

        // A click that asks nothing of the server is done soon all the same; one whose anchor has
        // changed is not made.
        bool quiet = false;
        browser->Click(1, QStringLiteral("回复"), [&](bool clicked) { quiet = clicked; });
        QTRY_VERIFY_WITH_TIMEOUT(quiet, 15000);
        std::optional<bool> changed;
        // Anchor 1 exists but reads 回复, so the expected text does not match. The callback still
        // comes, with false, so a caller is not left waiting.
        browser->Click(1, QStringLiteral("删除主题"), [&](bool clicked) { changed = clicked; });
        QTRY_VERIFY_WITH_TIMEOUT(changed.has_value(), 15000);
        QCOMPARE(*changed, false);
        // Gives a second call of the first callback time to show up; a click must report once.
        QTest::qWait(300);
        QCOMPARE(calls, 1);
    }

    void reloadOfAFormPostAsksAgainWithGet()
    {
        WebBrowser *browser = m_form->Browser1();
        browser->Navigate(QString::fromStdString(m_server->Host()) + "/form");
        QTRY_VERIFY_WITH_TIMEOUT(browser->Document() != nullptr, 15000);
        // The page submits its own form, so the address now shown was reached by POST.
        browser->page()->runJavaScript(QStringLiteral("document.forms[0].submit()"));
        QTRY_VERIFY_WITH_TIMEOUT(browser->Document() && browser->url().path() == QStringLiteral("/posted"),
                                 15000);
        // A new spy for each round, so each refresh is seen to complete once before the next one
        // starts.
        for (int i = 0; i < 3; ++i) {
            QSignalSpy completed(browser, &WebBrowser::DownloadComplete);
            QVERIFY(browser->Refresh());
            QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 15000);
        }
        const auto requests = m_server->Requests();
        // The one POST is the original submission. The three reloads all came as GET, so nothing
        // was posted twice.
        QCOMPARE(std::count(requests.begin(), requests.end(), std::string("POST /posted")), 1);
        QCOMPARE(std::count(requests.begin(), requests.end(), std::string("GET /posted")), 3);
    }

    void deletingBrowserStaysOnTheForum()
    {
        WebBrowser *browser = m_form->Browser2();
        QSignalSpy refused(browser, &WebBrowser::NavigationRefused);
        const QString host = QString::fromStdString(m_server->Host());
        // One attempt by redirect, then one by script; each must raise the count of refusals by
        // one.
        browser->Navigate(host + "/away302");
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, 15000);
        browser->Navigate(host + "/away-script");
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /img"), 15000); // other hosts' images load
        // Leaves time for a request that should not come, since its absence cannot be waited for.
        QTest::qWait(500);
        QVERIFY(!m_server->Received("GET /trap"));
        QCOMPARE(refused.at(0).at(0).toUrl().host(), QStringLiteral("localhost"));
        // The visible browser is the moderator's own: it goes where they go.
        m_form->Browser1()->Navigate(host + "/away302");
        // The first browser follows the very same redirect. This also proves that /trap can be
        // reached, so its absence above means that the navigation was refused.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /trap"), 15000);
    }

    void aReadCompletingAtExitSendsNothing()
    {
        WebBrowser *browser1 = m_form->Browser1();
        browser1->Navigate(QString::fromStdString(m_server->Host()) + "/anchors");
        QTRY_VERIFY_WITH_TIMEOUT(browser1->Document() != nullptr, 15000);
        // The page already shown has an anchor containing this word, so another scan of it would
        // find a topic to send.
        m_form->Watcher().SetKeywords({QStringLiteral("vip会员")});
        // The page's read completes again just as the window goes, after the deleting browser:
        // a scan then would send its topic to a browser that is gone.
        bool completed = false;
        bool sent = false;
        // A change of the window's title is taken as the sign that a topic was sent.
        connect(m_form.get(), &QWidget::windowTitleChanged, this, [&sent] { sent = true; });
        // The deleting browser's end triggers one more completion signal from the first browser.
        // With browser1 as the context object, the lambda runs just while that browser still
        // exists.
        connect(m_form->Browser2(), &QObject::destroyed, browser1, [browser1, &completed] {
            completed = true;
            emit browser1->DownloadComplete();
        });
        m_form.reset();
        // Shows that the signal was really emitted during destruction; without this the next check
        // would prove nothing.
        QVERIFY(completed);
        QVERIFY(!sent);
    }

    // Parses the history, one JSON object per line, skipping the empty piece after the last line
    // break. Without a history file the marker from ReadFile() counts as a line and gives one
    // empty object, so tests look at the fields as well as the number. QTest does not run this
    // slot as a test because it returns a value.
    QList<QJsonObject> HistoryLines()
    {
        QList<QJsonObject> lines;
        for (const QByteArray &line : ReadFile(m_form->HistoryPath()).split('\n')) {
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
        }
        return lines;
    }

    void aFailedKeywordSaveShowsInTheStatusLine()
    {
        // data.dat under a regular file: nobody can write there, root included.
        WriteFile(m_dir->filePath(QStringLiteral("blocker")), "x");
        m_dataPath = m_dir->filePath(QStringLiteral("blocker/data.dat"));
        MakeForm();
        m_form->LoadKeywords();
        auto *label4 = Child<QLabel>("Label4");
        // Before anything fails the label shows its usual hint, so the warning below is a real
        // change.
        QVERIFY(label4->text().contains(QStringLiteral("双击")));
        TypeKeyword(QStringLiteral("刷单"));
        // A failed save does not take the word out of the list.
        QVERIFY(ListEntries().contains(QStringLiteral("刷单")));
        QTRY_VERIFY(label4->text().contains(QStringLiteral("词汇未能保存")));
        QCOMPARE(label4->palette().color(QPalette::WindowText), StatusLine::WarningColor());
        const auto lines = HistoryLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value("event").toString(), QStringLiteral("keywords-not-saved"));
        QVERIFY(lines[0].value("message").toString().contains(QStringLiteral("blocker")));
        // Why, in plain words, in the history and under the browser.
        QVERIFY(lines[0].value("message").toString().startsWith(QStringLiteral("文件夹不存在")));
        QVERIFY(label4->text().contains(QStringLiteral("文件夹不存在")));

        // The next save that works takes the warning away.
        m_form->SetDataFilePath(m_dir->filePath(QStringLiteral("data.dat")));
        TypeKeyword(QStringLiteral("加微信"));
        QTRY_VERIFY(!label4->text().contains(QStringLiteral("词汇未能保存")));
        // Two words: the one whose save failed was still in the list and is written together with
        // the new one.
        QCOMPARE(sorvane::LoadKeywords(m_dir->filePath(QStringLiteral("data.dat"))).size(), 2);
    }

    void aSaveTheProgramFolderRefusesGoesToTheUsersFolder()
    {
        WriteFile(m_dir->filePath(QStringLiteral("blocker")), "x");
        m_dataPath = m_dir->filePath(QStringLiteral("blocker/data.dat"));
        MakeForm();
        // The folders home and sorvane do not exist yet, so the save has to create them.
        const QString fallback = m_dir->filePath(QStringLiteral("home/sorvane/data.dat"));
        m_form->SetKeywordFallbackPath(fallback);
        m_form->LoadKeywords();
        auto *label4 = Child<QLabel>("Label4");
        TypeKeyword(QStringLiteral("刷单"));
        // Read directly after typing, without waiting: the save is complete when the key press
        // returns.
        QCOMPARE(sorvane::LoadKeywords(fallback), QStringList{QStringLiteral("刷单")});
        QCOMPARE(m_form->KeywordSavePath(), fallback);
        // The new place is told in the tooltip, while the text and colour stay free of a warning,
        // because the word was saved.
        QTRY_VERIFY(label4->toolTip().contains(QDir::toNativeSeparators(fallback)));
        QVERIFY(!label4->text().contains(QStringLiteral("词汇未能保存")));
        QVERIFY(label4->palette().color(QPalette::WindowText) != StatusLine::WarningColor());

        TypeKeyword(QStringLiteral("加微信"));
        QCOMPARE(sorvane::LoadKeywords(fallback).size(), 2);
        const auto lines = HistoryLines();
        // Two saves but one line, and its event is "warning", not "keywords-not-saved".
        QCOMPARE(lines.size(), 1); // the move is noted once
        QCOMPARE(lines[0].value("event").toString(), QStringLiteral("warning"));
        QVERIFY(lines[0].value("message").toString().contains(QDir::toNativeSeparators(fallback)));
        QVERIFY(lines[0].value("message").toString().contains(QStringLiteral("文件夹不存在")));
    }

    void topicsWithoutDeleteLinkWarnThatTheLoginIsNotTheOwners()
    {
        m_form->Watcher().SetKeywords({QStringLiteral("vip会员")});
        m_form->show();
        Child<QLineEdit>("Text1")->setText(QStringLiteral("nolink"));
        Child<QPushButton>("Command1")->click();
        auto *label4 = Child<QLabel>("Label4");
        // Up to 30 s, because three topics have to be opened one after another before the warning
        // comes. The first eight characters of the message are enough to recognise it.
        QTRY_VERIFY_WITH_TIMEOUT(label4->text().contains(StatusLine::LoggedOutMessage().left(8)), 30000);
        QCOMPARE(label4->palette().color(QPalette::WindowText), StatusLine::WarningColor());
        QStringList events;
        // Builds "event reason" plus the last part of the address: a sent topic /p/11 has no
        // reason and gives "sent 11", the refusal gives "undeletable no-delete-link11", and the
        // warning has neither and ends in its space.
        for (const QJsonObject &line : HistoryLines())
            events.append(line.value("event").toString() + QLatin1Char(' ') + line.value("reason").toString()
                          + line.value("address").toString().section(QLatin1Char('/'), -1));
        // The order shows that a topic is finished before the next one is sent, and that the
        // warning comes after the third failure.
        QCOMPARE(events, (QStringList{"sent 11", "undeletable no-delete-link11", "sent 12",
                                      "undeletable no-delete-link12", "sent 13",
                                      "undeletable no-delete-link13", "warning "}));
        QCOMPARE(HistoryLines().last().value("forum").toString(), QStringLiteral("nolink"));
    }

    void forumPageDialogsAreAnsweredWithoutAPersonWhileRunning()
    {
        m_form->show();
        Child<QLineEdit>("Text1")->setText(QStringLiteral("dialogs"));
        Child<QPushButton>("Command1")->click();
        // The forum page's question is answered with no, unlike in the deleting browser, where the
        // delete question has to be confirmed.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /answered?confirm=false"), 15000);
        QStringList messages;
        for (const QJsonObject &line : HistoryLines()) {
            if (line.value("event").toString() == QLatin1String("warning"))
                messages.append(line.value("message").toString());
        }
        // The alert comes before the question, as in the page's script. More than two messages are
        // allowed, since a reload of the page asks again.
        QVERIFY2(messages.size() >= 2 && messages[0].endsWith(QStringLiteral("广告"))
                     && messages[1].endsWith(QStringLiteral("确定吗？")),
                 qPrintable(messages.join(QLatin1Char('|'))));
    }

    void aCrashedForumPageIsReloadedAndNoted()
    {
        m_form->show();
        Child<QLineEdit>("Text1")->setText(QStringLiteral("quiet"));
        Child<QPushButton>("Command1")->click();
        auto forumLoads = [this] {
            const auto requests = m_server->Requests();
            return int(std::count(requests.begin(), requests.end(), std::string("GET /f?kw=quiet")));
        };
        // Two loads show that the cycle reloads the page by itself. The process number must be
        // above 0 as well, because kill() with 0 would signal the test's own process group.
        QTRY_VERIFY_WITH_TIMEOUT(forumLoads() >= 2 && m_form->Browser1()->page()->renderProcessPid() > 0,
                                 15000);
        QTest::qWait(1500); // the polite pace settles
        const int before = forumLoads();
        QElapsedTimer clock;
        clock.start();
        // SIGKILL cannot be caught, so the page's process ends at once, like a crash.
        QVERIFY(::kill(pid_t(m_form->Browser1()->page()->renderProcessPid()), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(forumLoads() > before && m_form->Browser1()->Document() != nullptr, 10000);
        // The limit is half of Timer1's 10 s, so a page that merely waited for the next tick could
        // well come too late.
        QVERIFY2(clock.elapsed() < 5000, "the forum page is back within a couple of seconds");
        const auto lines = HistoryLines();
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QJsonObject &line) {
            return line.value("message").toString().contains(QStringLiteral("意外终止"));
        }));
    }

    void navigateOpensABareHostAsHttp()
    {
        QCOMPARE(WebBrowser::AddressToUrl(QStringLiteral("forum.example.com")),
                 QUrl(QStringLiteral("http://forum.example.com")));
        // Here a colon comes before the port; what stands in front of it must be read as the host
        // and not as a scheme.
        QCOMPARE(WebBrowser::AddressToUrl(QStringLiteral("127.0.0.1:8123/login")),
                 QUrl(QStringLiteral("http://127.0.0.1:8123/login")));
        m_form->OpenStartPage();
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /start"), 15000);
    }

    void secondCopyIsRefused()
    {
        QTemporaryDir runtime;
        const QString lockPath = runtime.filePath(QStringLiteral("sorvane.lock"));

        // The first copy: the real program, holding the lock in this runtime folder.
        QProcess first;
        // The copy gets its own runtime and data folders, so it does not meet a copy the user may
        // be running, and its lock lands at lockPath. The offscreen platform needs no display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SORVANE_START_PAGE"), QString::fromStdString(m_server->Host()) + "/start");
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(SORVANE_BINARY), {});
        QVERIFY(first.waitForStarted());
        // A started process does not hold the lock yet, so the test waits for the file before it
        // tries to take the lock itself.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockPath), 15000);

        SingleCopyGuard second(lockPath);
        QVERIFY(!second.Acquire());

        // What the user sees of the second copy.
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QAbstractButton *> buttons;
        // The message box blocks in an event loop of its own, so the timer has to be set before
        // the box opens. It fires inside that loop, reads the box and presses OK, which lets the
        // call below return.
        QTimer::singleShot(100, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            // These pointers are counted later but not followed, since the box may be gone by
            // then.
            buttons = box->buttons();
            box->button(QMessageBox::Ok)->click();
        });
        ShowAlreadyRunningMessage();
        QCOMPARE(text, QStringLiteral("该程序已经运行，禁止重复运行！"));
        QCOMPARE(title, QStringLiteral("错误"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons.size(), 1);

        QCOMPARE(first.state(), QProcess::Running); // the first copy goes on undisturbed
        // Ends the process without giving it a chance to tidy up, so its lock file stays. The wait
        // that follows makes sure that the process is gone before the next guard checks for it.
        first.kill();
        first.waitForFinished();

        // A copy that died leaves its lock behind; the next start takes it over.
        SingleCopyGuard next(lockPath);
        QVERIFY(next.Acquire());
    }

    void uncheckableCopyCountsAsRunning()
    {
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("file")), "x");
        // The lock would lie below a regular file, where nothing can be created. When the check
        // itself is impossible, Acquire() says no, just as if another copy were running; an empty
        // path gives the same answer.
        SingleCopyGuard guard(dir.filePath(QStringLiteral("file/sorvane.lock")));
        QVERIFY(!guard.Acquire());
        QVERIFY(!SingleCopyGuard(QString()).Acquire());
    }
};

int main(int argc, char *argv[])
{
    // The engine is prepared before the application object exists, since web engine start-up
    // options are read when it is created. The result of qExec() is the number of failed tests, so
    // the process returns 0 when none failed.
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    ShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ShellTest.moc"
