// The window: its controls, Start and Stop, the keyword list and its file, Exit and closing, the
// status line's warnings and the history lines the window writes.
#include "ShellFixture.h"
#include "TestProgram.h"
#include "engine/TextMatch.h"
#include "rules/MatchRules.h"
#include "shell/Startup.h"
#include "shell/desktop/TrayIcon.h"
#include "shell/mainwindow/StatusLine.h"
#include "shell/ruleswindow/RulesWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <cstdint>
#include <limits>
#include <optional>

using namespace sorvane;
using namespace sorvane::testing;

// QtTest runs init and cleanup around each test, and around each row of a test with data, so every
// run starts with a new server and window. A slot whose name ends in _data fills the table that
// the slot of the same name fetches from.
class Form1Test : public ShellFixture
{
    Q_OBJECT

    // The window made afresh over data.dat as it stands, or as image when given, its keywords loaded.
    void OpenWithKeywordFile(const std::optional<QByteArray> &image = std::nullopt)
    {
        // The file has to be in place before the window is made and loads it. Without an image
        // whatever lies at m_dataPath stays as it is, which lets a test put a folder there or
        // point the path below a regular file.
        if (image)
            WriteFile(m_dataPath, *image);
        MakeForm();
        m_form->App().LoadKeywords();
    }

private slots:
    void init() { StartServerAndWindow(); }
    void cleanup() { StopAll(); }

    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        // True where only the position is fixed: the size must then equal the size hint, because
        // the width of a text depends on the font in use.
        QTest::addColumn<bool>("sizedToText");
        // Geometry is relative to the parent, so List1 at (8, 24) is measured from the corner of
        // Frame1. An empty caption means that the text is not compared.
        auto row = [](const char *name, const char *parent, const char *caption, QRect geometry,
                      bool sizedToText = false) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent)
                                << QString::fromUtf8(caption) << geometry << sizedToText;
        };
        row("Command4", "Form1", "退出", {472, 8, 81, 33});
        row("Command2", "Form1", "关闭删帖机", {328, 12, 97, 25});
        row("Command1", "Form1", "开启删帖机", {224, 12, 97, 25});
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

        auto *widget = m_form->findChild<QWidget *>(name);
        QVERIFY(widget);
        // A control moved to another parent could keep the same numbers and still stand elsewhere
        // in the window, so the parent is checked before the geometry.
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        QVERIFY(widget->isEnabled());
        if (sizedToText) {
            QCOMPARE(widget->pos(), geometry.topLeft());
            QCOMPARE(widget->size(), widget->sizeHint());
        } else {
            QCOMPARE(widget->geometry(), geometry);
        }
        // Each kind of control keeps its caption in a different property. Browsers and the list
        // match none of the branches, and their rows have an empty caption, so nothing is compared
        // for them.
        QString shown;
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            shown = button->text();
            QVERIFY(!button->autoDefault() && !button->isDefault());
            QVERIFY(!shown.contains(QLatin1Char('&')));
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            shown = label->text();
            // Label4 and Label5 have no caption in the table, so this is the only check on their
            // text: they must say something from the start.
            QVERIFY(!shown.isEmpty());
        } else if (auto *box = qobject_cast<QGroupBox *>(widget)) {
            shown = box->title();
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            QVERIFY(edit->text().isEmpty());
            // QLineEdit stops at 32767 characters by default, so this fails unless the window
            // raises the limit.
            QVERIFY(edit->maxLength() > 1000000); // a forum name or word of any length
            // The hint is the tooltip; what the empty box shows of it fits inside it.
            shown = edit->toolTip();
            // The style is asked for the contents rectangle of this very edit, frame included, and
            // 4 pixels come off it. Text2 is only 105 wide, so a longer placeholder would be cut.
            QStyleOptionFrame option;
            option.initFrom(edit);
            option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
            const int room =
                edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - 4;
            QVERIFY2(edit->fontMetrics().horizontalAdvance(edit->placeholderText()) <= room,
                     qPrintable(edit->placeholderText()));
            // Text2 has a caption in the table and must show a hint while empty; the row of Text1
            // has none, so its placeholder may be empty.
            if (!caption.isEmpty())
                QVERIFY(!edit->placeholderText().isEmpty());
        }
        if (!caption.isEmpty())
            QCOMPARE(shown, caption);
    }

    void window()
    {
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Sorvane 1.01 beta 1"));
        // What the title says once topics are sent, up to the largest count.
        QCOMPARE(Form1::TitleFor(1), QStringLiteral("已删帖：1次"));
        // The largest 32-bit count must appear as plain digits, without group separators and
        // without turning negative.
        QCOMPARE(Form1::TitleFor(std::numeric_limits<std::int32_t>::max()),
                 QStringLiteral("已删帖：2147483647次"));
        QCOMPARE(m_form->size(), QSize(790, 620));
        QCOMPARE(m_form->font().pointSize(), 9);
        // Whatever face stands in for Microsoft YaHei must draw the captions as Chinese.
        const QFontMetrics metrics(m_form->font());
        // Every character here fits in one QChar, so checking them one at a time is enough.
        for (const QChar c : QStringLiteral("删帖机违规词汇库贴吧名"))
            QVERIFY2(metrics.inFont(c), qPrintable(QFontInfo(m_form->font()).family()));
        // The timer ticks every 10 seconds from the moment the window exists, while Running() is
        // still false. An active timer therefore does not mean that the tool has been started.
        QCOMPARE(m_form->findChild<QTimer *>(QStringLiteral("Timer1"))->interval(), 10000);
        QVERIFY(m_form->findChild<QTimer *>(QStringLiteral("Timer1"))->isActive());
        QVERIFY(!m_form->App().Running());
    }

    void focusOrder()
    {
        m_form->OpenStartPage();
        // The walk waits for the start page, so that a page still loading does not take the focus
        // in the middle of it.
        QTRY_VERIFY_WITH_TIMEOUT(m_form->Browser1()->Document() != nullptr, 15000);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // A web view passes its focus to a widget inside it, so either the view or one of its
        // descendants may hold it.
        auto *browser1 = Child<QWidget>("WebBrowser1");
        QTRY_VERIFY(browser1->hasFocus() || browser1->isAncestorOf(QApplication::focusWidget()));

        // The tab order as a ring: after Command4 it begins again at WebBrowser1.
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
            Child<QWidget>(from)->setFocus();
            QStringList visited{QString::fromLatin1(from)};
            for (int i = 0; i < steps; ++i) {
                // The focus widget is asked for anew at each step, because every Tab has to go to
                // the control reached by the one before.
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                visited.append(owner(QApplication::focusWidget()));
            }
            return visited;
        };
        // Five steps from Command1 visit six controls, entries 1 to 6 of the ring, and end on
        // WebBrowser2. The second walk starts behind that browser and shows the wrap from Command4
        // to WebBrowser1.
        QCOMPARE(walk("Command1", 5), expected.mid(1, 6));
        QCOMPARE(walk("Command2", 2), (QStringList{"Command2", "Command4", "WebBrowser1"}));
        for (const char *name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Frame1"})
            QCOMPARE(Child<QWidget>(name)->focusPolicy(), Qt::NoFocus);
    }

    void startLoadsTheForumPage_data()
    {
        QTest::addColumn<QString>("forum");
        // The start of the request line as the server sees it. Spaces and Chinese arrive
        // percent-encoded as UTF-8, an ampersand goes through as it is, and what follows a hash is
        // a fragment that browsers do not send, so "a#b" asks for "a".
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
        QVERIFY(m_form->App().Running());
        // The address kept by the program holds the name exactly as typed; the encoding shows only
        // in the request itself.
        QCOMPARE(m_form->App().ForumPageAddress(),
                 QStringLiteral("http://") + QString::fromStdString(m_server->Host()) + "/f?kw=" + forum);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received(request.toStdString()), 15000);
    }

    void startTwiceAndStop()
    {
        Child<QLineEdit>("Text1")->setText(QStringLiteral("one"));
        QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
        // A second click while running is not ignored: it reads Text1 again and moves on to the
        // new forum.
        Child<QLineEdit>("Text1")->setText(QStringLiteral("two"));
        QTest::mouseClick(Child<QPushButton>("Command1"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /f?kw=two"), 15000);
        QVERIFY(m_form->App().Running());
        // Nothing has been sent yet, so the title keeps the program's name, and the count of 0
        // appears only in the tray's tooltip.
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Sorvane 1.01 beta 1"));
        QVERIFY2(m_form->Tray()->ToolTip().contains(QStringLiteral("已删帖：0次")),
                 qPrintable(m_form->Tray()->ToolTip()));

        QTest::mouseClick(Child<QPushButton>("Command2"), Qt::LeftButton);
        QVERIFY(!m_form->App().Running());
        // Stop ends the run but leaves the forum page open in the browser.
        QTRY_COMPARE_WITH_TIMEOUT(m_form->Browser1()->url().query(), QStringLiteral("kw=two"), 15000);
    }

    void theDeletingBrowserLiesUnderTheStopButton()
    {
        // The deleting browser keeps its place inside Command2 but must not paint its page over
        // the caption; it stays shown, so its pages load and run as in a visible browser.
        auto *command2 = Child<QPushButton>("Command2");
        auto *browser2 = m_form->Browser2();
        // Both rectangles are in the window's coordinates: 9 by 9 pixels at (400, 16) lie within
        // the button at (328, 12).
        QVERIFY(command2->geometry().contains(browser2->geometry()));

        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(browser2->Navigate(QString::fromStdString(m_server->Host()) + QStringLiteral("/p/1")));
        QTRY_VERIFY_WITH_TIMEOUT(browser2->Document() != nullptr, 15000);
        QVERIFY(browser2->isVisible());
        // Chromium may freeze or discard pages that are not visible. An active page shows that
        // lying under the button does not count as hidden.
        QCOMPARE(browser2->page()->lifecycleState(), QWebEnginePage::LifecycleState::Active);
        QTest::qWait(300); // the page's first frame

        // Where the browser lies, the window shows what the button alone draws.
        const QRect under(browser2->geometry().topLeft() - command2->pos(), browser2->size());
        const QImage window = m_form->grab(command2->geometry()).toImage().copy(under);
        const QImage alone = command2->grab().toImage().copy(under);
        // The two grabs may come in different pixel formats, and QImage treats a different format
        // as a different image, so both are converted first.
        QCOMPARE(window.convertToFormat(QImage::Format_RGB32), alone.convertToFormat(QImage::Format_RGB32));
        const QObjectList stack = m_form->children(); // bottom to top
        // Siblings are painted in the order of this list, so the button has to come after the
        // browser to cover it.
        QVERIFY(stack.indexOf(browser2) < stack.indexOf(command2));
    }

    void keywordsLoadSortedAndEnterStoresAWord()
    {
        // The file is out of order on purpose, since loading is what sorts the list.
        OpenWithKeywordFile(KeywordFileImage({"zhong中", "b", "a", "刷单"}));
        const QStringList loaded = ListEntries();
        QCOMPARE(loaded.size(), 4);
        QVERIFY(loaded.indexOf("a") < loaded.indexOf("b"));

        // The spaces around the word are kept, the box is emptied for the next one, and the file
        // follows the order of the list rather than the order of typing.
        TypeKeyword(QStringLiteral(" 加微信 "));
        QCOMPARE(Child<QLineEdit>("Text2")->text(), QString());
        QVERIFY(ListEntries().contains(QStringLiteral(" 加微信 ")));
        QCOMPARE(ReadFile(m_dataPath), KeywordFileImage(ListEntries()));

        // A word already in the list is added a second time; duplicates are neither merged nor
        // refused, and both reach the file.
        TypeKeyword(QStringLiteral("刷单"));
        QCOMPARE(ListEntries().count(QStringLiteral("刷单")), 2);
        QCOMPARE(ReadFile(m_dataPath), KeywordFileImage(ListEntries()));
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
        // Four words loaded and three added make seven. Had typing alone stored "abc", there would
        // be more.
        QCOMPARE(ListEntries().size(), 7);
        QCOMPARE(ReadFile(m_dataPath), before);
    }

    // An empty or blank word would match every link text: Enter adds nothing, and says why.
    void enterOnABlankWordAddsNothing_data()
    {
        // The last row holds U+3000, the wide space of Chinese input methods, so a check for ASCII
        // spaces alone would let it through.
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral("   ");
        QTest::newRow("ideographic space and tab") << QStringLiteral("\u3000\t");
    }
    void enterOnABlankWordAddsNothing()
    {
        QFETCH(QString, typed);
        OpenWithKeywordFile(KeywordFileImage({"刷单"}));
        const QByteArray before = ReadFile(m_dataPath);
        // The list and the file must be untouched as soon as Enter is handled, while the status
        // line is given time to show its message.
        TypeKeyword(typed);
        QCOMPARE(ListEntries(), QStringList{QStringLiteral("刷单")});
        QCOMPARE(ReadFile(m_dataPath), before);
        QTRY_VERIFY(Child<QLabel>("Label4")->text().contains(QStringLiteral("没有加入词汇")));
    }

    // A blank line of data.dat stays in the list and the file as read, is shown as such, and
    // matches nothing.
    void aBlankLineOfTheFileIsKeptAndMatchesNothing()
    {
        OpenWithKeywordFile(KeywordFileImage({"刷单", "", "  "}));
        // Sorting puts the empty entry first and the two spaces next, so the blanks are rows 0 and
        // 1.
        QCOMPARE(ListEntries(), (QStringList{QString(), QStringLiteral("  "), QStringLiteral("刷单")}));
        auto *list1 = Child<QListWidget>("List1");
        // The bracketed text is only what the row displays. The entry behind it stays empty, as
        // ListEntries shows, and the display text must never reach the file.
        QCOMPARE(list1->item(0)->text(), QStringLiteral("（空白词汇，不匹配）"));
        QCOMPARE(list1->item(2)->text(), QStringLiteral("刷单"));
        // The rules are built apart from the loading, so Classify is asked only once they are
        // ready.
        QVERIFY(m_form->App().Rules().WaitUntilBuilt(10000));
        const RuleMatcher &rules = m_form->App().Watcher().Rules();
        // The matcher is given the blank entries too, so it is the matching that has to pass over
        // them. The empty string occurs in every text, and treating it as a word would catch both
        // harmless titles below.
        QCOMPARE(rules.Keywords(), ListEntries());
        for (const QString &innocent : {QStringLiteral("首页"), QStringLiteral("新人报到")})
            QCOMPARE(rules.Classify(innocent, NormaliseLinkText(innocent)).action, MatchAction::None);
        QCOMPARE(
            rules.Classify(QStringLiteral("刷单赚钱"), NormaliseLinkText(QStringLiteral("刷单赚钱"))).action,
            MatchAction::Send);

        // Adding a word rewrites the whole file, which is where a blank line could get lost or
        // doubled. The entry of two spaces is not empty and so is not in the count of one.
        TypeKeyword(QStringLiteral("加微信"));
        QCOMPARE(sorvane::LoadKeywords(m_dataPath), ListEntries());
        QCOMPARE(sorvane::LoadKeywords(m_dataPath).count(QString()), 1);
    }

    // data.dat there but not readable (a folder by that name stops root too): the list is empty,
    // the status line says why in red, and nothing is saved over it; a word added is kept in memory.
    void anUnreadableKeywordFileIsNeverWrittenOver()
    {
        // A folder now stands where the file should be, so the window is opened without an image.
        // The file inside would show any attempt to clear the folder away.
        QVERIFY(QDir().mkpath(m_dataPath));
        WriteFile(m_dataPath + QStringLiteral("/inside"), "kept");
        OpenWithKeywordFile();
        QVERIFY(m_form->App().KeywordFileUnreadable());
        QVERIFY(ListEntries().isEmpty());
        auto *label4 = Child<QLabel>("Label4");
        QTRY_VERIFY(label4->text().contains(QStringLiteral("词汇文件无法读取")));
        QVERIFY(label4->toolTip().contains(QStringLiteral("同名的文件夹")));
        QCOMPARE(label4->palette().color(QPalette::WindowText), StatusLine::WarningColor());

        TypeKeyword(QStringLiteral("刷单"));
        QCOMPARE(ListEntries(), QStringList{QStringLiteral("刷单")});
        QVERIFY(QFileInfo(m_dataPath).isDir());
        QCOMPARE(ReadFile(m_dataPath + QStringLiteral("/inside")), QByteArray("kept"));
        // Typing a word is also the moment when a save would be due, so the tooltip must now say
        // that none took place.
        QTRY_VERIFY(label4->toolTip().contains(QStringLiteral("没有保存")));
        // The word is in force all the same.
        QCOMPARE(m_form->App().Watcher().Rules().Keywords(), QStringList{QStringLiteral("刷单")});
        const auto lines = HistoryLines();
        QVERIFY(!lines.isEmpty());
        // The failed load has to be the first line of the history, ahead of anything the added
        // word may cause.
        QVERIFY(lines[0].value("message").toString().contains(QStringLiteral("词汇文件无法读取")));
    }

    void tickedKeywordsAreDeleted()
    {
        OpenWithKeywordFile(KeywordFileImage({"a", "b", "c", "d"}));
        auto *list = Child<QListWidget>("List1");
        auto *command3 = Child<QPushButton>("Command3");
        QVERIFY(command3->isEnabled());
        for (int i = 0; i < list->count(); ++i)
            QCOMPARE(list->item(i)->checkState(), Qt::Unchecked);

        // The first and the last row are ticked, because taking out row 0 moves "d" from row 3 to
        // row 2. A deletion that went on with the old row numbers would miss it.
        list->item(0)->setCheckState(Qt::Checked);
        list->item(3)->setCheckState(Qt::Checked);
        QTest::mouseClick(command3, Qt::LeftButton);
        QCOMPARE(ListEntries(), (QStringList{"b", "c"}));
        // Deleting switches the button off, which guards against a second press by accident.
        QVERIFY(!command3->isEnabled());
        QCOMPARE(ReadFile(m_dataPath), QByteArray("2\r\nb\r\nc\r\n"));

        // Disabled until the list is clicked, whether or not anything gets ticked.
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // The click lands well below the two rows left, so it ticks nothing and still has to
        // enable the button.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(150, 400));
        QVERIFY(command3->isEnabled());

        list->item(0)->setCheckState(Qt::Checked);
        list->item(1)->setCheckState(Qt::Checked);
        QTest::mouseClick(command3, Qt::LeftButton);
        QCOMPARE(list->count(), 0);
        QCOMPARE(ReadFile(m_dataPath), QByteArray("0\r\n\r\n"));
    }

    void deleteWithNothingTickedRewritesTheSameFile()
    {
        // The count of 2 leaves "extra" out of the list. Deletion with nothing ticked still saves,
        // so the file comes back sorted and without that third line.
        OpenWithKeywordFile(QByteArray("2\r\nb\r\na\r\nextra\r\n"));
        Child<QPushButton>("Command3")->click();
        QCOMPARE(ReadFile(m_dataPath), QByteArray("2\r\na\r\nb\r\n"));
        QVERIFY(!Child<QPushButton>("Command3")->isEnabled());
    }

    void fullListKeepsTheWordInTheBox()
    {
        // The list is filled exactly to its capacity, so the next word is the first one too many.
        QStringList entries;
        for (int i = 0; i < MaxKeywordEntries; ++i)
            entries.append(QStringLiteral("词%1").arg(i));
        OpenWithKeywordFile(KeywordFileImage(entries));
        QCOMPARE(Child<QListWidget>("List1")->count(), MaxKeywordEntries);
        const QByteArray before = ReadFile(m_dataPath);
        TypeKeyword(QStringLiteral("再来一个"));
        // A stored word empties the box, a refused one stays in it, so the user does not lose what
        // was typed. The file is not written either.
        QCOMPARE(Child<QLineEdit>("Text2")->text(), QStringLiteral("再来一个"));
        QCOMPARE(Child<QListWidget>("List1")->count(), MaxKeywordEntries);
        QCOMPARE(ReadFile(m_dataPath), before);
    }

    void noFileNoChangeCreatesNoFile()
    {
        // Loading, browsing and closing change no word, so none of them may leave an empty
        // data.dat behind.
        m_form->App().LoadKeywords();
        m_form->OpenStartPage();
        QTRY_VERIFY_WITH_TIMEOUT(m_server->Received("GET /start"), 15000);
        m_form->close();
        QVERIFY(!QFile::exists(m_dataPath));
    }

    void exitAndCloseEndTheProgramWritingNothing()
    {
        OpenWithKeywordFile(QByteArray("1\r\nx\r\n"));
        int ends = 0;
        // The callback takes the place of really ending the program, so the test goes on running
        // and can count the requests. The Exit button and closing the window each make one.
        m_form->SetEndProgram([&ends] { ++ends; });
        m_form->show();
        Child<QPushButton>("Command4")->click();
        QCOMPARE(ends, 1);
        m_form->close(); // no question asked: the request is never refused
        QCOMPARE(ends, 2);
        QVERIFY(!m_form->isVisible());
        // With no change to the list there is nothing to save on the way out, so the bytes stay as
        // they were.
        QCOMPARE(ReadFile(m_dataPath), QByteArray("1\r\nx\r\n"));
    }

    void aReadCompletingAtExitSendsNothing()
    {
        WebBrowser *browser1 = m_form->Browser1();
        browser1->Navigate(QString::fromStdString(m_server->Host()) + "/anchors");
        QTRY_VERIFY_WITH_TIMEOUT(browser1->Document() != nullptr, 15000);
        // The word goes straight to the watcher, bypassing the list and its file, since only the
        // scan matters here.
        m_form->App().Watcher().SetKeywords({QStringLiteral("vip会员")});
        // The page's read completes again just as the window goes, after the deleting browser:
        // a scan then would send its topic to a browser that is gone.
        bool completed = false;
        bool sent = false;
        // A topic sent changes the window's title to the new count, so a title change during the
        // teardown would betray a sending.
        connect(m_form.get(), &QWidget::windowTitleChanged, this, [&sent] { sent = true; });
        // Browser1 is the context of this connection, so the handler runs only if it outlives the
        // deleting browser. Were the order of destruction reversed, "completed" would stay false
        // and the test would fail instead of passing without having tried anything.
        connect(m_form->Browser2(), &QObject::destroyed, browser1, [browser1, &completed] {
            completed = true;
            emit browser1->DownloadComplete();
        });
        // Destroys the window at once, and with it the browsers, which fires the handler above.
        m_form.reset();
        QVERIFY(completed);
        QVERIFY(!sent);
    }

    void aFailedKeywordSaveShowsInTheStatusLine()
    {
        // data.dat under a regular file: nobody can write there, root included.
        WriteFile(m_dir->filePath(QStringLiteral("blocker")), "x");
        // Changed before the window is made, because the window takes its keyword path from here.
        m_dataPath = m_dir->filePath(QStringLiteral("blocker/data.dat"));
        OpenWithKeywordFile();
        auto *label4 = Child<QLabel>("Label4");
        // The usual hint must still be there after loading: a file that does not exist yet is no
        // reason for a warning.
        QVERIFY(label4->text().contains(QStringLiteral("双击")));
        TypeKeyword(QStringLiteral("刷单"));
        QVERIFY(ListEntries().contains(QStringLiteral("刷单")));
        QTRY_VERIFY(label4->text().contains(QStringLiteral("词汇未能保存")));
        QCOMPARE(label4->palette().color(QPalette::WindowText), StatusLine::WarningColor());
        const auto lines = HistoryLines();
        // One line for the failed save and none for the load before it.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value("event").toString(), QStringLiteral("keywords-not-saved"));
        QVERIFY(lines[0].value("message").toString().contains(QStringLiteral("blocker")));
        // Why, in plain words, in the history and under the browser.
        QVERIFY(lines[0].value("message").toString().startsWith(QStringLiteral("文件夹不存在")));
        QVERIFY(label4->text().contains(QStringLiteral("文件夹不存在")));

        // The next save that works takes the warning away.
        m_form->App().SetKeywordSavePath(m_dir->filePath(QStringLiteral("data.dat")));
        TypeKeyword(QStringLiteral("加微信"));
        QTRY_VERIFY(!label4->text().contains(QStringLiteral("词汇未能保存")));
        QCOMPARE(sorvane::LoadKeywords(m_dir->filePath(QStringLiteral("data.dat"))).size(), 2);
    }

    void aSaveTheProgramFolderRefusesGoesToTheUsersFolder()
    {
        WriteFile(m_dir->filePath(QStringLiteral("blocker")), "x");
        m_dataPath = m_dir->filePath(QStringLiteral("blocker/data.dat"));
        MakeForm();
        const QString fallback = m_dir->filePath(QStringLiteral("home/sorvane/data.dat"));
        // Set before loading, so it is known by the time the first word has to be saved.
        m_form->App().SetKeywordFallbackPath(fallback);
        m_form->App().LoadKeywords();
        auto *label4 = Child<QLabel>("Label4");
        TypeKeyword(QStringLiteral("刷单"));
        QCOMPARE(sorvane::LoadKeywords(fallback), QStringList{QStringLiteral("刷单")});
        // The save path itself moves to the fallback, so later saves go there directly.
        QCOMPARE(m_form->App().KeywordSavePath(), fallback);
        // The matching rules go with the list.
        QVERIFY(QFile::exists(m_dir->filePath(QStringLiteral("home/sorvane/sorvane.conf"))));
        // The new place is told in the tooltip without the warning colour, since the words were
        // saved after all.
        QTRY_VERIFY(label4->toolTip().contains(QDir::toNativeSeparators(fallback)));
        QVERIFY(!label4->text().contains(QStringLiteral("词汇未能保存")));
        QVERIFY(label4->palette().color(QPalette::WindowText) != StatusLine::WarningColor());

        // The second word must join the first in the fallback file without adding another line to
        // the history.
        TypeKeyword(QStringLiteral("加微信"));
        QCOMPARE(sorvane::LoadKeywords(fallback).size(), 2);
        const auto lines = HistoryLines();
        QCOMPARE(lines.size(), 1); // the move is noted once
        QCOMPARE(lines[0].value("event").toString(), QStringLiteral("warning"));
        QVERIFY(lines[0].value("message").toString().contains(QDir::toNativeSeparators(fallback)));
        QVERIFY(lines[0].value("message").toString().contains(QStringLiteral("文件夹不存在")));
    }

    void theRulesWindowOpensFromTheListAndLabel5AndTheWatcherFollowsIt()
    {
        m_form->App().LoadKeywords();
        m_form->show();
        QVERIFY(!Child<QLabel>("Label5")->toolTip().isEmpty());
        QTest::mouseDClick(Child<QLabel>("Label5"), Qt::LeftButton);
        auto *rules = m_form->findChild<RulesWindow *>();
        QVERIFY(rules);
        QTRY_VERIFY(rules->isVisible());
        // Hidden again, so that the window can only be visible later because the menu opened it.
        rules->hide();

        // List1's context menu: its one entry opens the window again.
        QTimer::singleShot(200, [] {
            if (QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                QVERIFY(!menu->actions().isEmpty());
                menu->actions().first()->trigger();
                menu->close();
            }
        });
        auto *list1 = Child<QListWidget>("List1");
        emit list1->customContextMenuRequested(QPoint(5, 5));
        QTRY_VERIFY(rules->isVisible());

        // Disguised words are only recorded by default. One click has to change the watcher's
        // settings at once and the file as well, without a separate step to confirm.
        QCOMPARE(m_form->App().Watcher().Rules().CurrentSettings().disguised, DisguisedAction::Record);
        testing::Child<QRadioButton>(rules, "DisguisedDelete")->click();
        QCOMPARE(m_form->App().Watcher().Rules().CurrentSettings().disguised, DisguisedAction::Delete);
        QVERIFY(ReadFile(m_dir->filePath(QStringLiteral("sorvane.conf"))).contains("disguised=delete"));
    }

    void topicsWithoutDeleteLinkWarnThatTheLoginIsNotTheOwners()
    {
        m_form->App().Watcher().SetKeywords({QStringLiteral("vip会员")});
        m_form->show();
        Child<QLineEdit>("Text1")->setText(QStringLiteral("nolink"));
        Child<QPushButton>("Command1")->click();
        auto *label4 = Child<QLabel>("Label4");
        // Only the first eight characters of the message are looked for, so the label may word the
        // rest differently. The wait is long because three topics have to be tried before the
        // warning comes.
        QTRY_VERIFY_WITH_TIMEOUT(label4->text().contains(LoggedOutMessage().left(8)), 30000);
        QCOMPARE(label4->palette().color(QPalette::WindowText), StatusLine::WarningColor());
        QStringList events;
        // Joins event, reason and the last part of the address, with nothing between the last two:
        // topic 11 gives "undeletable no-delete-link11". A sending has no reason and gives "sent
        // 11", and the warning has neither and ends in its space.
        for (const QJsonObject &line : HistoryLines())
            events.append(line.value("event").toString() + QLatin1Char(' ') + line.value("reason").toString()
                          + line.value("address").toString().section(QLatin1Char('/'), -1));
        // Each topic is settled before the next one is sent, and the warning follows only after
        // the third without a delete link.
        QCOMPARE(events, (QStringList{"sent 11", "undeletable no-delete-link11", "sent 12",
                                      "undeletable no-delete-link12", "sent 13",
                                      "undeletable no-delete-link13", "warning "}));
        QCOMPARE(HistoryLines().last().value("forum").toString(), QStringLiteral("nolink"));
    }
};

SORVANE_TEST_MAIN(Form1Test)
{
    // Qt WebEngine needs some of its setup done before the application object exists, so this call
    // has to stay first. The test object is declared after the application and is therefore
    // destroyed before it, as widgets require.
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "Form1Test.moc"
