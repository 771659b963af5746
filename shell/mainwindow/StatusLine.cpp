// The status line's two lines: what goes in them, in which order of importance, and how they are
// elided to Label4's width.
#include "shell/mainwindow/StatusLine.h"
#include "app/Moderator.h"
#include "engine/LoggedOutDetector.h"
#include "history/HistoryText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace sorvane {

namespace {

// QTime::addMSecs takes an int, and a clock time says nothing of waits longer than a day.
constexpr int DayMs = 24 * 3600 * 1000;

// History times are converted to local time, so they read on the same clock as the page times,
// which come from QTime::currentTime.
QString Clock(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// prefix + part + suffix within width, shortening part first so the words around it stay readable.
QString ElidePart(const QFontMetrics &metrics, int width, const QString &prefix, const QString &part,
                  const QString &suffix)
{
    QString whole = prefix + part + suffix;
    // A width of zero or less means the margins leave nothing to measure against, so the text goes
    // out whole instead of being elided to nothing.
    if (width <= 0 || metrics.horizontalAdvance(whole) <= width)
        return whole;
    // The words around the part are paid for first. At width 300 with 180 taken by prefix and
    // suffix, the part gets 120. If they take 270, the 30 left is less than four ellipses of 12
    // each, and the line is cut as a whole below.
    const int room = width - metrics.horizontalAdvance(prefix + suffix);
    if (room >= 4 * metrics.horizontalAdvance(QChar(0x2026))) {
        QString shorter = prefix + metrics.elidedText(part, Qt::ElideRight, room) + suffix;
        // Measured again once joined, because widths taken separately need not add up exactly to
        // the width of the joined text.
        if (metrics.horizontalAdvance(shorter) <= width)
            return shorter;
    }
    // Cuts from the right, so the suffix is lost first. A line with all its text in the prefix and
    // an empty part also ends here when it is too wide.
    return metrics.elidedText(whole, Qt::ElideRight, width);
}

// The first of the wordings that fits, most said first; the last one, if even it does not fit,
// has its part (an address, a title) shortened.
QString FitLine(const QFontMetrics &metrics, int width, const QList<LineParts> &wordings)
{
    for (const LineParts &wording : wordings) {
        QString whole = wording.Whole();
        if (width <= 0 || metrics.horizontalAdvance(whole) <= width)
            return whole;
    }
    // constLast needs a non-empty list, so whatever builds the wordings must return at least one.
    const LineParts &last = wordings.constLast();
    return ElidePart(metrics, width, last.prefix, last.part, last.suffix);
}

} // namespace

// The label is both parent and target. Its palette is copied before any warning colour is set, and
// Render starts from that copy each time, so a palette given to the label later is replaced at the
// next render.
StatusLine::StatusLine(QLabel *label)
    : QObject(label)
    , m_label(label)
    , m_normalPalette(label->palette())
{
    // Our text is plain and laid out line by line here; titles that look like markup stay text.
    label->setTextFormat(Qt::PlainText);
    // Render puts in the one line break itself. Wrapping would add further lines and defeat the
    // eliding, which measures each line against the full width.
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Double-clicks, resizes and font changes are picked up in eventFilter, so the label needs no
    // subclass of its own.
    label->installEventFilter(this);
    m_timer.setSingleShot(true);
    m_timer.setInterval(CoalesceMs);
    connect(&m_timer, &QTimer::timeout, this, &StatusLine::Render);
    // Fills the label at once instead of after the first interval. No problem is set yet, so
    // AttentionChanged is not emitted here.
    Render();
}

QString StatusLine::LoginBackMessage()
{
    return QStringLiteral("%1 登录已恢复，登录警告已解除");
}

QString StatusLine::HintLine()
{
    return QStringLiteral("双击此处查看删帖记录");
}

QColor StatusLine::WarningColor()
{
    return {0xC0, 0x00, 0x00};
}

void StatusLine::SetRunning(bool running)
{
    // Latches on the first Start. From then on a stop gives the stopped wording, while
    // SetRunning(false) before any Start leaves the idle one.
    m_started = m_started || running;
    m_running = running;
    Schedule();
}

void StatusLine::PageRead(int links)
{
    m_pageReadAt = QTime::currentTime();
    m_links = links;
    // Only the unreadable-page notice is answered by a successful read. A message from ShowMessage
    // or the login-back text shares m_notice and must survive it.
    if (m_noticeIsPageUnreadable) {
        m_notice.clear();
        m_noticeIsPageUnreadable = false;
    }
    Schedule();
}

void StatusLine::SetRulesNotice(const QString &notice)
{
    m_rulesNotice = notice;
    Schedule();
}

void StatusLine::SetForumPage(const ForumPageStatus &status)
{
    m_forumPage = status;
    // Fixed as a clock time when the status arrives, so later renders show the same moment. The
    // cap comes before the cast: a wait of 3,000,000,000 ms does not fit an int and becomes
    // 86,400,000. addMSecs wraps at midnight, so 90,000 ms from 23:59:00 gives 00:00:30.
    m_nextTryAt = QTime::currentTime().addMSecs(int(std::min<qint64>(status.nextTryInMs, DayMs)));
    Schedule();
}

// Takes the place of any earlier notice but leaves m_event alone, so the latest event shows again
// once PageRead clears the notice.
void StatusLine::PageUnreadable()
{
    m_notice = QStringLiteral("%1 论坛页未能读取，稍后重试")
                   .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    m_noticeIsPageUnreadable = true;
    Schedule();
}

void StatusLine::Event(const HistoryEntry &entry)
{
    // A failed keyword save becomes a standing problem, not news: it leaves m_event and the notice
    // as they were and stays until KeywordSaveSucceeded.
    if (entry.event == QLatin1String(HistoryEvent::KeywordsNotSaved)) {
        KeywordSaveFailed(entry.message);
        return;
    }
    m_event = entry;
    // SecondLine puts a notice above the event, so an old notice left here would hide the new
    // event.
    m_notice.clear();
    m_noticeIsPageUnreadable = false;
    Schedule();
}

void StatusLine::KeywordSaveFailed(const QString &why)
{
    // The optional is what marks the problem, not its text, so a failure with an empty reason
    // still raises the warning.
    m_keywordProblem = why;
    Schedule();
}

void StatusLine::KeywordSaveSucceeded()
{
    m_keywordProblem.reset();
    Schedule();
}

// Nothing resets this state. KeywordSaveSucceeded clears m_keywordProblem only, and this problem
// ranks above that one in SecondLine.
void StatusLine::KeywordFileUnreadable(const QString &why, bool unsaved)
{
    m_keywordFileUnreadable = why;
    // Latched, so a later call with unsaved false does not take back that changes exist only in
    // memory.
    m_keywordsUnsaved = m_keywordsUnsaved || unsaved;
    Schedule();
}

void StatusLine::ShowMessage(const QString &message)
{
    m_notice = message;
    // Without this, a flag left by an earlier PageUnreadable would let the next PageRead wipe the
    // moderator's message.
    m_noticeIsPageUnreadable = false;
    Schedule();
}

void StatusLine::HistoryWriteFailed(const QString &why)
{
    // A repeat of the same reason changes nothing on screen, so no render is scheduled. An unset
    // optional equals no string, so a first failure gets through even with an empty reason.
    if (m_historyProblem == why)
        return;
    m_historyProblem = why;
    Schedule();
}

void StatusLine::HistoryWritten()
{
    // With no problem standing there is nothing to redraw, so this can be called after every
    // write.
    if (!m_historyProblem)
        return;
    m_historyProblem.reset();
    Schedule();
}

// Only the step from on to off writes the login-back notice; repeated calls with off leave the
// current notice alone. A call with on while already on just changes the sign, and with it the
// wording.
void StatusLine::SetLoggedOutWarning(bool on, LoggedOutSign sign)
{
    // The warning's history line would otherwise come back under it, in the normal colour, as
    // if the login were still missing.
    if (m_loggedOut && !on) {
        m_notice = LoginBackMessage().arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
        m_noticeIsPageUnreadable = false;
    }
    m_loggedOut = on;
    m_loggedOutSign = sign;
    Schedule();
}

void StatusLine::SetWatchOnly(bool on)
{
    m_watchOnly = on;
    Schedule();
}

void StatusLine::SetToday(int gone, int givenUp)
{
    m_goneToday = gone;
    m_givenUpToday = givenUp;
    Schedule();
}

void StatusLine::SetQueueLength(int length)
{
    if (length == m_queueLength)
        return;
    m_queueLength = length;
    Schedule();
}

namespace {

// Line 1 before Start and when stopped: its clauses, the last ones left out first where the line
// has no room for them.
QList<LineParts> Clauses(const QString &head, const QStringList &more)
{
    QList<LineParts> wordings;
    // Builds from the fullest wording down to the head alone: two extra clauses a and b give
    // head+a+b, head+a, head. The list is therefore never empty, as FitLine and the constFirst
    // calls require. The counter must be signed for the loop to end after 0.
    for (qsizetype n = more.size(); n >= 0; --n)
        wordings.append({{}, head + more.mid(0, n).join(QString()), {}});
    return wordings;
}

QList<LineParts> IdleClauses()
{
    // Every page that loads in the browser is checked, Start or not; Start adds the reloading.
    return Clauses(QStringLiteral("尚未定时刷新 · 网页一载入就检查并删除命中的主题"),
                   {QStringLiteral("；按“开启删帖机”定时刷新论坛页")});
}

QList<LineParts> StoppedClauses(bool watchOnly)
{
    // Stop ends the reloads only: a page the moderator opens is read and its matches are handled
    // as ever.
    if (watchOnly)
        return Clauses(QStringLiteral("已停止刷新 · 试运行：网页一载入仍检查，命中只记录不删除"),
                       {QStringLiteral("；“开启删帖机”恢复刷新")});
    // The order of the clauses is their importance: the reminder about restarting is dropped
    // first, then the one about watch-only, and the head stays.
    return Clauses(
        QStringLiteral("已停止刷新 · 网页一载入仍检查并删除命中"),
        {QStringLiteral("；只看不删：托盘菜单开“试运行”"), QStringLiteral("；“开启删帖机”恢复刷新")});
}

} // namespace

// Gives the fullest wording whatever the label's width; the label itself may be showing a shorter
// one.
QString StatusLine::IdleLine()
{
    return IdleClauses().constFirst().Whole();
}

QString StatusLine::StoppedLine(bool watchOnly)
{
    return StoppedClauses(watchOnly).constFirst().Whole();
}

void StatusLine::Flush()
{
    // Stops the pending timeout, which would otherwise render the same state a second time.
    m_timer.stop();
    Render();
}

void StatusLine::Schedule()
{
    // A running timer is not restarted, or a steady stream of changes would keep putting the
    // render off. Changes at 0, 100 and 200 ms are all shown at 250 ms.
    if (!m_timer.isActive())
        m_timer.start();
}

bool StatusLine::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick: emit HistoryRequested(); break;
        // Both change how much text fits, so the wordings have to be chosen again.
        case QEvent::Resize:
        case QEvent::FontChange: Schedule(); break;
        default: break;
        }
    }
    // The base filter returns false, so the label still handles the event itself.
    return QObject::eventFilter(watched, event);
}

// The checks run from the broadest state to the narrowest: not started, stopped, trouble with the
// page, then normal running. Each path returns at least one wording, because Render takes
// constFirst and FitLine takes constLast.
QList<LineParts> StatusLine::FirstLine() const
{
    if (!m_started)
        return IdleClauses();
    if (!m_running)
        return StoppedClauses(m_watchOnly);
    const QString running = QStringLiteral("运行中");
    // The address is passed as the part, so a long one is shortened while the explanation before
    // it stays whole.
    if (m_forumPage.kind == ForumPageStatus::Kind::OffForum)
        return {{running + QStringLiteral(" · 网页不在论坛页，不刷新，无人操作 30 秒后回去："),
                 OneLine(m_forumPage.address),
                 {}}};
    if (m_forumPage.kind == ForumPageStatus::Kind::BackingOff) {
        // A status of zero or less counts as no answer: 503 reads "HTTP 503", 0 reads "没有应答".
        const QString answer = m_forumPage.httpStatus > 0
                                   ? QStringLiteral("HTTP %1").arg(m_forumPage.httpStatus)
                                   : QStringLiteral("没有应答");
        return {{running
                     + QStringLiteral(" · 论坛页打不开（%1），%2 再试")
                           .arg(answer, m_nextTryAt.toString(QStringLiteral("HH:mm:ss"))),
                 {},
                 {}}};
    }
    if (m_forumPage.kind == ForumPageStatus::Kind::NoTopics)
        return {{running
                     + QStringLiteral(" · 论坛页没有列出主题（系统繁忙或验证页），%1 再试")
                           .arg(m_nextTryAt.toString(QStringLiteral("HH:mm:ss"))),
                 {},
                 {}}};
    QString read;
    QString links;
    // Unset until the first PageRead. Until then links stays empty, and the second wording below
    // is not added because it would equal the first.
    if (m_pageReadAt) {
        read = QStringLiteral(" · %1 读取论坛页").arg(m_pageReadAt->toString(QStringLiteral("HH:mm:ss")));
        links = QStringLiteral("，共 %1 个链接").arg(m_links);
    } else {
        read = QStringLiteral(" · 等待论坛页");
    }
    // What actually left the forum, beside the title's count of sendings, and what waits for the
    // moderator; the link count goes first where there is no room.
    QString figures = QStringLiteral(" · 今日已消失 %1，放弃 %2").arg(m_goneToday).arg(m_givenUpToday);
    if (m_queueLength > 0)
        figures += QStringLiteral(" · 待审 %1 条").arg(m_queueLength);
    QList<LineParts> wordings{{running + read + links + figures, {}, {}}};
    if (!links.isEmpty())
        wordings.append({running + read + figures, {}, {}});
    return wordings;
}

LineParts StatusLine::SecondLine(bool *warning) const
{
    QString prefix;
    QString part;
    QString suffix;
    *warning = false;
    if (m_keywordFileUnreadable) {
        *warning = true;
        prefix = QStringLiteral("词汇文件无法读取：");
        part = OneLine(*m_keywordFileUnreadable);
        suffix = m_keywordsUnsaved ? QStringLiteral("，词汇表为空，不会删帖；改动只在内存中，没有保存")
                                   : QStringLiteral("，词汇表为空，不会删帖；本次运行不会保存词汇");
    } else if (m_keywordProblem) {
        *warning = true;
        prefix = QStringLiteral("词汇未能保存到 data.dat：");
        part = OneLine(*m_keywordProblem);
        suffix = QStringLiteral("，词汇只在窗口里，关闭前请重试");
    } else if (m_loggedOut) {
        *warning = true;
        part = LoggedOutMessage(m_loggedOutSign);
    } else if (m_historyProblem) {
        *warning = true;
        prefix = QStringLiteral("删帖记录未能写入（删帖照常进行）：");
        part = OneLine(*m_historyProblem);
    } else if (!m_rulesNotice.isEmpty()) {
        // Until it is mended (in the rules window, double-click the label above the browser).
        *warning = true;
        prefix = QStringLiteral("匹配规则：");
        part = OneLine(m_rulesNotice);
    } else if (!m_notice.isEmpty()) {
        part = OneLine(m_notice);
    } else if (m_event) {
        const HistoryEntry &e = *m_event;
        const QString time = Clock(e.time);
        if (!IsTopicEvent(e.event)) {
            part = time + QLatin1Char(' ') + OneLine(EventSummary(e));
        } else {
            prefix = time + QLatin1Char(' ') + EventNameOf(e) + QStringLiteral("《");
            part = OneLine(e.text);
            suffix = e.event == QLatin1String(HistoryEvent::Undeletable)
                         ? QStringLiteral("》：") + ReasonText(e.reason)
                         : QStringLiteral("》（词：") + OneLine(e.keyword) + QStringLiteral("）");
        }
    } else {
        part = HintLine();
    }
    return {prefix, part, suffix};
}

void StatusLine::Render()
{
    // The label owns this object, so a render can be asked for while the label is being torn down;
    // the QPointer is null by then.
    if (!m_label)
        return;
    const QMargins margins = m_label->contentsMargins();
    // The margin counts on both sides, the indent once. An unset indent is -1 and must not widen
    // the line: a 400 wide label with no contents margins and margin 4 leaves 392, and with indent
    // 10 leaves 382.
    const int width = m_label->width() - margins.left() - margins.right() - 2 * m_label->margin()
                      - qMax(0, m_label->indent());
    const QFontMetrics metrics(m_label->font());

    const QList<LineParts> first = FirstLine();
    bool warning = false;
    const LineParts second = SecondLine(&warning);
    const QString secondFull = second.Whole();
    const QString text =
        FitLine(metrics, width, first) + QLatin1Char('\n') + FitLine(metrics, width, {second});
    // Text, tooltip and palette are each set only when they differ, which spares the label
    // needless layout and repainting.
    if (m_label->text() != text)
        m_label->setText(text);

    // Uses the fullest wordings, so whatever was dropped or elided in the label can still be read
    // here.
    const QString tip =
        first.constFirst().Whole() + QLatin1Char('\n') + secondFull + QLatin1Char('\n') + HintLine();
    if (m_label->toolTip() != tip)
        m_label->setToolTip(tip);

    // Starting from the normal palette is what takes the warning colour away again once the
    // problem has gone.
    QPalette palette = m_normalPalette;
    if (warning)
        palette.setColor(QPalette::WindowText, WarningColor());
    if (m_label->palette() != palette)
        m_label->setPalette(palette);

    const QString attention = warning ? secondFull : QString();
    // Compares the full text, not the elided one, so resizing the label emits nothing.
    if (attention != m_attention) {
        // Stored before the signal, so a slot that calls Flush finds the new value and does not
        // set off the same signal again.
        m_attention = attention;
        emit AttentionChanged(m_attention);
    }
}

} // namespace sorvane
