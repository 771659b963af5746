// List1 over the Moderator's banned-word list: filled when the list is read, an entry shown in its
// place as it is added, ticked entries deleted; and the rules window behind the list.
#include "shell/mainwindow/Form1.h"

#include "rules/MatchRules.h"
#include "shell/mainwindow/StatusLine.h"
#include "shell/ruleswindow/RulesPreview.h"
#include "shell/ruleswindow/RulesWindow.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace sorvane {

void Form1::ConnectKeywords()
{
    connect(m_app.get(), &Moderator::KeywordsLoaded, this, [this] {
        // Repainting is held off while the list is rebuilt, so a long list is drawn once rather
        // than row by row.
        m_list1->setUpdatesEnabled(false);
        m_list1->clear();
        for (const QString &entry : m_app->Keywords())
            m_list1->addItem(KeywordItem(entry));
        m_list1->setUpdatesEnabled(true);
    });
    // Row numbers in List1 equal indexes into Keywords(): the load adds one item per entry in
    // order, blank ones included, and this insert keeps the two in step.
    connect(m_app.get(), &Moderator::KeywordAdded, this, [this](int position) {
        m_list1->insertItem(position, KeywordItem(m_app->Keywords().at(position)));
    });
    // Rows go one at a time, so positions must come highest first: with 2 and 5, taking 2 first
    // would turn row 5 into row 4. takeItem hands over ownership, hence the delete.
    connect(m_app.get(), &Moderator::KeywordsRemoved, this, [this](const QList<int> &positions) {
        for (int position : positions)
            delete m_list1->takeItem(position);
        m_list1->update();
    });
}

QListWidgetItem *Form1::KeywordItem(const QString &entry) const
{
    auto *item = new QListWidgetItem(entry);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // The caption replaces the item's text, so the entry as read is kept under KeywordEntryRole.
    // The row can still be ticked and deleted like the others.
    if (entry.trimmed().isEmpty()) {
        item->setData(KeywordEntryRole, entry);
        item->setText(QStringLiteral("（空白词汇，不匹配）"));
        item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        item->setToolTip(QStringLiteral("data.dat 中的空白行：保留在文件里，不匹配任何标题"));
    }
    return item;
}

void Form1::AddKeyword()
{
    switch (m_app->AddKeyword(m_text2->text())) {
    case Moderator::AddOutcome::Added: m_text2->clear(); break;
    // A full list keeps the word in the box rather than dropping it.
    case Moderator::AddOutcome::ListFull: break;
    case Moderator::AddOutcome::Empty:
        m_status->ShowMessage(QStringLiteral("没有加入词汇：输入框是空的"));
        break;
    case Moderator::AddOutcome::Blank:
        m_status->ShowMessage(QStringLiteral("没有加入词汇：只有空白的词汇不能用来匹配标题"));
        break;
    }
}

void Form1::DeleteTickedKeywords()
{
    QList<int> ticked;
    // Collected from the bottom up: ticks on rows 1 and 4 give 4, 1, so removing one leaves the
    // next position valid.
    for (int i = m_list1->count() - 1; i >= 0; --i) {
        if (m_list1->item(i)->checkState() == Qt::Checked)
            ticked.append(i);
    }
    m_command3->setEnabled(false);
    m_app->RemoveKeywords(ticked);
}

RulesWindow *Form1::EnsureRulesWindow()
{
    // Built at the first request and owned by this window as its parent. Path, queue and gate are
    // handed over only at creation; later calls return the same window as it is.
    if (!m_rulesWindow) {
        m_rulesWindow = new RulesWindow(m_app->Rules(), this);
        m_rulesWindow->SetHistoryPath(m_app->HistoryPath());
        m_rulesWindow->SetReviewQueue(&m_app->Review());
        m_rulesWindow->SetSendGate(SendGateFor());
    }
    return m_rulesWindow;
}

void Form1::ShowRules()
{
    EnsureRulesWindow()->ShowAndRaise();
}

} // namespace sorvane
