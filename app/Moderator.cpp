// The tool's work on the cycle: every outcome goes from the cycle's hooks to the history, today's
// figures and the review queue, and out as signals.
#include "app/Moderator.h"

#include "engine/Browser.h"
#include "engine/ForumLinks.h"
#include "keywords/KeywordFile.h"
#include "keywords/KeywordFileLocation.h"
#include "keywords/KeywordOrder.h"
#include "rules/MatchRules.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>

namespace sorvane {

namespace {

// The history line of the moderator's decision on a queued topic.
HistoryEntry DecisionLine(const char *event, const QueuedTopic &topic)
{
    HistoryEntry entry;
    entry.event = QString::fromLatin1(event);
    entry.address = topic.address;
    entry.text = topic.text;
    entry.keyword = topic.keyword;
    return entry;
}

} // namespace

QString LoggedOutReason(LoggedOutSign sign)
{
    if (sign == LoggedOutSign::ForumPageLoggedOut)
        return QStringLiteral("论坛页面显示“登录”而不再显示“退出”或“注销”：登录已失效");
    if (sign == LoggedOutSign::LoginPage)
        return QStringLiteral("打开论坛页时被转到了登录页面：登录已失效");
    return QStringLiteral("连续 %1 个主题没有删除链接：可能未以吧主身份登录")
        .arg(LoggedOutDetector::LoggedOutAfterNoLinks);
}

QString LoggedOutMessage(LoggedOutSign sign)
{
    return LoggedOutReason(sign) + QStringLiteral("，请在网页里重新登录");
}

Moderator::Moderator(Browser &forum, Browser &topic, EventLoop &loop, QString forumHost, Files files,
                     QObject *parent, ReviewQueue::Reading reading)
    : QObject(parent)
    , m_forumHost(std::move(forumHost))
    , m_dataFilePath(std::move(files.keywords))
    , m_startedAtMs(QDateTime::currentMSecsSinceEpoch())
    , m_history(std::make_unique<HistoryRecorder>(files.history, [this] { return m_forumName; }))
    , m_review(new ReviewQueue(files.history, this, reading))
{
    m_cycle = std::make_unique<WatchCycle>(forum, topic, loop, m_forumHost, CycleHooks());
    ConnectReview();
    RollDay();
}

Moderator::~Moderator()
{
    // Nothing a browser still reports while the owner takes it down reaches the cycle.
    m_running = false;
}

WatchCycle::Hooks Moderator::CycleHooks()
{
    WatchCycle::Hooks hooks;
    hooks.running = [this] { return m_running; };
    hooks.report = [this](const TopicEvent &event) { Record(event); };
    hooks.warning = [this](const QString &message) { RecordWarning(message); };
    hooks.forumPageStatus = [this](const ForumPageStatus &status) { emit ForumPageStatusChanged(status); };
    hooks.pageRead = [this](int anchors) { emit ForumPageRead(anchors); };
    hooks.listed = [this](const QSet<QString> &topicKeys) { m_review->SetListed(topicKeys); };
    hooks.dismissed = [this](const QString &address, const QString &text) {
        return m_review->Dismissed(address, text);
    };
    hooks.countChanged = [this](std::int32_t count) {
        m_sentCount = count;
        emit SentCountChanged(count);
    };
    hooks.loggedOut = [this](bool on, LoggedOutSign sign) { LoggedOutWarning(on, sign); };
    return hooks;
}

void Moderator::Start(const QString &forumName)
{
    m_running = true;
    m_forumName = forumName;
    emit RunningChanged(true);
    m_cycle->Started(ForumPageAddress());
}

void Moderator::Stop()
{
    m_running = false;
    emit RunningChanged(false);
}

QString Moderator::ForumPageAddress() const
{
    return QStringLiteral("http://") + m_forumHost + QStringLiteral("/f?kw=") + m_forumName;
}

void Moderator::Tick()
{
    m_cycle->Tick();
    RollDay();
}

void Moderator::LoggedOutWarning(bool on, LoggedOutSign sign)
{
    if (on)
        RecordWarning(LoggedOutMessage(sign));
    emit LoggedOutChanged(on, sign);
}

// --- The list and its rules.

void Moderator::LoadKeywords()
{
    // The review queue as the last run left it (the history less the decisions), read with the
    // other files of start-up.
    m_review->Refresh();
    MatchRules *rules = EnsureMatchRules();
    KeywordLoadResult loaded = LoadKeywordFile(m_dataFilePath);
    if (loaded.failed) {
        // The list is not known: nothing is matched, and the file is never saved over this run.
        m_keywordFileUnreadable =
            SaveFailureText(FileWriteFailure(FileWriteError::ReadWithErrors, m_dataFilePath, loaded.reason));
        emit KeywordFileUnreadableChanged(*m_keywordFileUnreadable, false);
        RecordWarning(QStringLiteral("词汇文件无法读取：%1；词汇表为空，本次运行不会保存词汇")
                          .arg(*m_keywordFileUnreadable));
    }
    m_keywords = std::move(loaded.entries);
    SortKeywords(m_keywords);
    emit KeywordsLoaded();
    // The rules are built on a thread of their own and reach the watcher (ApplyRules) when they
    // are in force.
    rules->LoadKeywords(m_keywords);
}

Moderator::AddOutcome Moderator::AddKeyword(QString entry)
{
    // A full list keeps the word where it was typed rather than dropping it.
    if (m_keywords.size() >= MaxKeywordEntries)
        return AddOutcome::ListFull;
    // A pasted CR LF would split the word into two lines of the file under a count made for one;
    // a lone LF is a character the file keeps.
    entry.remove(QLatin1Char('\r'));
    // A blank word would tell no title apart.
    if (entry.isEmpty())
        return AddOutcome::Empty;
    if (entry.trimmed().isEmpty())
        return AddOutcome::Blank;
    const int position = SortedInsertIndex(m_keywords, entry);
    m_keywords.insert(position, entry);
    emit KeywordAdded(position);
    KeywordsChanged();
    SaveKeywords();
    return AddOutcome::Added;
}

void Moderator::RemoveKeywords(QList<int> positions)
{
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    QList<int> removed;
    for (int position : std::as_const(positions)) {
        if (position < 0 || position >= m_keywords.size())
            continue;
        m_keywords.removeAt(position);
        removed.append(position);
    }
    emit KeywordsRemoved(removed);
    KeywordsChanged();
    SaveKeywords();
}

void Moderator::SaveKeywords()
{
    // The file that could not be read keeps what it holds: the list lives in memory only.
    if (m_keywordFileUnreadable) {
        emit KeywordFileUnreadableChanged(*m_keywordFileUnreadable, true);
        return;
    }
    KeywordFileLocation location{m_dataFilePath, m_dataFilePath, m_keywordFallbackPath};
    const KeywordSaveOutcome outcome = sorvane::SaveKeywords(&location, m_keywords);
    m_dataFilePath = location.save;
    m_keywordFallbackPath = location.fallback;
    if (outcome.refused && outcome.saved) {
        RecordWarning(QStringLiteral("词汇已改存到 %1：程序文件夹无法写入，%2")
                          .arg(QDir::toNativeSeparators(m_dataFilePath), SaveFailureText(*outcome.refused)));
        // The matching rules live beside the list, wherever it goes.
        const MatchRulesPaths moved = MatchRulesPathsBeside(m_dataFilePath);
        m_rulesLocation = MatchRulesLocation{moved, moved};
        EnsureMatchRules()->MoveSaves(moved);
    }
    if (outcome.saved) {
        emit KeywordsSaved();
        SetFileTrouble(KeywordsTrouble, {});
        return;
    }
    // The list in memory is the one in use; the moderator must know data.dat does not hold it.
    HistoryEntry entry;
    entry.event = QString::fromLatin1(HistoryEvent::KeywordsNotSaved);
    entry.message = SaveFailureText(outcome.saved);
    if (outcome.refused)
        entry.message = SaveFailureText(*outcome.refused) + QStringLiteral("；") + entry.message;
    Record(entry);
    SetFileTrouble(KeywordsTrouble, QStringLiteral("词汇未能保存到 data.dat：") + entry.message);
}

void Moderator::KeywordsChanged()
{
    EnsureMatchRules()->SetKeywords(m_keywords);
}

MatchRules &Moderator::Rules()
{
    return *EnsureMatchRules();
}

MatchRules *Moderator::EnsureMatchRules()
{
    if (m_matchRules)
        return m_matchRules;
    if (!m_rulesLocation) {
        const MatchRulesPaths beside = MatchRulesPathsBeside(m_dataFilePath);
        m_rulesLocation = MatchRulesLocation{beside, beside};
    }
    // The one model of the rules: the watcher follows it, the rules window shows it.
    m_matchRules = new MatchRules(*m_rulesLocation, this);
    connect(m_matchRules, &MatchRules::RulesChanged, this, &Moderator::ApplyRules);
    connect(m_matchRules, &MatchRules::NoticeChanged, this, &Moderator::RulesNoticeRead);
    RulesNoticeRead(m_matchRules->Notice());
    // Until the list's rules are built the watcher matches nothing, under the settings read.
    m_cycle->Watcher().SetTopicPath(m_matchRules->Topics());
    ApplyRules();
    return m_matchRules;
}

void Moderator::RulesNoticeRead(const QString &notice)
{
    emit RulesNoticeChanged(notice);
    SetFileTrouble(RulesTrouble, notice.isEmpty() ? QString() : QStringLiteral("匹配规则：") + notice);
}

void Moderator::ApplyRules()
{
    m_cycle->Watcher().SetRules(m_matchRules->Rules());
    // Topics an exception now spares leave the review queue.
    m_review->SetRules(&m_matchRules->Rules());
    m_watchOnly = m_matchRules->Settings().watchOnly;
    emit WatchOnlyChanged(m_watchOnly);
}

// --- The history, the review queue and today's figures.

void Moderator::SetHistoryPath(const QString &path)
{
    m_history = std::make_unique<HistoryRecorder>(path, [this] { return m_forumName; });
    delete m_review;
    m_review = new ReviewQueue(path, this);
    ConnectReview();
    m_review->Refresh();
}

void Moderator::ConnectReview()
{
    connect(m_review, &ReviewQueue::QueueChanged, this, &Moderator::ReviewQueueChanged);
    connect(m_review, &ReviewQueue::HistoryChanged, this, &Moderator::CountTodayBeforeStart);
    if (m_matchRules)
        m_review->SetRules(&m_matchRules->Rules());
    ReviewQueueChanged();
    CountTodayBeforeStart(true);
}

void Moderator::ReviewQueueChanged()
{
    // Every read of the forum page says the queue changed (what it lists): its length is told
    // only when that changes.
    const int length = m_review->Length();
    if (length == m_queueLength)
        return;
    m_queueLength = length;
    emit QueueLengthChanged(length, m_review->FirstTitle());
}

void Moderator::Record(const TopicEvent &event)
{
    CountToday(event);
    Record(HistoryRecorder::EntryFor(event));
}

void Moderator::Record(const HistoryEntry &entry)
{
    emit Recorded(m_history->Record(entry));
    if (m_history->Failing()) {
        emit HistoryWriteFailed(m_history->Problem());
        SetFileTrouble(HistoryTrouble, QStringLiteral("删帖记录未能写入：") + m_history->Problem());
    } else {
        emit HistoryWritten();
        SetFileTrouble(HistoryTrouble, {});
    }
    m_review->Refresh();
}

void Moderator::RecordWarning(const QString &message)
{
    HistoryEntry entry;
    entry.event = QString::fromLatin1(HistoryEvent::Warning);
    entry.message = message;
    Record(entry);
}

bool Moderator::SendForDeletion(const QString &address, const QString &text, const QString &keyword)
{
    // Only the forum's topics go to the logged-in deleting browser, never an account link,
    // whatever the history says.
    if (!IsTopicToOpen(PageAnchor{text, address}, m_cycle->Watcher().Topics(), m_forumHost))
        return false;
    // The history line and the count follow from the dispatch's reports, as for any sending.
    return m_cycle->Dispatch().SendManually(address, text, keyword);
}

void Moderator::Dismiss(const QList<QueuedTopic> &topics)
{
    // Each line takes its topic out of the queue as it is written (Record refreshes the queue).
    for (const QueuedTopic &topic : topics)
        Record(DecisionLine(HistoryEvent::Dismissed, topic));
}

void Moderator::Restore(const QList<QueuedTopic> &topics)
{
    for (const QueuedTopic &topic : topics) {
        if (m_review->Dismissed(topic.address, topic.text))
            Record(DecisionLine(HistoryEvent::Restored, topic));
    }
}

void Moderator::CountToday(const TopicEvent &event)
{
    RollDay();
    if (event.kind == TopicEvent::Kind::Gone)
        ++m_goneToday;
    else if (event.kind == TopicEvent::Kind::Undeletable)
        ++m_givenUpToday;
    else
        return;
    emit TodayChanged(GoneToday(), GivenUpToday());
}

void Moderator::RollDay()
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
    CountTodayBeforeStart(true);
    emit TodayChanged(GoneToday(), GivenUpToday());
}

void Moderator::CountTodayBeforeStart(bool rebuilt)
{
    // Only a whole read says what was there before; lines added since are this run's, counted as
    // they come.
    if (!rebuilt || !m_today.isValid())
        return;
    const qint64 midnight = QDateTime(m_today, QTime(0, 0)).toMSecsSinceEpoch();
    const TopicHistory::Counts before = m_review->History().CountsBetween(midnight, m_startedAtMs);
    if (before.gone == m_goneBeforeStart && before.givenUp == m_givenUpBeforeStart)
        return;
    m_goneBeforeStart = before.gone;
    m_givenUpBeforeStart = before.givenUp;
    emit TodayChanged(GoneToday(), GivenUpToday());
}

void Moderator::SetFileTrouble(FileTrouble which, const QString &detail)
{
    // The desktop notice goes when no such file is left.
    if (!detail.isEmpty()) {
        m_fileTroubles |= which;
        emit FileProblemChanged(detail);
        return;
    }
    const bool had = m_fileTroubles != 0;
    m_fileTroubles &= ~which;
    if (had && m_fileTroubles == 0)
        emit FileProblemChanged({});
}

} // namespace sorvane
