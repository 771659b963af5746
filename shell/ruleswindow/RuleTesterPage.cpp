// The tester page: one link text explained by the rules in force.
#include "shell/ruleswindow/RuleTesterPage.h"

#include "rules/MatchRules.h"
#include "shell/ruleswindow/RulesWindowParts.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace sorvane {

// Lays out one result label per stage of the matching, with the verdict last. The rules are held
// by reference, must outlive the page, and are read afresh at each Update.
RuleTesterPage::RuleTesterPage(const MatchRules &rules, QWidget *parent)
    : QWidget(parent)
    , m_rules(rules)
{
    setObjectName(QStringLiteral("TesterPage"));
    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("TesterInput"));
    m_input->setPlaceholderText(QStringLiteral("粘贴主题标题，看删帖机会怎样处理"));
    m_input->setClearButtonEnabled(true);
    m_normalised = ValueLabel("TesterNormalised", this);
    m_folded = ValueLabel("TesterFolded", this);
    m_exact = ValueLabel("TesterExact", this);
    m_disguised = ValueLabel("TesterDisguised", this);
    m_soundAlike = ValueLabel("TesterSoundAlike", this);
    m_exception = ValueLabel("TesterException", this);
    m_verdict = ValueLabel("TesterVerdict", this);
    // Starts from the label's own font, so only the weight changes.
    QFont bold = m_verdict->font();
    bold.setBold(true);
    m_verdict->setFont(bold);
    // textChanged also fires for text set by code, so Test and the clear button come through here
    // as well as typing.
    connect(m_input, &QLineEdit::textChanged, this, &RuleTesterPage::Update);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("完全匹配看到的文字："), m_normalised);
    form->addRow(QStringLiteral("变形比较看到的文字："), m_folded);
    form->addRow(QStringLiteral("完全匹配："), m_exact);
    form->addRow(QStringLiteral("变形写法："), m_disguised);
    form->addRow(QStringLiteral("读音相近："), m_soundAlike);
    form->addRow(QStringLiteral("例外："), m_exception);
    form->addRow(QStringLiteral("删帖机会："), m_verdict);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_input);
    layout->addLayout(form);
    layout->addStretch(1);
}

void RuleTesterPage::Test(const QString &text)
{
    m_input->setText(text);
    // setText sends no textChanged when the text is the same, so this call makes sure a title
    // already in the box is tested again under rules that may have changed since.
    Update();
}

// Quotes the keyword at this index. With folded set, as for a disguised match, its folded form is
// added when it differs from what was typed, since that is the form compared.
QString RuleTesterPage::KeywordText(int index, bool folded) const
{
    const RuleMatcher &rules = m_rules.Rules();
    // value() gives an empty string for an index outside the list instead of asserting.
    const QString keyword = rules.Keywords().value(index);
    QString text = Quoted(keyword);
    // The word edges the fold marks are no part of what the moderator typed.
    const QString foldedKeyword = TextFolder::WithoutMarks(rules.FoldedKeyword(index));
    if (folded && foldedKeyword != keyword)
        text += QStringLiteral("（变形后 %1）").arg(Quoted(foldedKeyword));
    return text;
}

// Expects a match whose keyword index is not negative, which Update checks first. Several changes
// are joined in order, as in «「加微信」，薇→微、心→信».
QString RuleTesterPage::SoundText(const RuleMatcher &rules, const SoundMatch &match)
{
    // «「加微信」，薇→微»: the keyword, then what in the title stands for what in it.
    QStringList changes;
    for (const SoundChange &change : match.changes)
        changes << change.text + QStringLiteral("→") + change.keyword;
    return Quoted(rules.Keywords().value(match.keyword)) + QStringLiteral("，")
           + changes.join(QStringLiteral("、"));
}

void RuleTesterPage::Update()
{
    const QString text = m_input->text();
    // An empty box clears the results too, or the page would go on showing those of the last
    // title.
    if (text.isEmpty()) {
        for (QLabel *label :
             {m_normalised, m_folded, m_exact, m_disguised, m_soundAlike, m_exception, m_verdict})
            label->clear();
        return;
    }
    const RuleMatcher &rules = m_rules.Rules();
    const QStringList &exceptions = rules.Exceptions();
    // One call explains the title at every stage. The labels show each stage's own finding, while
    // the verdict holds the one decision drawn from them, so a stage can report a match that the
    // verdict does not act on.
    const MatchExplanation e = rules.Explain(text);
    const QString none = QStringLiteral("无");
    m_normalised->setText(Quoted(e.normalised));
    m_folded->setText(Quoted(e.folded));
    // A negative index means no match. Index 0 is the first keyword, so the test has to be >= 0.
    m_exact->setText(e.exactKeyword >= 0 ? KeywordText(e.exactKeyword, false) : none);
    m_disguised->setText(e.disguisedKeyword >= 0 ? KeywordText(e.disguisedKeyword, true) : none);
    m_soundAlike->setText(e.sound.keyword >= 0 ? SoundText(rules, e.sound) : none);
    m_exception->setText(e.exception >= 0 ? Quoted(exceptions.value(e.exception)) : none);

    const MatchVerdict &v = e.verdict;
    const QString keyword = v.keyword >= 0 ? Quoted(rules.Keywords().value(v.keyword)) : QString();
    // Any rule other than the two named reads as disguised. That includes the case of no match,
    // where this text goes unused.
    const QString how = v.rule == MatchRule::Exact        ? QStringLiteral("完全匹配")
                        : v.rule == MatchRule::SoundAlike ? QStringLiteral("读音相近")
                                                          : QStringLiteral("变形写法");
    QString verdict;
    switch (v.action) {
    // Both values go into a single arg call, so a keyword that itself contains "%2" is not taken
    // for a placeholder.
    case MatchAction::Send: verdict = QStringLiteral("删除（%1 %2）").arg(how, keyword); break;
    case MatchAction::RecordSuspect:
        verdict = QStringLiteral("只记录为疑似%1（%2），不删除").arg(how, keyword);
        break;
    case MatchAction::RecordMatched:
        verdict =
            QStringLiteral("只记录，不删除（%1 %2；已开启“试运行：全部只记录，不删除”）").arg(how, keyword);
        break;
    case MatchAction::None:
        // The reasons are tried in order. An exception counts only if a keyword matched as well.
        // Next comes a disguised match under a setting of ignore, then a sound-alike one. With
        // disguisedKeyword 2, no exception and both settings on ignore, the disguised wording is
        // given even if a sound match exists too.
        if (v.keyword >= 0 && v.exception >= 0)
            verdict = QStringLiteral("不处理：例外 %1").arg(Quoted(exceptions.value(v.exception)));
        else if (e.disguisedKeyword >= 0 && rules.CurrentSettings().disguised == DisguisedAction::Ignore)
            verdict = QStringLiteral("不处理：只有变形写法匹配，变形写法设为忽略");
        else if (e.sound.keyword >= 0 && rules.CurrentSettings().soundAlike == DisguisedAction::Ignore)
            verdict = QStringLiteral("不处理：只有读音相近匹配，读音相近设为忽略");
        else
            verdict = QStringLiteral("不处理：没有匹配的词汇");
        break;
    }
    // Added to whatever verdict was reached, because the same title may come out differently once
    // the list has loaded.
    if (m_rules.Building())
        verdict += QStringLiteral("（词汇表仍在载入，规则稍后生效）");
    m_verdict->setText(verdict);
}

} // namespace sorvane
