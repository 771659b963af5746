// The browser adapter (WebBrowser) in the window: reading a page in the tool's own world,
// navigation and refresh, the click and when it is done, the deleting browser kept on the forum,
// the shared login, dialogs, and a page process that dies.
#include "ShellFixture.h"
#include "TestProgram.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <signal.h>

using namespace sorvane;
using namespace sorvane::testing;

class WebBrowserTest : public ShellFixture
{
    Q_OBJECT

private:
    std::atomic<bool> m_deleteHadCookie{false};
    std::atomic<bool> m_slowDeleteAnswered{false};
    // The page /changing serves, and the status it answers with.
    std::mutex m_changingMutex;
    std::string m_changing;
    int m_changingStatus = 200;

    void SetChanging(const std::string &links, int status = 200)
    {
        std::lock_guard<std::mutex> lock(m_changingMutex);
        m_changing = "<!doctype html><meta charset=utf-8><p>论坛</p>" + links;
        m_changingStatus = status;
    }
    int Asked(const std::string &request)
    {
        const auto all = m_server->Requests();
        return int(std::count(all.begin(), all.end(), request));
    }

private slots:
    void init()
    {
        m_deleteHadCookie = false;
        StartServerAndWindow([this](httplib::Server &server) {
            server.Get("/slow", [](const httplib::Request &, httplib::Response &res) {
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
                res.set_content("<meta charset=utf-8>慢", "text/html; charset=utf-8");
            });
            server.Get("/login", [](const httplib::Request &, httplib::Response &res) {
                res.set_header("Set-Cookie", "sid=s3cret; HttpOnly; Path=/; SameSite=Lax");
                res.set_content("<meta charset=utf-8>已登录", "text/html; charset=utf-8");
            });
            server.Get("/p/7001", [](const httplib::Request &req, httplib::Response &res) {
                const bool owner = req.get_header_value("Cookie").find("sid=s3cret") != std::string::npos;
                std::string body = "<!doctype html><meta charset=utf-8><h1>主题</h1><a href='/f'>返回</a>";
                if (owner)
                    body += "<a href='#' id='d'>删除主题</a><script>"
                            "document.getElementById('d').onclick = function (e) {"
                            "  e.preventDefault(); alert('提示');"
                            "  if (confirm('确定要删除这个主题吗？')) fetch('/delete', {method: 'POST'});"
                            "};</script>";
                res.set_content(body, "text/html; charset=utf-8");
            });
            server.Post("/delete", [this](const httplib::Request &req, httplib::Response &res) {
                m_deleteHadCookie = req.get_header_value("Cookie").find("sid=s3cret") != std::string::npos;
                res.set_content("ok", "text/plain");
            });
            // A delete link whose request the server takes its time to answer.
            m_slowDeleteAnswered = false;
            server.Get("/p/7002", Page("<a href='#' id='d'>删除主题</a><a href='#'>回复</a><script>"
                                       "document.getElementById('d').onclick = function (e) {"
                                       "  e.preventDefault(); fetch('/slow-delete', {method: 'POST'});"
                                       "};</script>"));
            server.Post("/slow-delete", [this](const httplib::Request &, httplib::Response &res) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                m_slowDeleteAnswered = true;
                res.set_content("ok", "text/plain");
            });
            // A page that comes from a form post.
            server.Get("/form", Page("<form method=post action='/posted'><input name=t value=x></form>"));
            server.Post("/posted", Page("发好了"));
            server.Get("/posted", Page("发好了"));
            // Topic pages that go off the forum ("localhost" is another origin than 127.0.0.1).
            const std::string elsewhere = "http://localhost:";
            server.Get("/away302", [this, elsewhere](const httplib::Request &, httplib::Response &res) {
                res.set_redirect(elsewhere + std::to_string(m_server->port) + "/trap");
            });
            server.Get("/away-script", [this, elsewhere](const httplib::Request &, httplib::Response &res) {
                res.set_content("<meta charset=utf-8><img src='" + elsewhere + std::to_string(m_server->port)
                                    + "/img'><script>setTimeout(function () { location.href = '" + elsewhere
                                    + std::to_string(m_server->port) + "/trap'; }, 300);</script>",
                                "text/html; charset=utf-8");
            });
            server.Get("/trap", Page("<a href='#'>删除主题</a>"));
            server.Get("/img", [](const httplib::Request &, httplib::Response &res) {
                res.set_content("GIF89a", "image/gif");
            });
            SetChanging("<a href='/p/1'>一</a><a href='/p/2'>二</a>");
            server.Get("/changing", [this](const httplib::Request &, httplib::Response &res) {
                std::lock_guard<std::mutex> lock(m_changingMutex);
                res.status = m_changingStatus;
                res.set_content(m_changing, "text/html; charset=utf-8");
            });
        });
    }
    void cleanup() { StopAll(); }

    void pageIsReadInTheToolsOwnWorld()
    {
        QSignalSpy completed(m_form->Browser1(), &WebBrowser::DownloadComplete);
        m_form->Browser1()->Navigate(QString::fromStdString(m_server->Host()) + "/anchors");
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->Document() != nullptr, 15000);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(m_form->Browser1()->ReadyState(), std::optional<int>(ReadyStateComplete));
        const auto document = m_form->Browser1()->Document();
        const QString base = QStringLiteral("http://") + QString::fromStdString(m_server->Host());
        QCOMPARE(int(document->anchors.size()), 5);
        QCOMPARE(document->anchors[0].text, std::optional<QString>(QStringLiteral("第一 vip会员")));
        QCOMPARE(document->anchors[0].href, base + "/p/1");
        QCOMPARE(document->anchors[1].href, QString());
        QCOMPARE(document->anchors[2].href, QStringLiteral("javascript:alert(1)"));
        QVERIFY(!document->anchors[3].text.has_value()); // an SVG anchor has no shown text
        QCOMPARE(document->anchors[3].href, QString());
        QCOMPARE(document->anchors[4].href, base + "/p/2");
    }

    void pagesAskTheServiceForNoIcon()
    {
        // The forum page is loaded again every second and nothing shows a page's icon: each load
        // asks the service for the page alone, in both browsers.
        const QString host = QString::fromStdString(m_server->Host());
        for (WebBrowser *browser : {m_form->Browser1(), m_form->Browser2()}) {
            QVERIFY(browser->Navigate(host + "/anchors"));
            QTRY_VERIFY_WITH_TIMEOUT(browser->Document() != nullptr, 15000);
            QSignalSpy completed(browser, &WebBrowser::DownloadComplete);
            QVERIFY(browser->Refresh());
            QTRY_VERIFY_WITH_TIMEOUT(completed.count() >= 1 && browser->Document() != nullptr, 15000);
        }
        QVERIFY(m_server->Received("GET /anchors"));
        QTest::qWait(500); // an icon is asked for after the page has loaded
        QVERIFY(!m_server->Received("GET /favicon.ico"));
    }

    void refreshIfChangedAsksOnceAndReloadsOnlyAChange()
    {
        WebBrowser *browser = m_form->Browser1();
        QVERIFY(browser->Navigate(QString::fromStdString(m_server->Host()) + "/changing"));
        QTRY_VERIFY_WITH_TIMEOUT(browser->Document() != nullptr, 15000);
        const auto asRead = browser->Document();
        QSignalSpy started(browser, &QWebEngineView::loadStarted);
        QSignalSpy completed(browser, &WebBrowser::DownloadComplete);
        const int asked = Asked("GET /changing");

        // The first check compares the answer's links with the page as read, later ones the answer
        // with the one before; a change outside the links is seen from the second on.
        SetChanging("<a href='/p/1'>一</a><a href='/p/2'>二</a><p>回复 3</p>");
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(browser->RefreshIfChanged());
            QTRY_COMPARE_WITH_TIMEOUT(completed.count(), i, 15000);
            QCOMPARE(browser->Document(), asRead);
        }
        QCOMPARE(started.count(), 0);
        QCOMPARE(Asked("GET /changing"), asked + 3);
        QCOMPARE(browser->LoadTimings().checks, 3);

        SetChanging("<a href='/p/1'>一</a><a href='/p/2'>二</a><p>回复 4</p>");
        QVERIFY(browser->RefreshIfChanged());
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 4, 15000);
        QCOMPARE(started.count(), 1);
        QVERIFY(browser->Document() != asRead);
        QCOMPARE(Asked("GET /changing"), asked + 5); // the check, then the reload

        // A new topic right after a reload: the first check finds other links than those read.
        SetChanging("<a href='/p/3'>三</a><a href='/p/1'>一</a><a href='/p/2'>二</a>");
        QVERIFY(browser->RefreshIfChanged());
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 5, 15000);
        QCOMPARE(started.count(), 2);
        QCOMPARE(int(browser->Document()->anchors.size()), 3);

        // An error answer is not compared: the page is reloaded, and that load tells the failure.
        SetChanging("<a href='/p/3'>三</a><a href='/p/1'>一</a><a href='/p/2'>二</a>", 503);
        QVERIFY(browser->RefreshIfChanged());
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 6, 15000);
        QCOMPARE(started.count(), 3);
        QVERIFY(browser->Document() == nullptr);
        QCOMPARE(browser->LastLoadFailure()->httpStatus, 503);
        QCOMPARE(browser->LoadTimings().checks, 3);
    }

    void refreshIfChangedIsARefreshWithChecksOff()
    {
        WebBrowser *browser = m_form->Browser1();
        QVERIFY(browser->Navigate(QString::fromStdString(m_server->Host()) + "/changing"));
        QTRY_VERIFY_WITH_TIMEOUT(browser->Document() != nullptr, 15000);
        browser->SetChangeChecks(false);
        QSignalSpy started(browser, &QWebEngineView::loadStarted);
        QSignalSpy completed(browser, &WebBrowser::DownloadComplete);
        QVERIFY(browser->RefreshIfChanged());
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 15000);
        QCOMPARE(started.count(), 1);
        QCOMPARE(browser->LoadTimings().checks, 0);
    }

    void navigateOpensABareHostAsHttp()
    {
        QCOMPARE(WebBrowser::AddressToUrl(QStringLiteral("forum.example.com")),
                 QUrl(QStringLiteral("http://forum.example.com")));
        QCOMPARE(WebBrowser::AddressToUrl(QStringLiteral("127.0.0.1:8123/login")),
                 QUrl(QStringLiteral("http://127.0.0.1:8123/login")));
        m_form->OpenStartPage();
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /start"), 15000);
    }

    void refreshWhileANewAddressLoadsKeepsThatAddress()
    {
        // Start pressed for another forum just as a deletion reloads the watched page.
        const QString host = QString::fromStdString(m_server->Host());
        m_form->Browser1()->Navigate(host + "/f?kw=old");
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->Document() != nullptr, 15000);
        QSignalSpy completed(m_form->Browser1(), &WebBrowser::DownloadComplete);
        m_form->Browser1()->Navigate(host + "/slow");
        QVERIFY(m_form->Browser1()->Refresh());
        QTRY_VERIFY_WITH_TIMEOUT(completed.count() >= 1
                                     && m_form->Browser1()->ReadyState()
                                            == std::optional<int>(ReadyStateComplete),
                                 15000);
        QCOMPARE(m_form->Browser1()->url().path(), QStringLiteral("/slow"));
        // Once loaded, a refresh reloads the page shown.
        auto slowRequests = [this] {
            const auto requests = m_server->Requests();
            return int(std::count(requests.begin(), requests.end(), std::string("GET /slow")));
        };
        const int before = slowRequests();
        QVERIFY(m_form->Browser1()->Refresh());
        QTRY_COMPARE_WITH_TIMEOUT(slowRequests(), before + 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(m_form->Browser1()->url().path(), QStringLiteral("/slow"), 15000);
    }

    void reloadOfAFormPostAsksAgainWithGet()
    {
        WebBrowser *browser = m_form->Browser1();
        browser->Navigate(QString::fromStdString(m_server->Host()) + "/form");
        QTRY_VERIFY_WITH_TIMEOUT(browser->Document() != nullptr, 15000);
        browser->page()->runJavaScript(QStringLiteral("document.forms[0].submit()"));
        QTRY_VERIFY_WITH_TIMEOUT(browser->Document() && browser->url().path() == QStringLiteral("/posted"),
                                 15000);
        for (int i = 0; i < 3; ++i) {
            QSignalSpy completed(browser, &WebBrowser::DownloadComplete);
            QVERIFY(browser->Refresh());
            QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 15000);
        }
        const auto requests = m_server->Requests();
        QCOMPARE(std::count(requests.begin(), requests.end(), std::string("POST /posted")), 1);
        QCOMPARE(std::count(requests.begin(), requests.end(), std::string("GET /posted")), 3);
    }

    void clickIsDoneOnceItsRequestIsAnswered()
    {
        WebBrowser *browser = m_form->Browser2();
        SendTopic("/p/7002");
        // The window's deleter clicks the link itself; the test watches when the click is done.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("POST /slow-delete"), 15000);
        m_slowDeleteAnswered = false;
        int calls = 0;
        bool answeredFirst = false;
        QElapsedTimer clock;
        clock.start();
        qint64 doneAfterMs = 0;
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
        browser->Click(1, QStringLiteral("删除主题"), [&](bool clicked) { changed = clicked; });
        QTRY_VERIFY_WITH_TIMEOUT(changed.has_value(), 15000);
        QCOMPARE(*changed, false);
        QTest::qWait(300);
        QCOMPARE(calls, 1);
    }

    void browsersShareTheLoginAndTheDeleterGetsPastDialogs()
    {
        m_form->Browser1()->Navigate(QString::fromStdString(m_server->Host()) + "/login");
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->Document() != nullptr, 15000);
        SendTopic("/p/7001");
        // The topic page completes, the deleter clicks, the page alerts and asks for confirmation.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("POST /delete"), 15000);
        QVERIFY(m_deleteHadCookie);
    }

    void loginSurvivesARestart()
    {
        // The program's own profile, kept in this test's data folder; each visit is a new
        // profile object on that folder, as after a restart of the program.
        auto visit = [this](const char *path) -> std::shared_ptr<const PageDocument> {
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
        QTRY_VERIFY_WITH_TIMEOUT(ReadFile(cookies).contains("s3cret"), 15000);
        const auto topic = visit("/p/7001");
        QVERIFY(topic);
        QVERIFY(std::any_of(topic->anchors.begin(), topic->anchors.end(),
                            [](const PageAnchor &a) { return a.text == QStringLiteral("删除主题"); }));
    }

    void deletingBrowserStaysOnTheForum()
    {
        WebBrowser *browser = m_form->Browser2();
        QSignalSpy refused(browser, &WebBrowser::NavigationRefused);
        const QString host = QString::fromStdString(m_server->Host());
        browser->Navigate(host + "/away302");
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, 15000);
        browser->Navigate(host + "/away-script");
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 2, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /img"), 15000); // other hosts' images load
        QTest::qWait(500);
        QVERIFY(!m_server->Received("GET /trap"));
        QCOMPARE(refused.at(0).at(0).toUrl().host(), QStringLiteral("localhost"));
        // The visible browser is the moderator's own: it goes where they go.
        m_form->Browser1()->Navigate(host + "/away302");
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /trap"), 15000);
    }

    void forumPageDialogsAreAnsweredWithoutAPersonWhileRunning()
    {
        m_form->show();
        Child<QLineEdit>("Text1")->setText(QStringLiteral("dialogs"));
        Child<QPushButton>("Command1")->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /answered?confirm=false"), 15000);
        QStringList messages;
        for (const QJsonObject &line : HistoryLines()) {
            if (line.value("event").toString() == QLatin1String("warning"))
                messages.append(line.value("message").toString());
        }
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
        QTRY_VERIFY_WITH_TIMEOUT(forumLoads() >= 2 && m_form->Browser1()->page()->renderProcessPid() > 0,
                                 15000);
        QTest::qWait(1500); // the polite pace settles
        const int before = forumLoads();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(::kill(pid_t(m_form->Browser1()->page()->renderProcessPid()), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(forumLoads() > before && m_form->Browser1()->Document() != nullptr, 10000);
        QVERIFY2(clock.elapsed() < 5000, "the forum page is back within a couple of seconds");
        const auto lines = HistoryLines();
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const QJsonObject &line) {
            return line.value("message").toString().contains(QStringLiteral("意外终止"));
        }));
    }
};

SORVANE_TEST_MAIN(WebBrowserTest)
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    WebBrowserTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WebBrowserTest.moc"
