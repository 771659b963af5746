// The review queue with the real window against the practice forum: disguised topics the tool only
// recorded wait in the history window's 待审 tab, and each of its decisions does what it says.

#include "app/ReviewQueue.h"
#include "TestProgram.h"
#include "WindowTest.h"
#include "rules/MatchRules.h"
#include "shell/Startup.h"
#include "shell/historywindow/DecisionUndo.h"
#include "shell/historywindow/HistoryWindow.h"
#include "shell/historywindow/ReviewQueueModel.h"
#include "shell/historywindow/ReviewQueuePage.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace sorvane;
using sorvane::testing::MainForum;
using sorvane::testing::WaitFor;
using sorvane::testing::WindowTest;

namespace {
// Upper limit, in milliseconds, for the waits on a queued topic, a deletion or a logged event.
constexpr int QueuedTimeoutMs = 60000;
} // namespace

class ReviewQueueTest : public WindowTest
{
    Q_OBJECT

    // Disguised spellings only recorded, as a new moderator starts.
    void OpenRecordingWindow()
    {
        // The settings have to be on disk before OpenWindow, because the window is meant to start
        // with them. The restarts further down call OpenWindow directly and write no settings of
        // their own.
        QFile file(m_dir->filePath(QStringLiteral("sorvane.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[matching]\ndisguised=record\nwatchOnly=false\n");
        // Closing writes out what QFile still buffers; left to the destructor, that would happen
        // only after the window had opened and logged in.
        file.close();
        OpenWindow();
        LogIn();
    }

    ReviewQueuePage *Page()
    {
        // The history window is opened on first use. A restart replaces m_form, so callers ask for
        // the page again instead of keeping the pointer.
        if (!m_form->HistoryView())
            m_form->ShowHistory();
        return m_form->HistoryView()->QueuePage();
    }
    // The queue's row of the topic with this link text, or -1.
    int RowOf(const QString &text)
    {
        // Compares the whole link text, full-width letters included. A row number holds only until
        // the queue changes, so the cases look it up right before selecting.
        ReviewQueueModel *model = Page()->Model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->Topic(row).Text() == text)
                return row;
        }
        return -1;
    }
    bool Queued(const QString &text) { return RowOf(text) >= 0; }
    void Press(const char *button)
    {
        // The button is found by its object name. A click on a disabled button does nothing, so
        // without the check the case would fail later, at a less telling place.
        auto *pressed = Page()->findChild<QPushButton *>(QLatin1String(button));
        QVERIFY(pressed && pressed->isEnabled());
        QTest::mouseClick(pressed, Qt::LeftButton);
    }
    QString Diagnosis(qint64 id)
    {
        // This overload hides the base class's Diagnosis without arguments, hence the qualified
        // call.
        return WindowTest::Diagnosis() + QStringLiteral("\n  events: ")
               + EventsOf(id).join(QStringLiteral(", "));
    }

private slots:
    void init() { StartQuietForum(); }
    void cleanup() { CloseAll(); }

    void deleteSendsAQueuedTopicToTheDeletingBrowser()
    {
        OpenRecordingWindow();
        const QString title = QStringLiteral("ＶＩＰ会员限时免费领");
        const qint64 spam = PostTopic(title, httplib::Params{{"disguised", "1"}});
        // A page still listing a topic once the spam is gone is what tells the tool it went.
        const qint64 innocent = PostTopic(QStringLiteral("新人报到，请多关照"));
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return Queued(title); }, QueuedTimeoutMs), qPrintable(Diagnosis(spam)));
        QVERIFY(!IsDeleted(spam));

        Page()->SelectRows({RowOf(title)});
        Press("ReviewDelete");
        // Press has returned with the question still open, so it can be read and answered from
        // here.
        QMessageBox *confirmation = Page()->DeleteConfirmation();
        QVERIFY(confirmation && confirmation->informativeText().contains(title));
        confirmation->button(QMessageBox::Yes)->click();

        QVERIFY2(WaitFor([&] { return IsDeleted(spam); }, QueuedTimeoutMs), qPrintable(Diagnosis(spam)));
        // Only the first two events are compared, since the check that the topic is gone may
        // already have added another by now.
        QCOMPARE(EventsOf(spam).mid(0, 2),
                 (QStringList{QStringLiteral("suspect disguised"), QStringLiteral("sent manual")}));
        QVERIFY(!Queued(title));
        QCOMPARE(m_form->windowTitle(), Form1::TitleFor(1));
        // Its own page, looked at again after the click, answers that it is gone.
        QVERIFY2(WaitFor([&] { return EventsOf(spam).contains(QStringLiteral("gone")); }, QueuedTimeoutMs),
                 qPrintable(Diagnosis(spam)));
        QVERIFY(!IsDeleted(innocent));
        for (const QString &page : std::as_const(m_topicPages)) {
            if (page.contains(QStringLiteral("/p/")))
                QVERIFY2(page.contains(QStringLiteral("/p/%1").arg(spam)), qPrintable(page));
        }
    }

    void anExceptionSparesAQueuedTopic()
    {
        OpenRecordingWindow();
        // Both titles contain ＶＩＰ会员 and get queued, but 会员续费 stands only in the innocent one. That
        // phrase as an exception should therefore take out one row and leave the other.
        const QString innocent = QStringLiteral("ＶＩＰ会员续费问题求助");
        const QString spam = QStringLiteral("ＶＩＰ会员限时免费领");
        const qint64 innocentId = PostTopic(innocent);
        const qint64 spamId = PostTopic(spam, httplib::Params{{"disguised", "1"}});
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return Queued(innocent) && Queued(spam); }, QueuedTimeoutMs),
                 qPrintable(Diagnosis(innocentId)));

        Page()->SelectRows({RowOf(innocent)});
        Press("ReviewException");
        QDialog *editor = Page()->ExceptionEditor();
        QVERIFY(editor && editor->isVisible());
        // The editor opens with the whole title as its phrase; the case cuts it to the part worth
        // excepting and confirms with Return.
        QCOMPARE(Page()->ExceptionPhrase()->text(), innocent);
        Page()->ExceptionPhrase()->setText(QStringLiteral("会员续费"));
        QTest::keyClick(Page()->ExceptionPhrase(), Qt::Key_Return);
        QTRY_VERIFY(!Page()->ExceptionEditor());

        QVERIFY(!Queued(innocent));
        QVERIFY(Queued(spam));
        QVERIFY(m_form->App().Rules().Exceptions().contains(QStringLiteral("会员续费")));
        // More readings of the forum page have to pass before the next checks mean anything, since
        // each could record the innocent topic again. Its log must still hold just the one first
        // event.
        QVERIFY2(ForumPageReadsGoOn(), qPrintable(Diagnosis(spamId)));
        QVERIFY(!Queued(innocent));
        QVERIFY(!IsDeleted(innocentId));
        QCOMPARE(EventsOf(innocentId), QStringList{QStringLiteral("suspect disguised")});
        QVERIFY(!IsDeleted(spamId));
    }

    void aDismissedTopicIsNotQueuedAgain()
    {
        OpenRecordingWindow();
        const QString innocent = QStringLiteral("ＶＩＰ会员交流群的规矩");
        const qint64 id = PostTopic(innocent);
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return Queued(innocent); }, QueuedTimeoutMs), qPrintable(Diagnosis(id)));
        QCOMPARE(m_form->HistoryView()->windowTitle(), QStringLiteral("删帖记录 — 待审 1"));

        Page()->SelectRows({RowOf(innocent)});
        Press("ReviewDismiss");
        QCOMPARE(EventsOf(id),
                 (QStringList{QStringLiteral("suspect disguised"), QStringLiteral("dismissed")}));
        QVERIFY(!Queued(innocent));
        QCOMPARE(m_form->HistoryView()->windowTitle(), QStringLiteral("删帖记录"));

        // The next run records the topic again when it reads the forum page, and it stays out.
        m_form.reset();
        // The window goes first, because a Qt WebEngine profile has to outlive the pages that use
        // it.
        m_profile.reset();
        OpenWindow();
        LogIn();
        StartWatching(MainForum);
        // Two events come from the first run and the third from this one, so the log outlasts a
        // restart. Without this wait an empty queue would prove nothing, as the page might not
        // have been read yet.
        QVERIFY2(WaitFor([&] { return EventsOf(id).size() == 3; }, QueuedTimeoutMs),
                 qPrintable(Diagnosis(id)));
        QCOMPARE(EventsOf(id).constLast(), QStringLiteral("suspect disguised"));
        QVERIFY2(ForumPageReadsGoOn(), qPrintable(Diagnosis(id)));
        QVERIFY(!Queued(innocent));
        QCOMPARE(m_form->App().Review().Length(), 0);
        QVERIFY(!IsDeleted(id));
    }

    // 不是垃圾 taken back with the undo line's 撤销: the topic waits again, in this run and the next.
    void anUndoneDismissalQueuesTheTopicAgainAfterARestart()
    {
        OpenRecordingWindow();
        const QString spam = QStringLiteral("ＶＩＰ会员免费送，加群");
        const qint64 id = PostTopic(spam, httplib::Params{{"disguised", "1"}});
        StartWatching(MainForum);
        QVERIFY2(WaitFor([&] { return Queued(spam); }, QueuedTimeoutMs), qPrintable(Diagnosis(id)));

        Page()->SelectRows({RowOf(spam)});
        Press("ReviewDismiss");
        QVERIFY(!Queued(spam));
        DecisionUndo *undo = m_form->HistoryView()->Undo();
        QVERIFY(undo->isVisible());
        QVERIFY2(undo->Text().contains(spam), qPrintable(undo->Text()));
        QTest::mouseClick(undo->findChild<QPushButton *>(QStringLiteral("DecisionUndoButton")),
                          Qt::LeftButton);
        // No waiting here: the click on the undo button has to put the topic back before it
        // returns.
        QVERIFY(Queued(spam));
        QCOMPARE(EventsOf(id), (QStringList{QStringLiteral("suspect disguised"), QStringLiteral("dismissed"),
                                            QStringLiteral("restored")}));

        m_form.reset();
        m_profile.reset();
        OpenWindow();
        LogIn();
        // StartWatching is not called in this run, so the topic has to return to the queue without
        // it.
        QVERIFY2(WaitFor([&] { return Queued(spam); }, QueuedTimeoutMs), qPrintable(Diagnosis(id)));
        QCOMPARE(m_form->HistoryView()->windowTitle(), QStringLiteral("删帖记录 — 待审 1"));
        QVERIFY(!IsDeleted(id));
    }
};

SORVANE_TEST_MAIN(ReviewQueueTest)
{
    // Qt WebEngine needs some of its settings made before the application object exists, so this
    // call stays ahead of QApplication.
    sorvane::PrepareBrowserEngine();
    QApplication app(argc, argv);
    ReviewQueueTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ReviewQueueTest.moc"
