// What the Moderator says, shown: the status line under the browser, the title, the tray icon, the
// desktop notifications and the pressed-in Start or Stop.
#include "shell/mainwindow/Form1.h"

#include "rules/MatchRules.h"
#include "shell/desktop/Notifier.h"
#include "shell/desktop/TrayIcon.h"
#include "shell/mainwindow/StatusLine.h"
#include "shell/ruleswindow/RulesPreview.h"
#include "shell/ruleswindow/RulesWindow.h"

#include <QPushButton>
#include <QTimer>

namespace sorvane {

// Needs the Moderator, tray, status line and notifier to exist already, since it connects them and
// reads the current state at its end. Requests from the tray run the window's own methods, while
// the Moderator's signals update the displays, so what is shown follows the Moderator's state and
// not the request.
void Form1::ConnectDesktop()
{
    Moderator *app = m_app.get();
    connect(m_tray, &TrayIcon::StartRequested, this, &Form1::Start);
    connect(m_tray, &TrayIcon::StopRequested, this, &Form1::Stop);
    connect(m_tray, &TrayIcon::WatchOnlyRequested, this, &Form1::SetWatchOnly);
    connect(m_tray, &TrayIcon::ShowWindowRequested, this, &Form1::ShowWindow);
    connect(m_tray, &TrayIcon::HistoryRequested, this, &Form1::ShowHistory);
    connect(m_tray, &TrayIcon::RulesRequested, this, &Form1::ShowRules);
    connect(m_status, &StatusLine::AttentionChanged, m_tray, &TrayIcon::SetAttention);
    connect(m_notifier, &Notifier::ShowWindowRequested, this, &Form1::ShowWindow);

    connect(app, &Moderator::RunningChanged, this, [this](bool running) {
        m_status->SetRunning(running);
        ShowRunState(running);
    });
    connect(app, &Moderator::SentCountChanged, this, [this](std::int32_t count) {
        setWindowTitle(TitleFor(count));
        m_tray->SetSentCount(count);
    });
    // Shared by the TodayChanged signal and the first fill at the end of this method, so tray and
    // status line get the same pair of numbers.
    const auto today = [this](int gone, int givenUp) {
        m_tray->SetToday(gone, givenUp);
        m_status->SetToday(gone, givenUp);
    };
    connect(app, &Moderator::TodayChanged, this, today);
    connect(app, &Moderator::QueueLengthChanged, this, [this](int length, const QString &firstTitle) {
        m_status->SetQueueLength(length);
        SetReviewQueueLength(length, firstTitle);
    });
    connect(app, &Moderator::WatchOnlyChanged, this, [this](bool on) {
        m_tray->SetWatchOnly(on);
        m_status->SetWatchOnly(on);
    });
    connect(app, &Moderator::RulesNoticeChanged, m_status, &StatusLine::SetRulesNotice);

    connect(app, &Moderator::ForumPageStatusChanged, this, [this](const ForumPageStatus &status) {
        m_status->SetForumPage(status);
        // A status of 0 or less means there is no HTTP code to show. With 503 the notice's text
        // ends in （HTTP 503）, otherwise in （没有应答）.
        const QString answer = status.httpStatus > 0 ? QStringLiteral("HTTP %1").arg(status.httpStatus)
                                                     : QStringLiteral("没有应答");
        // Called for every status, not just bad ones: any kind other than BackingOff passes false,
        // which tells the notifier that the failing state no longer holds.
        m_notifier->SetForumPageFailing(status.kind == ForumPageStatus::Kind::BackingOff,
                                        m_app->ForumPageAddress() + QStringLiteral("（") + answer
                                            + QStringLiteral("）"));
    });
    // A negative count stands for a page that could not be read; 0 is still a page that was read,
    // one without anchors.
    connect(app, &Moderator::ForumPageRead, this, [this](int anchors) {
        if (anchors < 0)
            m_status->PageUnreadable();
        else
            m_status->PageRead(anchors);
    });
    connect(app, &Moderator::LoggedOutChanged, this, [this](bool loggedOut, LoggedOutSign sign) {
        m_status->SetLoggedOutWarning(loggedOut, sign);
        if (loggedOut)
            m_notifier->Notify(NoticeKind::SessionExpired, LoggedOutReason(sign));
        else
            m_notifier->Clear(NoticeKind::SessionExpired);
    });

    connect(app, &Moderator::Recorded, m_status, &StatusLine::Event);
    connect(app, &Moderator::HistoryWriteFailed, m_status, &StatusLine::HistoryWriteFailed);
    connect(app, &Moderator::HistoryWritten, m_status, &StatusLine::HistoryWritten);
    connect(app, &Moderator::KeywordsSaved, m_status, &StatusLine::KeywordSaveSucceeded);
    connect(app, &Moderator::KeywordFileUnreadableChanged, m_status, &StatusLine::KeywordFileUnreadable);
    // An empty detail means the problem is over and takes the notice back; any other text is shown
    // as the notice.
    connect(app, &Moderator::FileProblemChanged, this, [this](const QString &detail) {
        if (detail.isEmpty())
            m_notifier->Clear(NoticeKind::FileProblem);
        else
            m_notifier->Notify(NoticeKind::FileProblem, detail);
    });

    // The signals above report changes from now on, so the state the Moderator already has is
    // shown once by hand. Without this neither button would be set as pressed until the first
    // change.
    ShowRunState(app->Running());
    today(app->GoneToday(), app->GivenUpToday());
}

void Form1::ShowRunState(bool running)
{
    // The button in force stays pressed in; both stay enabled, so Start again takes a new forum
    // name and the keyboard's order through the window is the same in either state.
    m_command1->setChecked(running);
    m_command2->setChecked(!running);
    m_tray->SetRunning(running);
}

void Form1::ShowWindow()
{
    // show() alone leaves a minimized window minimized, so that state is undone first. The calls
    // after it cover a window that is hidden or behind others.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void Form1::SetWatchOnly(bool on)
{
    // The switch lives with the matching rules: they save it and answer with RulesChanged.
    MatchRules &rules = m_app->Rules();
    // A copy: nothing changes in the rules until SetSettings at the end, so returning early leaves
    // watch-only as it was.
    MatchSettings settings = rules.Settings();
    if (settings.watchOnly == on)
        return;
    settings.watchOnly = on;
    // Turning it on sends nothing, so the preview is skipped by the short circuit. Turning it off
    // hands the gate the rules as they would become and as they are now, along with the queue; if
    // it does not allow the change, the method ends before anything is stored.
    if (!on
        && !SendGateFor().Allow(&m_app->Review(), rules.Rules().WithSettings(settings), rules.Rules(),
                                QStringLiteral("关闭试运行"), this))
        return;
    rules.SetSettings(settings);
}

void Form1::SetReviewQueueLength(int length, const QString &firstTitle)
{
    m_tray->SetReviewQueueLength(length);
    m_notifier->SetReviewQueueLength(length, firstTitle);
}

} // namespace sorvane
