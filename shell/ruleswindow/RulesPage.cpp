// The rules page: what each control changes in the model, and the entries the disguised
// comparison cannot use, with why.
#include "shell/ruleswindow/RulesPage.h"

#include "app/ReviewQueue.h"
#include "rules/MatchRules.h"
#include "shell/ruleswindow/RulesWindowParts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sorvane {

namespace {

// A box of the three choices for what a looser comparison's match gets: 只记为疑似 / 删除 / 忽略,
// named prefix + Box, Record, Delete, Ignore.
QGroupBox *ActionBox(const QString &title, const QString &prefix, const QString &ignoreTip,
                     QButtonGroup *group, QWidget *parent)
{
    // Both boxes are built here, and the object names come from the prefix: Disguised gives
    // DisguisedBox, DisguisedRecord, DisguisedDelete and DisguisedIgnore. The box owns the
    // buttons, while the group only ties them together.
    auto *box = new QGroupBox(title, parent);
    box->setObjectName(prefix + QStringLiteral("Box"));
    auto *layout = new QHBoxLayout(box);
    const struct
    {
        DisguisedAction action;
        const char *name;
        QString text;
        QString tip;
    } choices[] = {
        {DisguisedAction::Record, "Record", QStringLiteral("只记为疑似"),
         QStringLiteral("记入删帖记录并显示在状态栏，不删除")},
        {DisguisedAction::Delete, "Delete", QStringLiteral("删除"), QStringLiteral("与完全匹配一样删除")},
        {DisguisedAction::Ignore, "Ignore", QStringLiteral("忽略"), ignoreTip},
    };
    for (const auto &choice : choices) {
        auto *button = new QRadioButton(choice.text, box);
        button->setObjectName(prefix + QLatin1String(choice.name));
        button->setToolTip(choice.tip);
        // The id is the action's enum value. ShowAction finds the button for a setting by it, and
        // SettingsEdited casts checkedId() back to a DisguisedAction, so any other numbering would
        // mix up the choices.
        group->addButton(button, int(choice.action));
        layout->addWidget(button);
    }
    layout->addStretch(1);
    return box;
}

// Checking the matching button is what moves the mark: in an exclusive group, unchecking the
// checked button directly has no effect. The blocker covers one button at a time and not the
// group's own signals, so the caller has to block the group.
void ShowAction(QButtonGroup *group, DisguisedAction action)
{
    for (QAbstractButton *button : group->buttons()) {
        const QSignalBlocker block(button);
        button->setChecked(group->id(button) == int(action));
    }
}

} // namespace

// The controls are connected before the first ShowRules at the end, which relies on the signal
// blockers in ShowSettings to keep that first fill from counting as an edit.
RulesPage::RulesPage(MatchRules &rules, QWidget *parent)
    : QWidget(parent)
    , m_rules(rules)
{
    setObjectName(QStringLiteral("RulesPage"));

    m_disguised = new QButtonGroup(this);
    auto *disguisedBox =
        ActionBox(QStringLiteral("变形写法（全角、大小写、繁体、形近字母、夹杂的符号）"),
                  QStringLiteral("Disguised"), QStringLiteral("只按词汇原样匹配"), m_disguised, this);
    m_soundAlike = new QButtonGroup(this);
    auto *soundBox =
        ActionBox(QStringLiteral("读音相近（薇信、V信、weixin、wx）"), QStringLiteral("SoundAlike"),
                  QStringLiteral("不按读音比较"), m_soundAlike, this);
    soundBox->setToolTip(QStringLiteral("同音字、拼音或拼音首字母写成的词汇；至少一个字照原样，"
                                        "换成别的汉字的不到一半"));

    m_watchOnly = new QCheckBox(QStringLiteral("试运行：全部只记录，不删除"), this);
    m_watchOnly->setObjectName(QStringLiteral("WatchOnly"));
    m_watchOnly->setToolTip(QStringLiteral("所有命中只记入删帖记录，不删除任何主题：用来试用新词汇"));

    auto *exceptionsBox = new QGroupBox(QStringLiteral("例外：标题含有这些词句时不删除也不记录"), this);
    exceptionsBox->setObjectName(QStringLiteral("ExceptionsBox"));
    m_exceptionList = new QListWidget(exceptionsBox);
    m_exceptionList->setObjectName(QStringLiteral("ExceptionList"));
    // Several exceptions can be selected and removed together, which asks through one preview for
    // the whole selection.
    m_exceptionList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_exceptionText = new QLineEdit(exceptionsBox);
    m_exceptionText->setObjectName(QStringLiteral("ExceptionText"));
    m_exceptionText->setPlaceholderText(QStringLiteral("例如：会员续费"));
    m_addException = new QPushButton(QStringLiteral("添加"), exceptionsBox);
    m_addException->setObjectName(QStringLiteral("AddException"));
    m_removeException = new QPushButton(QStringLiteral("删除选中"), exceptionsBox);
    m_removeException->setObjectName(QStringLiteral("RemoveException"));
    m_exceptionRefused = ValueLabel("ExceptionRefused", exceptionsBox);
    m_exceptionRefused->hide();
    auto *entry = new QHBoxLayout;
    entry->addWidget(m_exceptionText, 1);
    entry->addWidget(m_addException);
    entry->addWidget(m_removeException);
    auto *exceptionsLayout = new QVBoxLayout(exceptionsBox);
    exceptionsLayout->addWidget(m_exceptionList, 1);
    exceptionsLayout->addLayout(entry);
    exceptionsLayout->addWidget(m_exceptionRefused);

    m_foldProblems = ValueLabel("FoldProblems", this);
    // Five lines of text plus 8 pixels: with a line height of 16 the label takes at most 88
    // pixels, and the exception list gets the height left over.
    m_foldProblems->setMaximumHeight(fontMetrics().height() * 5 + 8);

    // A new choice toggles two buttons, the old one off and the new one on. Acting on the checked
    // one alone makes one edit, and so one question, out of each choice.
    for (QButtonGroup *group : {m_disguised, m_soundAlike}) {
        connect(group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
            if (checked)
                SettingsEdited();
        });
    }
    // toggled also fires when code changes the box, not just the user, which is why ShowSettings
    // blocks it.
    connect(m_watchOnly, &QCheckBox::toggled, this, &RulesPage::SettingsEdited);
    connect(m_addException, &QPushButton::clicked, this, &RulesPage::AddException);
    connect(m_exceptionText, &QLineEdit::returnPressed, this, &RulesPage::AddException);
    connect(m_removeException, &QPushButton::clicked, this, &RulesPage::RemoveExceptions);

    auto *layout = new QVBoxLayout(this);
    auto *actions = new QHBoxLayout;
    actions->addWidget(disguisedBox);
    actions->addWidget(soundBox);
    layout->addLayout(actions);
    layout->addWidget(m_watchOnly);
    layout->addWidget(exceptionsBox, 1);
    layout->addWidget(m_foldProblems);
    ShowRules();
}

// The list is refilled just when its phrases or their order differ from the model's, so a refresh
// that changes something else keeps the selection and the scroll position.
void RulesPage::ShowRules()
{
    ShowSettings();
    // The sizes are compared first: the lambda runs when they are equal, which keeps at(i) within
    // the model's list.
    if (m_exceptionList->count() != m_rules.Exceptions().size() || [this] {
            for (int i = 0; i < m_exceptionList->count(); ++i) {
                if (m_exceptionList->item(i)->text() != m_rules.Exceptions().at(i))
                    return true;
            }
            return false;
        }()) {
        m_exceptionList->clear();
        m_exceptionList->addItems(m_rules.Exceptions());
    }
    ShowFoldProblems();
}

// Copies the model's settings into the controls without setting off an edit. SettingsEdited also
// calls it to undo a cancelled change.
void RulesPage::ShowSettings()
{
    const MatchSettings &settings = m_rules.Settings();
    // All three are blocked until all three are set. Otherwise the first group's change would
    // reach SettingsEdited while the watch-only box still showed its old value, and that old value
    // would be written back to the model.
    const QSignalBlocker blockGroup(m_disguised);
    const QSignalBlocker blockSound(m_soundAlike);
    const QSignalBlocker blockWatch(m_watchOnly);
    ShowAction(m_disguised, settings.disguised);
    ShowAction(m_soundAlike, settings.soundAlike);
    m_watchOnly->setChecked(settings.watchOnly);
}

void RulesPage::ShowFoldProblems()
{
    // The entries are judged on the rules in force: while the list is still being built, those
    // are the ones before it.
    const RuleMatcher &rules = m_rules.Rules();
    QStringList lines;
    int count = 0;
    // Counting goes on past the limit so that the last line can give the full number: 130 problems
    // show 100 lines and then 共 130 条.
    const auto add = [&](const QString &line) {
        if (++count <= MaxFoldProblemsShown)
            lines << line;
    };
    for (int i = 0; i < rules.Keywords().size(); ++i) {
        const FoldProblem problem = rules.KeywordFoldProblem(i);
        if (problem != FoldProblem::None)
            add(QStringLiteral("词汇 %1：%2").arg(Quoted(rules.Keywords().at(i)), FoldProblemText(problem)));
    }
    // Keywords and exceptions share one count, keywords first: 90 of the former and 30 of the
    // latter show 90 and 10, with a total of 120.
    for (int i = 0; i < rules.Exceptions().size(); ++i) {
        const FoldProblem problem = rules.ExceptionFoldProblem(i);
        if (problem != FoldProblem::None)
            add(QStringLiteral("例外 %1：%2，不放过任何标题")
                    .arg(Quoted(rules.Exceptions().at(i)), FoldProblemText(problem)));
    }
    if (count > MaxFoldProblemsShown)
        lines << QStringLiteral("……共 %1 条").arg(count);
    m_foldProblems->setText(lines.isEmpty()
                                ? QString()
                                : QStringLiteral("变形比较不使用的条目：\n") + lines.join(QLatin1Char('\n')));
    m_foldProblems->setVisible(!lines.isEmpty());
}

// Held through a QPointer, so a queue destroyed elsewhere reads as null here, and changes then go
// ahead without a question.
void RulesPage::SetReviewQueue(ReviewQueue *queue)
{
    m_queue = queue;
}

void RulesPage::SetSendGate(SendGate gate)
{
    m_gate = std::move(gate);
}

// A yes may already have dismissed the unticked topics, so the caller should apply this same
// candidate straight afterwards.
bool RulesPage::ConfirmSending(const RuleMatcher &candidate, const QString &change)
{
    return m_gate.Allow(m_queue, candidate, m_rules.Rules(), change, this);
}

void RulesPage::SettingsEdited()
{
    const MatchSettings before = m_rules.Settings();
    // The values are positional: disguised, watch-only, sound-alike. The two actions share a type,
    // so swapping them would still compile.
    const MatchSettings after{DisguisedAction(m_disguised->checkedId()), m_watchOnly->isChecked(),
                              DisguisedAction(m_soundAlike->checkedId())};
    // Controls that already agree with the model need neither a question nor a save.
    if (after == before)
        return;
    // This text names the change in the preview's heading and button. A switch to 删除 is named
    // before watch-only going off, and other edits keep the general wording.
    QString change = QStringLiteral("更改设置");
    if (after.disguised == DisguisedAction::Delete && before.disguised != DisguisedAction::Delete)
        change = QStringLiteral("把变形写法改为删除");
    else if (after.soundAlike == DisguisedAction::Delete && before.soundAlike != DisguisedAction::Delete)
        change = QStringLiteral("把读音相近改为删除");
    else if (before.watchOnly && !after.watchOnly)
        change = QStringLiteral("关闭试运行");
    // The candidate rules are made beside those in force, so the preview can compare the two while
    // the model stays as it was.
    if (!ConfirmSending(m_rules.Rules().WithSettings(after), change)) {
        // The switches go back to what is in force.
        ShowSettings();
        return;
    }
    m_rules.SetSettings(after);
}

// No preview is needed here: one more exception spares titles and sends none. The model answers
// with the reason for a refusal, or with an empty string when it took the phrase.
void RulesPage::AddException()
{
    const QString text = m_exceptionText->text();
    // Trimming serves this test alone; the model gets the text as typed.
    if (text.trimmed().isEmpty())
        return;
    const QString refused = m_rules.AddException(text);
    m_exceptionRefused->setText(refused);
    m_exceptionRefused->setVisible(!refused.isEmpty());
    // A refused phrase stays in the box, to be mended.
    if (refused.isEmpty())
        m_exceptionText->clear();
}

void RulesPage::RemoveExceptions()
{
    // The texts are copied out before the preview opens, because a ShowRules meanwhile may clear
    // the list and delete its items.
    QStringList removed;
    for (const QListWidgetItem *item : m_exceptionList->selectedItems())
        removed << item->text();
    if (removed.isEmpty())
        return;
    // A working copy for the candidate; the model's own list is untouched until the answer is yes.
    QStringList kept = m_rules.Exceptions();
    for (const QString &phrase : removed)
        kept.removeAll(phrase);
    const QString change = removed.size() == 1 ? QStringLiteral("删除例外%1").arg(Quoted(removed.front()))
                                               : QStringLiteral("删除这 %1 条例外").arg(removed.size());
    // With fewer exceptions, topics spared until now may be sent, hence the question.
    if (!ConfirmSending(m_rules.Rules().WithExceptions(kept), change))
        return;
    // The model is given the phrases to drop, not the kept list, which was taken before the
    // preview and may be out of date by now.
    m_rules.RemoveExceptions(removed);
}

} // namespace sorvane
