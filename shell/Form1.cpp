// The program's one window: its controls, Start, Stop and Exit, and the wiring of the browsers, the
// cycle, the history and the status line (the keyword list and its rules: Form1Keywords.cpp).
#include "shell/Form1.h"

#include "keywords/KeywordFile.h"
#include "keywords/KeywordFileLocation.h"
#include "keywords/KeywordOrder.h"
#include "rules/MatchRules.h"
#include "shell/HistoryWindow.h"
#include "shell/Notifier.h"
#include "shell/ReviewQueue.h"
#include "shell/RulesWindow.h"
#include "shell/StatusLine.h"
#include "shell/TrayIcon.h"
#include "shell/browser/WebBrowser.h"

#include <QChildEvent>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <limits>

namespace sorvane {

namespace {

QRect Twips(int left, int top, int width, int height)
{
    const int p = Form1::TwipsPerPixel;
    return {left / p, top / p, width / p, height / p};
}

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text, QRect geometry, bool wraps = false)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->move(geometry.topLeft());
    if (wraps) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->resize(geometry.size());
    } else {
        label->adjustSize(); // one line, sized to its text
    }
    return label;
}

} // namespace

Form1::Form1(QWebEngineProfile *profile, Settings settings, QString dataFilePath, QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_dataFilePath(std::move(dataFilePath))
    , m_endProgram([] { QCoreApplication::quit(); })
    , m_history(std::make_unique<HistoryRecorder>(HistoryFilePath(), [this] { return m_forumName; }))
    , m_loop(std::make_unique<QtEventLoop>(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Sorvane 1.01 beta 1"));
    setFont(WindowFont());
    setFixedSize(11850 / TwipsPerPixel, 9300 / TwipsPerPixel);

    CreateControls(profile);
    m_review = new ReviewQueue(m_history->Path(), this, ReviewQueue::Reading::InBackground);
    m_tray = new TrayIcon(this);
    m_notifier = new Notifier(Notifier::SessionBus(), {}, this);

    // The cycle: ForumReloader loads the forum page, ForumWatcher scans it and hands a match to
    // TopicDispatch, which sends it to WebBrowser2, where TopicDeleter clicks its delete link.
    ForumReloader::Hooks reloadHooks;
    reloadHooks.running = [this] { return m_running; };
    reloadHooks.warning = [this](const QString &message) { RecordWarning(message); };
    reloadHooks.forumPageStatus = [this](const ForumPageStatus &status) {
        m_status->SetForumPage(status);
        const QString answer = status.httpStatus > 0 ? QStringLiteral("HTTP %1").arg(status.httpStatus)
                                                     : QStringLiteral("没有应答");
        m_notifier->SetForumPageFailing(status.kind == ForumPageStatus::Kind::BackingOff,
                                        ForumPageAddress() + QStringLiteral("（") + answer
                                            + QStringLiteral("）"));
    };
    m_reloader = std::make_unique<ForumReloader>(*m_webBrowser1, *m_loop, std::move(reloadHooks));
    TopicDispatch::Hooks dispatchHooks;
    dispatchHooks.running = [this] { return m_running; };
    dispatchHooks.rules = [this]() -> const RuleMatcher & { return m_watcher->Rules(); };
    dispatchHooks.countChanged = [this](std::int32_t count) {
        setWindowTitle(TitleFor(count));
        m_tray->SetSentCount(count);
    };
    dispatchHooks.report = [this](const TopicEvent &event) { Record(event); };
    m_loggedOut = std::make_unique<LoggedOutDetector>([this](bool on, LoggedOutSign sign) {
        m_status->SetLoggedOutWarning(on, sign);
        if (on) {
            RecordWarning(StatusLine::LoggedOutMessage(sign));
            m_notifier->Notify(NoticeKind::SessionExpired, StatusLine::LoggedOutReason(sign));
        } else {
            m_notifier->Clear(NoticeKind::SessionExpired);
        }
    });
    m_dispatch = std::make_unique<TopicDispatch>(*m_webBrowser2, *m_loop, *m_reloader, *m_loggedOut,
                                                 std::move(dispatchHooks));
    ForumWatcher::Hooks hooks;
    hooks.report = [this](const TopicEvent &event) { Record(event); };
    hooks.listed = [this](const QSet<QString> &topicKeys) { m_review->SetListed(topicKeys); };
    hooks.dismissed = [this](const QString &address, const QString &text) {
        return m_review->Dismissed(address, text);
    };
    hooks.pageRead = [this](int anchors) {
        if (anchors < 0)
            m_status->PageUnreadable();
        else
            m_status->PageRead(anchors);
    };
    m_watcher = std::make_unique<ForumWatcher>(*m_webBrowser1, *m_loop, *m_reloader, *m_dispatch,
                                               *m_loggedOut, std::move(hooks), m_settings.forumHost);
    m_deleter = std::make_unique<TopicDeleter>(*m_webBrowser2, *m_loop, *m_dispatch);

    // The logged-in deleting browser works unattended: it goes nowhere but the forum.
    m_webBrowser2->RestrictNavigation([host = m_settings.forumHost](const QUrl &url) {
        return IsForumAddress(url.toString(QUrl::FullyEncoded), host);
    });

    connect(m_webBrowser1, &WebBrowser::DownloadComplete, this, [this] { m_watcher->ScanForumPage(); });
    connect(m_webBrowser2, &WebBrowser::DocumentComplete, this, [this] { m_deleter->DeleteTopic(); });
    connect(m_webBrowser2, &WebBrowser::NavigationRefused, this, [this] { m_deleter->NavigationRefused(); });
    connect(m_webBrowser1, &WebBrowser::PageCrashed, this, [this] { m_reloader->ForumPageCrashed(); });
    connect(m_webBrowser2, &WebBrowser::PageCrashed, this, [this] {
        RecordWarning(QStringLiteral("删帖用的小网页的网页进程意外终止"));
        m_deleter->PageCrashed();
    });
    // Nobody may be at the screen while the tool runs: the forum page's dialogs are answered
    // without a person, and each is noted.
    connect(
        m_webBrowser1, &WebBrowser::DialogAnswered, this, [this](DialogKind kind, const QString &message) {
            const QString what = kind == DialogKind::LeavePage ? QStringLiteral("离开页面提示已自动确认")
                                                               : QStringLiteral("论坛页的对话框已自动关闭");
            RecordWarning(message.isEmpty() ? what : what + QStringLiteral("：") + message);
        });
    connect(m_timer1, &QTimer::timeout, this, [this] {
        m_dispatch->TimerTick();
        m_reloader->TimerTick();
    });
    connect(m_command1, &QPushButton::clicked, this, &Form1::Start);
    connect(m_command2, &QPushButton::clicked, this, &Form1::Stop);
    connect(m_command4, &QPushButton::clicked, this, &Form1::Exit);
    connect(m_command3, &QPushButton::clicked, this, &Form1::DeleteTickedKeywords);
    connect(m_text2, &QLineEdit::returnPressed, this, &Form1::AddKeyword);
    m_list1->viewport()->installEventFilter(this);

    ConnectTray();
    ConnectReview();

    m_timer1->start();
}

Form1::~Form1()
{
    // Pages go before the profile; the scan's posted slices die with this object. Nothing either
    // browser still reports while it goes (a read completing, a click answering) reaches the
    // cycle: a scan would send a topic to a browser already gone.
    m_running = false;
    m_timer1->stop();
    disconnect(m_webBrowser1, nullptr, this, nullptr);
    disconnect(m_webBrowser2, nullptr, this, nullptr);
    delete m_webBrowser2;
    delete m_webBrowser1;
}

void Form1::CreateControls(QWebEngineProfile *profile)
{
    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setInterval(TimerIntervalMs);

    m_command4 = MakeButton(this, "Command4", QStringLiteral("退出"), Twips(7080, 120, 1215, 495));
    m_command2 = MakeButton(this, "Command2", QStringLiteral("关闭删帖机"), Twips(4920, 180, 1455, 375));
    m_command1 = MakeButton(this, "Command1", QStringLiteral("开启删帖机"), Twips(3360, 180, 1455, 375));
    m_command1->setCheckable(true);
    m_command2->setCheckable(true);

    m_webBrowser2 = new WebBrowser(profile, DialogMode::Unattended, this);
    m_webBrowser2->setObjectName(QStringLiteral("WebBrowser2"));
    m_webBrowser2->setGeometry(Twips(6000, 240, 135, 135));
    // Under Command2: still shown, so its pages load and run as in any visible browser, but the
    // button's caption is drawn over it.
    m_webBrowser2->stackUnder(m_command2);

    m_frame1 = new QGroupBox(QStringLiteral("违规词汇库"), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    m_frame1->setGeometry(Twips(0, 600, 3015, 8655));

    m_command3 =
        MakeButton(m_frame1, "Command3", QStringLiteral("删除所有打钩词汇"), Twips(120, 7680, 2775, 375));

    m_text2 = new QLineEdit(m_frame1);
    m_text2->setObjectName(QStringLiteral("Text2"));
    m_text2->setGeometry(Twips(1320, 8160, 1575, 375));
    // The whole hint does not fit the box at the window's font: the box shows the part that does.
    m_text2->setToolTip(QStringLiteral("输入后按Enter键存入"));
    m_text2->setPlaceholderText(QStringLiteral("按Enter键存入"));
    m_text2->setMaxLength(std::numeric_limits<int>::max());

    m_list1 = new QListWidget(m_frame1);
    m_list1->setObjectName(QStringLiteral("List1"));
    m_list1->setGeometry(Twips(120, 360, 2775, 7185));
    m_list1->setUniformItemSizes(true);

    MakeLabel(m_frame1, "Label2", QStringLiteral("增加违规词汇："), Twips(0, 8220, 1260, 255));

    m_text1 = new QLineEdit(this);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_text1->setGeometry(Twips(840, 180, 2535, 375));
    m_text1->setMaxLength(std::numeric_limits<int>::max()); // no limit of its own

    m_webBrowser1 = new WebBrowser(profile, DialogMode::Interactive, this);
    m_webBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    m_webBrowser1->setGeometry(Twips(3120, 1080, 8655, 7455));

    m_label5 =
        MakeLabel(this, "Label5", QStringLiteral("Sorvane 删帖机 · 吧主自用"), Twips(9240, 480, 2565, 255));
    m_label5->setToolTip(QStringLiteral("双击打开匹配规则（变形写法、例外、只记录不删除）"));
    m_label5->installEventFilter(this);
    // The rules are about the list: they open from its context menu too.
    m_list1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list1, &QListWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(m_list1);
        menu.addAction(QStringLiteral("匹配规则…"), this, &Form1::ShowRules);
        menu.exec(m_list1->viewport()->mapToGlobal(at));
    });
    // Label4 carries the status line: what the tool is doing and what it did last.
    QLabel *label4 = MakeLabel(this, "Label4", QString(), Twips(3120, 8640, 8655, 615), true);
    m_status = new StatusLine(label4);
    connect(m_status, &StatusLine::HistoryRequested, this, &Form1::ShowHistory);
    MakeLabel(
        this, "Label3",
        QStringLiteral(
            "如果你没有登录，请在下边的网页登录，必须是吧主号，否则无法使用，登录后输入贴吧名按开启键开始"),
        Twips(3120, 720, 8280, 255));
    MakeLabel(this, "Label1", QStringLiteral("贴吧名："), Twips(120, 240, 720, 255));

    ApplyTabOrder();
    // A browser makes the widget that takes its focus only once it shows a page; that widget
    // must then take the browser's place in the order.
    m_webBrowser1->installEventFilter(this);
    m_webBrowser2->installEventFilter(this);
}

void Form1::ApplyTabOrder()
{
    // Keyboard focus runs in the order the moderator works in.
    QList<QWidget *> order{m_webBrowser1, m_command1,    m_text1,    m_list1,   m_text2,
                           m_command3,    m_webBrowser2, m_command2, m_command4};
    for (QWidget *&widget : order) {
        if (widget->focusProxy())
            widget = widget->focusProxy();
    }
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void Form1::OpenStartPage()
{
    m_webBrowser1->Navigate(m_settings.startPage);
}

QString Form1::ForumPageAddress() const
{
    return QStringLiteral("http://") + m_settings.forumHost + QStringLiteral("/f?kw=") + m_text1->text();
}

QFont Form1::WindowFont()
{
    QFont font;
    // Microsoft YaHei where it is installed, else a CJK sans face that Linux desktops carry.
    font.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Droid Sans Fallback")});
    font.setPointSize(9);
    font.setWeight(QFont::Normal);
    return font;
}

QString Form1::TitleFor(std::int32_t count)
{
    return QStringLiteral("已删帖：") + QString::number(count) + QStringLiteral("次");
}

void Form1::Start()
{
    m_running = true;
    m_forumName = m_text1->text();
    m_status->SetRunning(true);
    ShowRunState();
    m_webBrowser1->SetDialogMode(DialogMode::Watching);
    const QString address = ForumPageAddress();
    m_dispatch->Started();
    m_reloader->Started(address);
}

void Form1::Stop()
{
    m_running = false;
    m_status->SetRunning(false);
    ShowRunState();
    m_webBrowser1->SetDialogMode(DialogMode::Interactive);
}

void Form1::Exit()
{
    m_endProgram();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Nothing to save: every change to the list was written when it was made.
    event->accept();
    m_endProgram();
}

void Form1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The moderator's first job is logging in, in the visible browser.
    m_webBrowser1->setFocus(Qt::OtherFocusReason);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_label5 && event->type() == QEvent::MouseButtonDblClick)
        ShowRules();
    if (watched == m_list1->viewport() && event->type() == QEvent::MouseButtonRelease)
        m_command3->setEnabled(true);
    if ((watched == m_webBrowser1 || watched == m_webBrowser2) && event->type() == QEvent::ChildAdded) {
        QTimer::singleShot(0, this, &Form1::ApplyTabOrder);
        // The moderator's typing and clicks reach the page through the widget the engine adds.
        if (watched == m_webBrowser1) {
            if (auto *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
                child->installEventFilter(this);
        }
    }
    if (m_reloader && watched->isWidgetType()
        && m_webBrowser1->isAncestorOf(static_cast<QWidget *>(watched))) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel: m_reloader->NoteUserInput(); break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::SetHistoryPath(const QString &path)
{
    m_history = std::make_unique<HistoryRecorder>(path, [this] { return m_forumName; });
    // A window already open shows the old file.
    delete m_historyWindow;
    m_historyWindow = nullptr;
    delete m_review;
    m_review = new ReviewQueue(path, this);
    ConnectReview();
    m_review->Refresh();
    if (m_rulesWindow) {
        m_rulesWindow->SetHistoryPath(path);
        m_rulesWindow->SetReviewQueue(m_review);
    }
}

void Form1::ShowHistory()
{
    if (!m_historyWindow) {
        m_historyWindow = new HistoryWindow(m_history->Path(), m_review, this);
        ConnectQueuePage();
    }
    m_historyWindow->ShowAndRaise();
    connect(m_historyWindow, &HistoryWindow::RulesRequested, this, &Form1::ShowRules, Qt::UniqueConnection);
}

void Form1::Record(const TopicEvent &event)
{
    CountToday(event);
    Record(HistoryRecorder::EntryFor(event));
}

void Form1::Record(const HistoryEntry &entry)
{
    m_status->Event(m_history->Record(entry));
    if (m_history->Failing()) {
        m_status->HistoryWriteFailed(m_history->Problem());
        SetFileTrouble(HistoryTrouble, QStringLiteral("删帖记录未能写入：") + m_history->Problem());
    } else {
        m_status->HistoryWritten();
        SetFileTrouble(HistoryTrouble, {});
    }
    m_review->Refresh();
}

void Form1::RecordWarning(const QString &message)
{
    HistoryEntry entry;
    entry.event = QString::fromLatin1(HistoryEvent::Warning);
    entry.message = message;
    Record(entry);
}

} // namespace sorvane
