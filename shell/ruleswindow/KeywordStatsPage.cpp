// The week's page: the history read back, counted per keyword, shown in a sortable table.
#include "shell/ruleswindow/KeywordStatsPage.h"

#include "history/KeywordHistory.h"
#include "rules/MatchRules.h"
#include "shell/ruleswindow/KeywordStatsModel.h"
#include "shell/ruleswindow/RulesWindowParts.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace sorvane {

namespace {

// The one place the page reads the history: the entries of the last KeywordStatsDays, counted
// against the list.
KeywordStats WeekOfHistory(const QString &historyPath, const QStringList &keywords)
{
    // The clock is read on each call, so a page left open counts back from the moment of the
    // refresh, not from when it was created.
    return ReadKeywordStats(historyPath, keywords, QDateTime::currentDateTime());
}

} // namespace

// Only builds the widgets; the table stays empty until Refresh, which needs SetHistoryPath to have
// been called first. The rules are held by reference and must outlive the page.
KeywordStatsPage::KeywordStatsPage(const MatchRules &rules, QWidget *parent)
    : QWidget(parent)
    , m_rules(rules)
{
    setObjectName(QStringLiteral("StatsPage"));
    m_model = new KeywordStatsModel(this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("KeywordStats"));
    m_view->setModel(m_model);
    m_view->setSortingEnabled(true);
    // There are no rows to sort yet. This sets the header's indicator, which Refresh reads to
    // order the rows it loads.
    m_view->sortByColumn(KeywordStatsModel::SentColumn, Qt::DescendingOrder);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->verticalHeader()->hide();
    // Must follow setModel, because the header has no section to set until the model supplies the
    // columns.
    m_view->horizontalHeader()->setSectionResizeMode(KeywordStatsModel::KeywordColumn, QHeaderView::Stretch);
    m_idle = ValueLabel("IdleKeywords", this);
    // Room for four lines of text and a little over: 72 pixels at a font height of 16. Without the
    // cap a long list of idle keywords would squeeze the table.
    m_idle->setMaximumHeight(fontMetrics().height() * 4 + 8);
    auto *refresh = new QPushButton(QStringLiteral("刷新"), this);
    refresh->setObjectName(QStringLiteral("RefreshStats"));
    connect(refresh, &QPushButton::clicked, this, &KeywordStatsPage::Refresh);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_idle, 1);
    bottom->addWidget(refresh, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
}

void KeywordStatsPage::Refresh()
{
    const QStringList &keywords = m_rules.Keywords();
    KeywordStats stats = WeekOfHistory(m_historyPath, keywords);
    // Only the keywords are moved out; stats.idle and stats.notices are still needed below.
    m_model->SetStats(std::move(stats.keywords));
    const QHeaderView *header = m_view->horizontalHeader();
    // SetStats leaves the rows as they were read, so the order the moderator last chose in the
    // header is applied again.
    m_model->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    // An empty list must be caught first: it has no idle keywords either, and would otherwise be
    // reported as every keyword having matched. With 250 idle keywords the text gives the count
    // 250, the first 200 names and an ellipsis.
    if (keywords.isEmpty())
        m_idle->setText(QStringLiteral("词汇表是空的"));
    else if (stats.idle.isEmpty())
        m_idle->setText(QStringLiteral("每个词汇 %1 天内都有命中").arg(KeywordStatsDays));
    else
        m_idle->setText(QStringLiteral("%1 天内没有命中的词汇（%2 个）：%3%4")
                            .arg(KeywordStatsDays)
                            .arg(stats.idle.size())
                            .arg(stats.idle.mid(0, MaxIdleShown).join(QStringLiteral("、")),
                                 stats.idle.size() > MaxIdleShown ? QStringLiteral("……") : QString()));
    // What of the history could not be read: the figures cover less.
    if (!stats.notices.isEmpty())
        m_idle->setText(m_idle->text() + QLatin1Char('\n') + stats.notices.join(QLatin1Char('\n')));
}

} // namespace sorvane
