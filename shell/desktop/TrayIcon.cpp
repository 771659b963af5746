// The tray icon's picture for each state, its tooltip and its menu.
#include "shell/desktop/TrayIcon.h"

#include <QAction>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace sorvane {

namespace {

// Draws the tray icon, builds its menu and composes its tooltip from state the rest of the program
// pushes in through the setters. Each setter stores its value and calls Update, which enables the
// menu entries and, where a tray exists, refreshes picture and tooltip. State derives one
// TrayState from the stored values, and both the picture and the tooltip's first lines follow it.
// In the other direction, menu choices and clicks on the icon leave only as signals; nothing here
// starts, stops or switches anything by itself.
constexpr int IconSize = 64;

// The program's icon with a dot in the corner: green running, grey stopped, red with a mark when
// the moderator is needed. A colour alone would not do for every eye, so the mark differs too.
QIcon StateIcon(TrayState state)
{
    QPixmap pixmap(IconSize, IconSize);
    // A new pixmap holds undefined pixels, so it must be cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon base = QGuiApplication::windowIcon();
    if (base.isNull()) {
        painter.setBrush(QColor(0x2B, 0x57, 0x9A));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(4, 4, IconSize - 8, IconSize - 8, 10, 10);
    } else {
        painter.drawPixmap(0, 0, base.pixmap(IconSize, IconSize));
    }
    QColor dot;
    switch (state) {
    case TrayState::Stopped: dot = QColor(0x80, 0x80, 0x80); break;
    case TrayState::Running: dot = QColor(0x1E, 0x9E, 0x3A); break;
    case TrayState::NeedsAttention: dot = QColor(0xD0, 0x10, 0x10); break;
    }
    // With a size of 64 this is a 34 pixel square from 30 to 63 both ways, a little more than the
    // lower right quarter; its integer centre is (46, 46).
    const QRect corner(IconSize / 2 - 2, IconSize / 2 - 2, IconSize / 2 + 2, IconSize / 2 + 2);
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(dot);
    painter.drawEllipse(corner.adjusted(1, 1, -1, -1));
    // The round cap gives the mark's lines rounded ends and makes the 4 pixel drawPoint below a
    // round dot.
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    const QPoint c = corner.center();
    if (state == TrayState::NeedsAttention) {
        painter.drawLine(c.x(), c.y() - 9, c.x(), c.y() + 2);
        painter.drawPoint(c.x(), c.y() + 9);
    } else if (state == TrayState::Stopped) {
        painter.drawLine(c.x() - 5, c.y() - 7, c.x() - 5, c.y() + 7);
        painter.drawLine(c.x() + 5, c.y() - 7, c.x() + 5, c.y() + 7);
    }
    // Painting has to finish before the pixmap is copied into the icon, as the painter is still
    // active on it until then.
    painter.end();
    return QIcon(pixmap);
}

QAction *AddAction(QMenu *menu, const char *name, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    return action;
}

} // namespace

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent)
    , m_menu(new QMenu)
{
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    m_start = AddAction(m_menu, "TrayStart", QStringLiteral("开启删帖机"));
    m_stop = AddAction(m_menu, "TrayStop", QStringLiteral("关闭删帖机"));
    m_menu->addSeparator();
    m_watchOnly = AddAction(m_menu, "TrayWatchOnly", QStringLiteral("试运行：全部只记录，不删除"));
    m_watchOnly->setCheckable(true);
    m_menu->addSeparator();
    QAction *show = AddAction(m_menu, "TrayShowWindow", QStringLiteral("打开删帖机窗口"));
    QAction *history = AddAction(m_menu, "TrayHistory", QStringLiteral("删帖记录…"));
    QAction *rules = AddAction(m_menu, "TrayRules", QStringLiteral("匹配规则…"));

    connect(m_start, &QAction::triggered, this, &TrayIcon::StartRequested);
    connect(m_stop, &QAction::triggered, this, &TrayIcon::StopRequested);
    // The switch shows what is in force: the window answers with SetWatchOnly.
    connect(m_watchOnly, &QAction::triggered, this, [this](bool on) {
        // Qt has already flipped the check mark when triggered arrives, so it is put back first.
        // Clicking an unchecked entry gives on = true: the mark returns to off, the request goes
        // out, and SetWatchOnly(true) sets it. Reverting after the emit would undo an answer given
        // during it.
        m_watchOnly->setChecked(!on);
        emit WatchOnlyRequested(on);
    });
    connect(show, &QAction::triggered, this, &TrayIcon::ShowWindowRequested);
    connect(history, &QAction::triggered, this, &TrayIcon::HistoryRequested);
    connect(rules, &QAction::triggered, this, &TrayIcon::RulesRequested);

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon = new QSystemTrayIcon(this);
        m_icon->setContextMenu(m_menu);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                emit ShowWindowRequested();
        });
    }
    // The icon needs its picture before show, so the first Update comes ahead of it.
    Update();
    if (m_icon)
        m_icon->show();
}

TrayIcon::~TrayIcon()
{
    // The menu has no parent and setContextMenu does not take ownership, so both are deleted here,
    // the icon first because it still refers to the menu.
    delete m_icon;
    delete m_menu;
}

void TrayIcon::SetRunning(bool running)
{
    m_running = running;
    Update();
}

// An empty text ends the attention state.
void TrayIcon::SetAttention(const QString &problem)
{
    m_attention = problem;
    Update();
}

void TrayIcon::SetSentCount(int count)
{
    m_sentCount = count;
    Update();
}

void TrayIcon::SetToday(int gone, int givenUp)
{
    m_goneToday = gone;
    m_givenUpToday = givenUp;
    Update();
}

// Without a value the tooltip leaves the queue line out; a length of 0 is still shown.
void TrayIcon::SetReviewQueueLength(std::optional<int> length)
{
    m_reviewQueue = length;
    Update();
}

void TrayIcon::SetWatchOnly(bool on)
{
    // setChecked does not emit triggered, so this cannot send another WatchOnlyRequested.
    m_watchOnly->setChecked(on);
    Update();
}

TrayState TrayIcon::State() const
{
    // A problem outranks running or stopped; the tooltip therefore reads m_running itself to tell
    // which of the two applies.
    if (!m_attention.isEmpty())
        return TrayState::NeedsAttention;
    return m_running ? TrayState::Running : TrayState::Stopped;
}

QString TrayIcon::ToolTip() const
{
    QStringList lines;
    switch (State()) {
    case TrayState::Running: lines << QStringLiteral("删帖机：运行中"); break;
    case TrayState::Stopped: lines << QStringLiteral("删帖机：已停止（浏览器里打开的论坛页仍会检查）"); break;
    case TrayState::NeedsAttention:
        lines << (m_running ? QStringLiteral("删帖机：运行中，需要处理")
                            : QStringLiteral("删帖机：已停止，需要处理"))
              << m_attention;
        break;
    }
    if (m_watchOnly->isChecked())
        lines << QStringLiteral("试运行：全部只记录，不删除");
    lines << QStringLiteral("已删帖：%1次（发送删除的次数）").arg(m_sentCount)
          << QStringLiteral("今天已消失 %1 个主题，放弃 %2 个").arg(m_goneToday).arg(m_givenUpToday);
    if (m_reviewQueue)
        lines << QStringLiteral("等待审核：%1 个主题").arg(*m_reviewQueue);
    return lines.join(QLatin1Char('\n'));
}

bool TrayIcon::Shown() const
{
    return m_icon && m_icon->isVisible();
}

void TrayIcon::Update()
{
    m_start->setEnabled(!m_running);
    m_stop->setEnabled(m_running);
    // Without a tray the menu entries above are still kept current.
    if (!m_icon)
        return;
    const TrayState state = State();
    // The picture is painted again only when the state changes, while the tooltip is rebuilt on
    // every call because its counts can change within one state.
    if (m_shownState != state) {
        m_icon->setIcon(StateIcon(state));
        m_shownState = state;
    }
    m_icon->setToolTip(ToolTip());
}

} // namespace sorvane
