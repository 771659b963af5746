// The practice forum at the width of the window's browser: nothing scrolls sideways, and every
// link of the header stays on the header's blue (a link that spills below it is white on white).

#include "TestProgram.h"
#include "WindowTest.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

#include <optional>

using namespace sorvane;
using sorvane::testing::MainForum;
using sorvane::testing::WaitFor;
using sorvane::testing::WindowTest;

namespace {

// The page's width against the browser's, and the header links drawn outside the header.
const QString LayoutScript = QStringLiteral(R"JS(
(function () {
  var head = document.getElementById('head');
  var outside = [];
  if (head) {
    var box = head.getBoundingClientRect();
    head.querySelectorAll('a[href]').forEach(function (a) {
      var r = a.getBoundingClientRect();
      if (r.width > 0 && (r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5 || r.right > box.right + 0.5))
        outside.push(a.textContent);
    });
  }
  var topic = document.querySelector('a.j_th_tit');
  return JSON.stringify({ page: document.documentElement.scrollWidth, view: window.innerWidth,
                          head: !!head, outside: outside, topic: topic ? topic.getAttribute('href') : '' });
})()
)JS");

} // namespace

class ForumLayoutTest : public WindowTest
{
    Q_OBJECT

    QJsonObject Layout()
    {
        std::optional<QString> result;
        m_form->Browser1()->page()->runJavaScript(
            LayoutScript, [&result](const QVariant &value) { result = value.toString(); });
        if (!WaitFor([&] { return result.has_value(); }, 10000))
            return {};
        return QJsonDocument::fromJson(result->toUtf8()).object();
    }

    // Loads path in WebBrowser1 and checks its layout; the first topic's address when it lists any.
    QString LoadAndCheck(const QString &path)
    {
        QSignalSpy loaded(m_form->Browser1(), &QWebEngineView::loadFinished);
        m_form->Browser1()->load(QUrl(QStringLiteral("http://") + m_forum->Host() + path));
        if (!WaitFor([&] { return !loaded.isEmpty(); }, 20000)) {
            QTest::qFail(qPrintable(path + QStringLiteral(" did not load")), __FILE__, __LINE__);
            return {};
        }
        const QJsonObject layout = Layout();
        Check(path, layout);
        return layout.value("topic").toString();
    }

    void Check(const QString &path, const QJsonObject &layout)
    {
        QVERIFY2(layout.value("head").toBool(), qPrintable(path));
        QVERIFY2(layout.value("page").toInt() <= layout.value("view").toInt(),
                 qPrintable(path
                            + QStringLiteral(": the page is %1 px wide in %2 px")
                                  .arg(layout.value("page").toInt())
                                  .arg(layout.value("view").toInt())));
        QVERIFY2(layout.value("outside").toArray().isEmpty(),
                 qPrintable(path + QStringLiteral(": header links off the header: ")
                            + QString::fromUtf8(QJsonDocument(layout.value("outside").toArray()).toJson())));
    }

private slots:
    void init() { StartForum({QStringLiteral("--topics"), QStringLiteral("30")}); }
    void cleanup() { CloseAll(); }

    void pagesFitTheBrowserLoggedOutAndIn()
    {
        const QString forumPage =
            QStringLiteral("/f?kw=") + QString::fromLatin1(QUrl::toPercentEncoding(MainForum));
        OpenWindow();
        LoadAndCheck(forumPage);
        LoadAndCheck(QStringLiteral("/login"));
        LogIn();
        LoadAndCheck(QStringLiteral("/"));
        const QString topic = LoadAndCheck(forumPage);
        QVERIFY(topic.startsWith(QStringLiteral("/p/")));
        LoadAndCheck(topic);
        // Logged out: the header shows 登录 where it showed 退出.
        LoadAndCheck(QStringLiteral("/logout"));
        LoadAndCheck(forumPage);
    }
};

SORVANE_TEST_MAIN(ForumLayoutTest)
{
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    ForumLayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ForumLayoutTest.moc"
