// The window's ways of reaching a moderator who is not looking at it: the tray icon, desktop
// notifications, the pressed-in Start or Stop, and the figures of the day they show.
#include "shell/Form1.h"

#include "rules/MatchRules.h"
#include "shell/Notifier.h"
#include "shell/RulesPreview.h"
#include "shell/RulesWindow.h"
#include "shell/StatusLine.h"
#include "shell/TrayIcon.h"

#include <QPushButton>
#include <QTimer>

namespace sorvane {

void Form1::ConnectTray()
{
    connect(m_tray, &TrayIcon::StartRequested, this, &Form1::Start);
    connect(m_tray, &TrayIcon::StopRequested, this, &Form1::Stop);
    connect(m_tray, &TrayIcon::WatchOnlyRequested, this, &Form1::SetWatchOnly);
    connect(m_tray, &TrayIcon::ShowWindowRequested, this, &Form1::ShowWindow);
    connect(m_tray, &TrayIcon::HistoryRequested, this, &Form1::ShowHistory);
    connect(m_tray, &TrayIcon::RulesRequested, this, &Form1::ShowRules);
    connect(m_status, &StatusLine::AttentionChanged, m_tray, &TrayIcon::SetAttention);
    connect(m_notifier, &Notifier::ShowWindowRequested, this, &Form1::ShowWindow);
    connect(m_timer1, &QTimer::timeout, this, &Form1::RollDay);
    ShowRunState();
    RollDay();
}

void Form1::ShowRunState()
{
    // The button in force stays pressed in; both stay enabled, so Start again takes a new forum
    // name and the keyboard's order through the window is the same in either state.
    m_command1->setChecked(m_running);
    m_command2->setChecked(!m_running);
    m_tray->SetRunning(m_running);
}

void Form1::ShowWindow()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void Form1::SetWatchOnly(bool on)
{
    // The switch lives with the matching rules: they save it and answer with RulesChanged.
    MatchRules *rules = EnsureMatchRules();
    MatchSettings settings = rules->Settings();
    if (settings.watchOnly == on)
        return;
    settings.watchOnly = on;
    if (!on
        && !SendGateFor().Allow(m_review, rules->Rules().WithSettings(settings), rules->Rules(),
                                QStringLiteral("关闭试运行"), this))
        return;
    rules->SetSettings(settings);
}

void Form1::SetReviewQueueLength(int length, const QString &firstTitle)
{
    m_tray->SetReviewQueueLength(length);
    m_notifier->SetReviewQueueLength(length, firstTitle);
}

void Form1::CountToday(const TopicEvent &event)
{
    RollDay();
    if (event.kind == TopicEvent::Kind::Gone)
        ++m_goneToday;
    else if (event.kind == TopicEvent::Kind::Undeletable)
        ++m_givenUpToday;
    else
        return;
    ShowToday();
}

void Form1::RollDay()
{
    // A quiet night still starts the day at zero.
    const QDate today = QDate::currentDate();
    if (today == m_today)
        return;
    m_today = today;
    m_goneToday = 0;
    m_givenUpToday = 0;
    m_goneBeforeStart = 0;
    m_givenUpBeforeStart = 0;
    if (m_review)
        CountTodayBeforeStart(true);
    ShowToday();
}

void Form1::CountTodayBeforeStart(bool rebuilt)
{
    // Only a whole read says what was there before; lines added since are this run's, counted as
    // they come.
    if (!rebuilt || !m_today.isValid())
        return;
    const qint64 midnight = QDateTime(m_today, QTime(0, 0)).toMSecsSinceEpoch();
    const TopicHistory::Counts before = m_review->History().CountsBetween(midnight, m_startedAtMs);
    m_goneBeforeStart = before.gone;
    m_givenUpBeforeStart = before.givenUp;
    ShowToday();
}

void Form1::ShowToday()
{
    m_tray->SetToday(GoneToday(), GivenUpToday());
    m_status->SetToday(GoneToday(), GivenUpToday());
}

void Form1::WatchOnlyChanged()
{
    m_watchOnly = m_matchRules->Settings().watchOnly;
    m_tray->SetWatchOnly(m_watchOnly);
    m_status->SetWatchOnly(m_watchOnly);
}

void Form1::RulesNoticeChanged(const QString &notice)
{
    m_status->SetRulesNotice(notice);
    SetFileTrouble(RulesTrouble, notice.isEmpty() ? QString() : QStringLiteral("匹配规则：") + notice);
}

void Form1::SetFileTrouble(FileTrouble which, const QString &detail)
{
    if (!detail.isEmpty()) {
        m_fileTroubles |= which;
        m_notifier->Notify(NoticeKind::FileProblem, detail);
        return;
    }
    m_fileTroubles &= ~which;
    if (m_fileTroubles == 0)
        m_notifier->Clear(NoticeKind::FileProblem);
}

} // namespace sorvane
