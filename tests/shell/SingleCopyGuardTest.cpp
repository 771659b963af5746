// The single-copy guard: a second copy of the program is refused while the first runs, and a
// copy that died does not block the next one. And what the program writes to the terminal.
#include "shell/SingleCopyGuard.h"
#include "BuildPaths.h"
#include "LocalServer.h"
#include "ShellFixture.h"
#include "TestProgram.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <atomic>

using namespace sorvane;
using namespace sorvane::testing;

class SingleCopyGuardTest : public QObject
{
    Q_OBJECT

private:
    // The start page the program's first copy opens, so that it goes nowhere but this machine.
    std::unique_ptr<LocalServer> m_server;

private slots:
    void init()
    {
        m_server = std::make_unique<LocalServer>();
        m_server->server.Get("/start", Page("<a href='/login'>登录</a>"));
        QVERIFY(m_server->Start());
    }
    void cleanup() { m_server.reset(); }

    void secondCopyIsRefused()
    {
        QTemporaryDir runtime;
        const QString lockPath = runtime.filePath(QStringLiteral("sorvane.lock"));

        // The first copy: the real program, holding the lock in this runtime folder.
        QProcess first;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SORVANE_START_PAGE"), QString::fromStdString(m_server->Host()) + "/start");
        first.setProcessEnvironment(env);
        first.start(QString::fromUtf8(build::Program), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockPath), 15000);

        SingleCopyGuard second(lockPath);
        QVERIFY(!second.Acquire());

        // What the user sees of the second copy.
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QList<QAbstractButton *> buttons;
        QTimer::singleShot(100, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            buttons = box->buttons();
            box->button(QMessageBox::Ok)->click();
        });
        ShowAlreadyRunningMessage();
        QCOMPARE(text, QStringLiteral("该程序已经运行，禁止重复运行！"));
        QCOMPARE(title, QStringLiteral("错误"));
        QCOMPARE(icon, QMessageBox::Critical);
        QCOMPARE(buttons.size(), 1);

        QCOMPARE(first.state(), QProcess::Running); // the first copy goes on undisturbed
        first.kill();
        first.waitForFinished();

        // A copy that died leaves its lock behind; the next start takes it over.
        SingleCopyGuard next(lockPath);
        QVERIFY(next.Acquire());
    }

    void theBrowserEnginesDiagnosticsStayOutOfTheTerminalUnlessAskedFor_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("shown");
        QTest::newRow("not asked") << QString() << false;
        QTest::newRow("switch at 0") << QStringLiteral("0") << false;
        QTest::newRow("asked") << QStringLiteral("1") << true;
    }

    void theBrowserEnginesDiagnosticsStayOutOfTheTerminalUnlessAskedFor()
    {
        QFETCH(QString, asked);
        QFETCH(bool, shown);
        // A start page whose script writes to the console.
        std::atomic<bool> loaded{false};
        m_server->server.Get("/console", [&loaded](const httplib::Request &, httplib::Response &res) {
            res.set_content(
                "<!doctype html><meta charset=utf-8><script>console.warn('页面的控制台')</script>",
                "text/html; charset=utf-8");
            loaded = true;
        });
        QTemporaryDir runtime;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SORVANE_START_PAGE"),
                   QString::fromStdString(m_server->Host()) + "/console");
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        if (asked.isEmpty())
            env.remove(QStringLiteral("SORVANE_BROWSER_LOG"));
        else
            env.insert(QStringLiteral("SORVANE_BROWSER_LOG"), asked);
        program.setProcessEnvironment(env);
        program.start(QString::fromUtf8(build::Program), {});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(loaded, 30000);
        QTest::qWait(2000); // the page's script runs and its message would follow
        program.kill();
        program.waitForFinished();
        const QString terminal =
            QString::fromUtf8(program.readAllStandardError() + program.readAllStandardOutput());
        QCOMPARE(terminal.contains(QStringLiteral("GL Type")), shown);
        QCOMPARE(terminal.contains(QStringLiteral("Init Parameters")), shown);
        QCOMPARE(terminal.contains(QStringLiteral("页面的控制台")), shown);
    }

    void uncheckableCopyCountsAsRunning()
    {
        QTemporaryDir dir;
        WriteFile(dir.filePath(QStringLiteral("file")), "x");
        SingleCopyGuard guard(dir.filePath(QStringLiteral("file/sorvane.lock")));
        QVERIFY(!guard.Acquire());
        QVERIFY(!SingleCopyGuard(QString()).Acquire());
    }
};

SORVANE_TEST_MAIN(SingleCopyGuardTest)
{
    QApplication app(argc, argv);
    SingleCopyGuardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SingleCopyGuardTest.moc"
