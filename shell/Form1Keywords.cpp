// The window's banned-word list and the matching rules behind it: loading and saving data.dat,
// the list's editing commands, and the one MatchRules the watcher and the rules window share.
#include "shell/Form1.h"

#include "keywords/KeywordFile.h"
#include "keywords/KeywordFileLocation.h"
#include "keywords/KeywordOrder.h"
#include "rules/MatchRules.h"
#include "shell/ReviewQueue.h"
#include "shell/RulesPreview.h"
#include "shell/RulesWindow.h"
#include "shell/StatusLine.h"
#include "shell/browser/WebBrowser.h"

#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace sorvane {

namespace {

// List1 keeps each entry as read or typed here; an entry that shows nothing (a blank line of
// data.dat) is shown by a caption instead.
constexpr int EntryRole = Qt::UserRole + 1;

} // namespace

void Form1::LoadKeywords()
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
        m_status->KeywordFileUnreadable(*m_keywordFileUnreadable, false);
        RecordWarning(QStringLiteral("词汇文件无法读取：%1；词汇表为空，本次运行不会保存词汇")
                          .arg(*m_keywordFileUnreadable));
    }
    QStringList &entries = loaded.entries;
    SortKeywords(entries);
    m_list1->setUpdatesEnabled(false);
    for (const QString &entry : std::as_const(entries))
        m_list1->addItem(KeywordItem(entry));
    m_list1->setUpdatesEnabled(true);
    // The list shows at once; its rules are built on a thread of their own and reach the watcher
    // (RulesChanged) when they are in force.
    rules->LoadKeywords(Keywords());
}

QListWidgetItem *Form1::KeywordItem(const QString &entry) const
{
    auto *item = new QListWidgetItem(entry);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    if (entry.trimmed().isEmpty()) {
        item->setData(EntryRole, entry);
        item->setText(QStringLiteral("（空白词汇，不匹配）"));
        item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        item->setToolTip(QStringLiteral("data.dat 中的空白行：保留在文件里，不匹配任何标题"));
    }
    return item;
}

QStringList Form1::Keywords() const
{
    QStringList entries;
    entries.reserve(m_list1->count());
    for (int i = 0; i < m_list1->count(); ++i) {
        const QListWidgetItem *item = m_list1->item(i);
        const QVariant entry = item->data(EntryRole);
        entries.append(entry.isValid() ? entry.toString() : item->text());
    }
    return entries;
}

void Form1::AddKeyword()
{
    // A full list keeps the word in the box rather than dropping it.
    if (m_list1->count() >= MaxKeywordEntries)
        return;
    // A pasted CR LF would split the word into two lines of the file under a count made for one;
    // a lone LF is a character the file keeps.
    QString entry = m_text2->text();
    entry.remove(QLatin1Char('\r'));
    // A blank word would tell no title apart.
    if (entry.trimmed().isEmpty()) {
        m_status->ShowMessage(entry.isEmpty()
                                  ? QStringLiteral("没有加入词汇：输入框是空的")
                                  : QStringLiteral("没有加入词汇：只有空白的词汇不能用来匹配标题"));
        return;
    }
    m_list1->insertItem(SortedInsertIndex(Keywords(), entry), KeywordItem(entry));
    m_text2->clear();
    KeywordsChanged();
    SaveKeywords();
}

void Form1::DeleteTickedKeywords()
{
    for (int i = m_list1->count() - 1; i >= 0; --i) {
        if (m_list1->item(i)->checkState() == Qt::Checked)
            delete m_list1->takeItem(i);
    }
    m_command3->setEnabled(false);
    m_list1->update();
    KeywordsChanged();
    SaveKeywords();
}

void Form1::SaveKeywords()
{
    // The file that could not be read keeps what it holds: the list lives in memory only.
    if (m_keywordFileUnreadable) {
        m_status->KeywordFileUnreadable(*m_keywordFileUnreadable, true);
        return;
    }
    KeywordFileLocation location{m_dataFilePath, m_dataFilePath, m_keywordFallbackPath};
    const KeywordSaveOutcome outcome = sorvane::SaveKeywords(&location, Keywords());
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
        m_status->KeywordSaveSucceeded();
        SetFileTrouble(KeywordsTrouble, {});
        return;
    }
    // The list in the window is the one in use; the moderator must know data.dat does not hold it.
    HistoryEntry entry;
    entry.event = QString::fromLatin1(HistoryEvent::KeywordsNotSaved);
    entry.message = SaveFailureText(outcome.saved);
    if (outcome.refused)
        entry.message = SaveFailureText(*outcome.refused) + QStringLiteral("；") + entry.message;
    Record(entry);
    SetFileTrouble(KeywordsTrouble, QStringLiteral("词汇未能保存到 data.dat：") + entry.message);
}

void Form1::KeywordsChanged()
{
    EnsureMatchRules()->SetKeywords(Keywords());
}

MatchRules *Form1::EnsureMatchRules()
{
    if (m_matchRules)
        return m_matchRules;
    if (!m_rulesLocation) {
        const MatchRulesPaths beside = MatchRulesPathsBeside(m_dataFilePath);
        m_rulesLocation = MatchRulesLocation{beside, beside};
    }
    // The one model of the rules: the watcher follows it, the rules window shows it.
    m_matchRules = new MatchRules(*m_rulesLocation, this);
    connect(m_matchRules, &MatchRules::RulesChanged, this, &Form1::RulesChanged);
    connect(m_matchRules, &MatchRules::NoticeChanged, this, &Form1::RulesNoticeChanged);
    RulesNoticeChanged(m_matchRules->Notice());
    // Until the list's rules are built the watcher matches nothing, under the settings read.
    m_watcher->SetRules(m_matchRules->Rules());
    m_watcher->SetTopicPath(m_matchRules->Topics());
    m_review->SetRules(&m_matchRules->Rules());
    WatchOnlyChanged();
    return m_matchRules;
}

RulesWindow *Form1::EnsureRulesWindow()
{
    if (!m_rulesWindow) {
        m_rulesWindow = new RulesWindow(*EnsureMatchRules(), this);
        m_rulesWindow->SetHistoryPath(m_history->Path());
        m_rulesWindow->SetReviewQueue(m_review);
        m_rulesWindow->SetSendGate(SendGateFor());
    }
    return m_rulesWindow;
}

void Form1::RulesChanged()
{
    m_watcher->SetRules(m_matchRules->Rules());
    // Topics an exception now spares leave the review queue.
    m_review->SetRules(&m_matchRules->Rules());
    WatchOnlyChanged();
}

void Form1::ShowRules()
{
    EnsureRulesWindow()->ShowAndRaise();
}

} // namespace sorvane
