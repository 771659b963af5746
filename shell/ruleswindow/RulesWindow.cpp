// The rules window: its three pages in tabs over the model, and the model's notice below them.
#include "shell/ruleswindow/RulesWindow.h"

#include "history/KeywordStats.h"
#include "rules/MatchRules.h"
#include "shell/ruleswindow/KeywordStatsPage.h"
#include "shell/ruleswindow/RuleTesterPage.h"
#include "shell/ruleswindow/RulesPage.h"
#include "shell/ruleswindow/RulesWindowParts.h"

#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sorvane {

RulesWindow::RulesWindow(MatchRules &rules, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_rules(rules)
{
    setObjectName(QStringLiteral("RulesWindow"));
    setWindowTitle(QStringLiteral("匹配规则"));

    m_rulesPage = new RulesPage(m_rules, this);
    m_testerPage = new RuleTesterPage(m_rules, this);
    m_statsPage = new KeywordStatsPage(m_rules, this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("RulesTabs"));
    m_tabs->addTab(m_rulesPage, QStringLiteral("规则"));
    m_tabs->addTab(m_testerPage, QStringLiteral("测试"));
    m_tabs->addTab(m_statsPage, QStringLiteral("近 %1 天").arg(KeywordStatsDays));
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_tabs->widget(index) == m_statsPage)
            RefreshStats();
    });

    m_notice = ValueLabel("RulesNotice", this);
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    m_notice->setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_notice);
    resize(640, 560);
    // Escape closes it; closing only hides it, as the window's close button does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    connect(&m_rules, &MatchRules::RulesChanged, this, &RulesWindow::RulesChanged);
    connect(&m_rules, &MatchRules::NoticeChanged, this, &RulesWindow::ShowNotice);
    ShowNotice(m_rules.Notice());
}

RulesWindow::~RulesWindow() = default;

void RulesWindow::RulesChanged()
{
    // The switches follow at once (the tray changes them too); the rest of a hidden window
    // catches up when it is shown: a long list takes a while to go through.
    m_rulesPage->ShowSettings();
    if (!isVisible())
        return;
    m_rulesPage->ShowRules();
    m_testerPage->Update();
    if (m_tabs->currentWidget() == m_statsPage)
        RefreshStats();
}

void RulesWindow::ShowNotice(const QString &notice)
{
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
}

void RulesWindow::SetHistoryPath(const QString &path)
{
    m_statsPage->SetHistoryPath(path);
}

void RulesWindow::SetReviewQueue(ReviewQueue *queue)
{
    m_rulesPage->SetReviewQueue(queue);
}

void RulesWindow::SetSendGate(const SendGate &gate)
{
    m_rulesPage->SetSendGate(gate);
}

void RulesWindow::ShowAndRaise()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    m_rulesPage->ShowRules();
    m_testerPage->Update();
    RefreshStats();
}

void RulesWindow::RefreshStats()
{
    m_statsPage->Refresh();
}

void RulesWindow::Test(const QString &text)
{
    m_testerPage->Test(text);
}

} // namespace sorvane
