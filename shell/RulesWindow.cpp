// The rules window's pages and what each control changes and saves.
#include "shell/RulesWindow.h"

#include "history/KeywordStats.h"

#include <QAbstractTableModel>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace sorvane {

// The statistics, one row per keyword of the list; sortable by any column.
class KeywordStatsModel : public QAbstractTableModel
{
public:
    // The order here is the order on screen. ColumnCount must stay last, since columnCount()
    // returns it, and a new column also needs its case in data(), headerData() and sort().
    enum Column { KeywordColumn, SentColumn, GoneColumn, RecordedColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // The rows are shown in the order given, so the caller has to sort again afterwards, as
    // RefreshStats does. The reset makes attached views drop their selection and read the row
    // count anew.
    void SetStats(std::vector<KeywordStat> stats)
    {
        beginResetModel();
        m_stats = std::move(stats);
        endResetModel();
    }

    // A table's cells have no children, so a valid parent gets 0 rows; only the root has the
    // keywords.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_stats.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : ColumnCount;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || std::size_t(index.row()) >= m_stats.size())
            return {};
        const KeywordStat &stat = m_stats[std::size_t(index.row())];
        // Alignment is answered before the display check below, which turns away the other roles.
        // Counts go to the right so that their digits line up; keywords keep the view's default.
        if (role == Qt::TextAlignmentRole && index.column() != KeywordColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case KeywordColumn: return stat.keyword;
        case SentColumn: return stat.sent;
        case GoneColumn: return stat.gone;
        case RecordedColumn: return stat.recorded;
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        switch (section) {
        case KeywordColumn: return QStringLiteral("词汇");
        case SentColumn: return QStringLiteral("删除的主题");
        case GoneColumn: return QStringLiteral("其中已消失");
        case RecordedColumn: return QStringLiteral("只记录的主题");
        default: return {};
        }
    }

    // Reorders m_stats itself, because a row number is a direct index into it. The sort is stable:
    // rows with equal values keep the order they had before, so sorting by one column and then
    // another leaves the first as the tie-breaker.
    void sort(int column, Qt::SortOrder order) override
    {
        // A column without a count, such as -1 from a header with no sort column, gives 0 for each
        // row and so leaves the order alone.
        const auto key = [column](const KeywordStat &s) {
            switch (column) {
            case SentColumn: return s.sent;
            case GoneColumn: return s.gone;
            case RecordedColumn: return s.recorded;
            default: return 0;
            }
        };
        emit layoutAboutToBeChanged();
        std::stable_sort(m_stats.begin(), m_stats.end(), [&](const KeywordStat &a, const KeywordStat &b) {
            if (column == KeywordColumn)
                return order == Qt::AscendingOrder ? a.keyword < b.keyword : b.keyword < a.keyword;
            // Descending swaps the operands instead of negating the result, so equal rows still
            // compare as not less in both directions, which std::stable_sort requires. Counts 3,
            // 1, 3 sorted descending become first 3, last 3, then 1.
            return order == Qt::AscendingOrder ? key(a) < key(b) : key(b) < key(a);
        });
        emit layoutChanged();
    }

private:
    std::vector<KeywordStat> m_stats;
};

namespace {

// Plain text matters here: the labels show pasted titles and keywords, and with automatic format
// detection something like <b> in them could be rendered instead of shown.
QLabel *ValueLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}

// The brackets make spaces at either end of the text visible.
QString Quoted(const QString &text)
{
    return QStringLiteral("「") + text + QStringLiteral("」");
}

} // namespace

// Reads both files first, then builds the pages, and only then fills the controls from what was
// read. Qt::Window keeps this a window of its own even when a parent owns it. Without a folder
// passed in, the shared one is used, so Notice() and Rules() can rely on m_folder.
RulesWindow::RulesWindow(const MatchRulesLocation &files, QWidget *parent,
                         std::shared_ptr<const TextFolder> folder)
    : QWidget(parent, Qt::Window)
    , m_files(files)
    , m_folder(folder ? std::move(folder) : TextFolder::Shared())
{
    setObjectName(QStringLiteral("RulesWindow"));
    setWindowTitle(QStringLiteral("匹配规则"));

    const LoadedMatchSettings settings = LoadMatchSettings(m_files.load.settings);
    m_settings = settings.settings;
    // A load problem is kept in the same field as a later save failure, so the next successful
    // save clears it.
    if (!settings.notice.isEmpty())
        m_settingsProblem = settings.notice;
    const LoadedExceptions exceptions = LoadExceptions(m_files.load.exceptions);
    m_exceptions = exceptions.phrases;
    if (!exceptions.notice.isEmpty())
        m_exceptionsProblem = exceptions.notice;

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("RulesTabs"));
    m_tabs->addTab(CreateRulesPage(), QStringLiteral("规则"));
    m_tabs->addTab(CreateTesterPage(), QStringLiteral("测试"));
    m_tabs->addTab(CreateStatsPage(), QStringLiteral("近 %1 天").arg(KeywordStatsDays));
    // The page is recognised by its object name rather than its position, so tabs can be
    // reordered, but the name must match the one set in CreateStatsPage.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_tabs->widget(index)->objectName() == QLatin1String("StatsPage"))
            RefreshStats();
    });

    m_notice = ValueLabel("RulesNotice", this);
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
    m_notice->setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addWidget(m_notice);
    resize(640, 520);
    // Closing only hides it, as the window's close button does.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // Until this call no radio button is checked. UpdateNotice comes last because it needs
    // m_notice; the NoticeChanged it may emit here reaches nobody outside, so the creator has to
    // ask Notice() for problems found at start.
    ShowSettings();
    UpdateNotice();
}

// The widgets, the button group and the model all have a parent inside this window, so Qt deletes
// them and the raw pointers need no cleanup.
RulesWindow::~RulesWindow() = default;

// Builds and connects the controls but leaves them without values; ShowSettings fills them in.
QWidget *RulesWindow::CreateRulesPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("RulesPage"));

    auto *disguisedBox =
        new QGroupBox(QStringLiteral("变形写法（全角、大小写、繁体、形近字母、夹杂的符号）"), page);
    disguisedBox->setObjectName(QStringLiteral("DisguisedBox"));
    m_record = new QRadioButton(QStringLiteral("只记为疑似"), disguisedBox);
    m_record->setObjectName(QStringLiteral("DisguisedRecord"));
    m_record->setToolTip(QStringLiteral("记入删帖记录并显示在状态栏，不删除"));
    m_delete = new QRadioButton(QStringLiteral("删除"), disguisedBox);
    m_delete->setObjectName(QStringLiteral("DisguisedDelete"));
    m_delete->setToolTip(QStringLiteral("与完全匹配一样删除"));
    m_ignore = new QRadioButton(QStringLiteral("忽略"), disguisedBox);
    m_ignore->setObjectName(QStringLiteral("DisguisedIgnore"));
    m_ignore->setToolTip(QStringLiteral("只按词汇原样匹配"));
    m_disguised = new QButtonGroup(this);
    // The button ids are the enum's values: SettingsEdited casts checkedId() straight back to
    // DisguisedAction, and ShowSettings finds the button to check by comparing ids.
    m_disguised->addButton(m_record, int(DisguisedAction::Record));
    m_disguised->addButton(m_delete, int(DisguisedAction::Delete));
    m_disguised->addButton(m_ignore, int(DisguisedAction::Ignore));
    auto *disguisedLayout = new QHBoxLayout(disguisedBox);
    disguisedLayout->addWidget(m_record);
    disguisedLayout->addWidget(m_delete);
    disguisedLayout->addWidget(m_ignore);
    disguisedLayout->addStretch(1);

    m_watchOnly = new QCheckBox(QStringLiteral("试运行：全部只记录，不删除"), page);
    m_watchOnly->setObjectName(QStringLiteral("WatchOnly"));
    m_watchOnly->setToolTip(QStringLiteral("所有命中只记入删帖记录，不删除任何主题：用来试用新词汇"));

    auto *exceptionsBox = new QGroupBox(QStringLiteral("例外：标题含有这些词句时不删除也不记录"), page);
    exceptionsBox->setObjectName(QStringLiteral("ExceptionsBox"));
    m_exceptionList = new QListWidget(exceptionsBox);
    m_exceptionList->setObjectName(QStringLiteral("ExceptionList"));
    m_exceptionList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_exceptionText = new QLineEdit(exceptionsBox);
    m_exceptionText->setObjectName(QStringLiteral("ExceptionText"));
    m_exceptionText->setPlaceholderText(QStringLiteral("例如：会员续费"));
    m_addException = new QPushButton(QStringLiteral("添加"), exceptionsBox);
    m_addException->setObjectName(QStringLiteral("AddException"));
    m_removeException = new QPushButton(QStringLiteral("删除选中"), exceptionsBox);
    m_removeException->setObjectName(QStringLiteral("RemoveException"));
    auto *entry = new QHBoxLayout;
    entry->addWidget(m_exceptionText, 1);
    entry->addWidget(m_addException);
    entry->addWidget(m_removeException);
    auto *exceptionsLayout = new QVBoxLayout(exceptionsBox);
    exceptionsLayout->addWidget(m_exceptionList, 1);
    exceptionsLayout->addLayout(entry);

    // Changing the choice toggles two buttons, the old one off and the new one on. Only the second
    // is acted on, so one change is handled once.
    connect(m_disguised, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            SettingsEdited();
    });
    // toggled, unlike clicked, also fires for setChecked(), which is how SetWatchOnly gets its
    // change saved and announced.
    connect(m_watchOnly, &QCheckBox::toggled, this, &RulesWindow::SettingsEdited);
    connect(m_addException, &QPushButton::clicked, this, &RulesWindow::AddException);
    connect(m_exceptionText, &QLineEdit::returnPressed, this, &RulesWindow::AddException);
    connect(m_removeException, &QPushButton::clicked, this, &RulesWindow::RemoveExceptions);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(disguisedBox);
    layout->addWidget(m_watchOnly);
    layout->addWidget(exceptionsBox, 1);
    return page;
}

// The labels stay empty until text is entered; UpdateTester fills all six from one explanation of
// the title.
QWidget *RulesWindow::CreateTesterPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TesterPage"));
    m_testerInput = new QLineEdit(page);
    m_testerInput->setObjectName(QStringLiteral("TesterInput"));
    m_testerInput->setPlaceholderText(QStringLiteral("粘贴主题标题，看删帖机会怎样处理"));
    m_testerInput->setClearButtonEnabled(true);
    m_testerNormalised = ValueLabel("TesterNormalised", page);
    m_testerFolded = ValueLabel("TesterFolded", page);
    m_testerExact = ValueLabel("TesterExact", page);
    m_testerDisguised = ValueLabel("TesterDisguised", page);
    m_testerException = ValueLabel("TesterException", page);
    m_testerVerdict = ValueLabel("TesterVerdict", page);
    QFont bold = m_testerVerdict->font();
    bold.setBold(true);
    m_testerVerdict->setFont(bold);
    connect(m_testerInput, &QLineEdit::textChanged, this, &RulesWindow::UpdateTester);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("完全匹配看到的文字："), m_testerNormalised);
    form->addRow(QStringLiteral("变形比较看到的文字："), m_testerFolded);
    form->addRow(QStringLiteral("完全匹配："), m_testerExact);
    form->addRow(QStringLiteral("变形写法："), m_testerDisguised);
    form->addRow(QStringLiteral("例外："), m_testerException);
    form->addRow(QStringLiteral("删帖机会："), m_testerVerdict);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_testerInput);
    layout->addLayout(form);
    layout->addStretch(1);
    return page;
}

QWidget *RulesWindow::CreateStatsPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("StatsPage"));
    m_statsModel = new KeywordStatsModel(this);
    m_statsView = new QTableView(page);
    m_statsView->setObjectName(QStringLiteral("KeywordStats"));
    m_statsView->setModel(m_statsModel);
    m_statsView->setSortingEnabled(true);
    // Nothing is loaded yet, so this sorts no rows. It sets the header's indicator, which
    // RefreshStats reads to order the rows: most deleted topics first until the user picks another
    // column.
    m_statsView->sortByColumn(KeywordStatsModel::SentColumn, Qt::DescendingOrder);
    m_statsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_statsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_statsView->verticalHeader()->hide();
    m_statsView->horizontalHeader()->setSectionResizeMode(KeywordStatsModel::KeywordColumn,
                                                          QHeaderView::Stretch);
    m_idle = ValueLabel("IdleKeywords", page);
    // Room for four lines of text and 8 pixels more, 72 pixels at a line height of 16. Up to
    // MaxIdleShown keywords can be listed, which would otherwise squeeze the table.
    m_idle->setMaximumHeight(fontMetrics().height() * 4 + 8);
    auto *refresh = new QPushButton(QStringLiteral("刷新"), page);
    refresh->setObjectName(QStringLiteral("RefreshStats"));
    connect(refresh, &QPushButton::clicked, this, &RulesWindow::RefreshStats);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_idle, 1);
    bottom->addWidget(refresh, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_statsView, 1);
    layout->addLayout(bottom);
    return page;
}

// The matcher holds the folded form of the old list and is dropped at once, even when hidden;
// Rules() builds the new one when it is next needed.
void RulesWindow::SetKeywords(const QStringList &keywords)
{
    m_keywords = keywords;
    m_rules.reset();
    // A hidden window catches up when it is shown: a long list takes a while to fold.
    if (!isVisible())
        return;
    UpdateTester();
    // With another tab in front the statistics can wait, because switching to their tab reads them
    // again.
    if (m_tabs->currentWidget()->objectName() == QLatin1String("StatsPage"))
        RefreshStats();
}

// Only stores the path; the table changes at the next RefreshStats. An empty path means there is
// no history to read.
void RulesWindow::SetHistoryPath(const QString &path)
{
    m_historyPath = path;
}

void RulesWindow::ShowAndRaise()
{
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // Catches up with keywords or a history path set while the window was hidden, when SetKeywords
    // skipped this work.
    UpdateTester();
    RefreshStats();
}

// If the switch is already in this state, Qt emits no toggled signal, so nothing is saved or
// announced.
void RulesWindow::SetWatchOnly(bool on)
{
    // Through the switch, so the change is saved and announced as one made here.
    m_watchOnly->setChecked(on);
}

// The reference points into m_rules: SetKeywords ends its life, and an edit of the settings or
// exceptions replaces what it refers to. Callers should ask again after a change instead of
// keeping it.
const RuleMatcher &RulesWindow::Rules()
{
    if (!m_rules)
        m_rules.emplace(m_keywords, m_exceptions, m_settings, m_folder);
    return *m_rules;
}

// Joins the settings problem, the exceptions problem and the folder's own, in that order. The
// folder is asked anew on each call, while the other two are remembered from the last load or
// save.
QString RulesWindow::Notice() const
{
    QStringList parts;
    for (const auto *problem : {&m_settingsProblem, &m_exceptionsProblem}) {
        if (*problem)
            parts << **problem;
    }
    const QString chinese = m_folder->ChineseProblem();
    if (!chinese.isEmpty())
        parts << chinese;
    return parts.join(QStringLiteral("；"));
}

// Copies the state into the controls without running the edit handlers, so showing the settings
// never counts as changing them.
void RulesWindow::ShowSettings()
{
    // Without the blockers the first setChecked would call SettingsEdited with the controls half
    // filled. With Delete and watch-only on loaded from the file, it would read Delete and a box
    // still unchecked, and save watch-only as off.
    const QSignalBlocker blockGroup(m_disguised);
    const QSignalBlocker blockWatch(m_watchOnly);
    for (QRadioButton *button : {m_record, m_delete, m_ignore}) {
        const QSignalBlocker block(button);
        button->setChecked(m_disguised->id(button) == int(m_settings.disguised));
    }
    m_watchOnly->setChecked(m_settings.watchOnly);
    m_exceptionList->clear();
    m_exceptionList->addItems(m_exceptions);
}

// Both files are written even if only one path differs. The rules themselves stay the same, so
// RulesChanged is not emitted, and the load paths are left alone because they are read only in the
// constructor.
void RulesWindow::MoveSaves(const MatchRulesPaths &save)
{
    if (save.settings == m_files.save.settings && save.exceptions == m_files.save.exceptions)
        return;
    m_files.save = save;
    SaveSettings();
    SaveExceptionList();
    UpdateNotice();
}

// Success also clears a problem left from loading, since the file now holds what is in force. The
// notice is not refreshed here: callers run UpdateNotice once their saving is done.
void RulesWindow::SaveSettings()
{
    QString why;
    if (SaveMatchSettings(m_files.save.settings, m_settings, &why))
        m_settingsProblem.reset();
    else
        m_settingsProblem = QStringLiteral("匹配设置未能保存（本次运行照常生效）：%1").arg(why);
}

// Keeps its result apart from that of the settings, so a successful save of one file does not hide
// a failure of the other.
void RulesWindow::SaveExceptionList()
{
    QString why;
    if (SaveExceptions(m_files.save.exceptions, m_exceptions, &why))
        m_exceptionsProblem.reset();
    else
        m_exceptionsProblem = QStringLiteral("例外未能保存（本次运行照常生效）：%1").arg(why);
}

// Reads the whole state from the controls rather than the single change, so both the radio buttons
// and the switch can lead here.
void RulesWindow::SettingsEdited()
{
    const MatchSettings settings{DisguisedAction(m_disguised->checkedId()), m_watchOnly->isChecked()};
    if (settings == m_settings)
        return;
    m_settings = settings;
    // An existing matcher is adapted, which keeps its folded keywords. One not built yet is left
    // so, as Rules() will use the new m_settings anyway.
    if (m_rules)
        m_rules = m_rules->WithSettings(m_settings);
    // Saving goes first because the notice depends on its outcome. The signal goes last, so that a
    // listener calling Rules(), CurrentSettings() or Notice() finds them up to date.
    SaveSettings();
    UpdateNotice();
    UpdateTester();
    emit RulesChanged(m_settings, m_exceptions);
}

// The text is tidied before it is compared, so the duplicate check sees the form that would be
// stored. Text that tidies to nothing stays in the field; a duplicate is cleared from it but
// changes nothing else.
void RulesWindow::AddException()
{
    const QStringList added = TidyExceptions({m_exceptionText->text()});
    if (added.isEmpty())
        return;
    m_exceptionText->clear();
    if (m_exceptions.contains(added.front()))
        return;
    ExceptionsEdited(m_exceptions + added);
}

// Works on a copy and finds phrases by their text, not by row. With nothing selected the size is
// unchanged, and nothing is saved or announced.
void RulesWindow::RemoveExceptions()
{
    QStringList kept = m_exceptions;
    for (const QListWidgetItem *item : m_exceptionList->selectedItems())
        kept.removeAll(item->text());
    if (kept.size() != m_exceptions.size())
        ExceptionsEdited(kept);
}

// The common path for adding and removing. The matcher must get the very list kept in
// m_exceptions, because the tester turns the matcher's exception index back into a phrase through
// that list.
void RulesWindow::ExceptionsEdited(const QStringList &exceptions)
{
    m_exceptions = TidyExceptions(exceptions);
    if (m_rules)
        m_rules = m_rules->WithExceptions(m_exceptions);
    SaveExceptionList();
    m_exceptionList->clear();
    m_exceptionList->addItems(m_exceptions);
    UpdateNotice();
    UpdateTester();
    emit RulesChanged(m_settings, m_exceptions);
}

void RulesWindow::Test(const QString &text)
{
    m_testerInput->setText(text);
    // setText emits nothing when the text is the same as before, so the verdict is worked out here
    // directly, for instance after a change of keywords made while hidden.
    UpdateTester();
}

// Being const, this cannot build the matcher; UpdateTester calls Rules() before it. The folded
// form is added only where it differs from the keyword, and an index outside the list gives an
// empty quoted text.
QString RulesWindow::KeywordText(int index, bool folded) const
{
    const QString keyword = m_keywords.value(index);
    QString text = Quoted(keyword);
    if (folded && m_rules && m_rules->FoldedKeyword(index) != keyword)
        text += QStringLiteral("（变形后 %1）").arg(Quoted(m_rules->FoldedKeyword(index)));
    return text;
}

void RulesWindow::UpdateTester()
{
    const QString text = m_testerInput->text();
    // An empty field clears the results and returns before Rules(), so a long keyword list is not
    // folded just to show nothing.
    if (text.isEmpty()) {
        for (QLabel *label : {m_testerNormalised, m_testerFolded, m_testerExact, m_testerDisguised,
                              m_testerException, m_testerVerdict})
            label->clear();
        return;
    }
    const RuleMatcher &rules = Rules();
    // The explanation lists what each comparison found, and its verdict says what is done about
    // it. The two can differ: a keyword may be found and still be spared by an exception. A
    // negative index means nothing was found.
    const MatchExplanation e = rules.Explain(text);
    const QString none = QStringLiteral("无");
    m_testerNormalised->setText(Quoted(e.normalised));
    m_testerFolded->setText(Quoted(e.folded));
    m_testerExact->setText(e.exactKeyword >= 0 ? KeywordText(e.exactKeyword, false) : none);
    m_testerDisguised->setText(e.disguisedKeyword >= 0 ? KeywordText(e.disguisedKeyword, true) : none);
    m_testerException->setText(e.exception >= 0 ? Quoted(m_exceptions.value(e.exception)) : none);

    const MatchVerdict &v = e.verdict;
    const QString keyword = v.keyword >= 0 ? Quoted(m_keywords.value(v.keyword)) : QString();
    // Any rule other than Exact reads as a disguised spelling here, even when nothing matched, so
    // this text is used only in the cases below where a keyword led to the action.
    const QString how = v.rule == MatchRule::Exact ? QStringLiteral("完全匹配") : QStringLiteral("变形写法");
    QString verdict;
    switch (v.action) {
    case MatchAction::Send: verdict = QStringLiteral("删除（%1 %2）").arg(how, keyword); break;
    case MatchAction::RecordSuspect:
        verdict = QStringLiteral("只记录为疑似变形写法（%1），不删除").arg(keyword);
        break;
    case MatchAction::RecordMatched:
        verdict = QStringLiteral("只记录，不删除（%1 %2；已开启“只记录，不删除”）").arg(how, keyword);
        break;
    case MatchAction::None:
        // Three reasons for doing nothing, from the most specific: a matched keyword spared by an
        // exception, a disguised match that the settings ignore, and otherwise no match. The
        // second needs e, because it looks at what was found and not at the verdict.
        if (v.keyword >= 0 && v.exception >= 0)
            verdict = QStringLiteral("不处理：例外 %1").arg(Quoted(m_exceptions.value(v.exception)));
        else if (e.disguisedKeyword >= 0 && m_settings.disguised == DisguisedAction::Ignore)
            verdict = QStringLiteral("不处理：只有变形写法匹配，变形写法设为忽略");
        else
            verdict = QStringLiteral("不处理：没有匹配的词汇");
        break;
    }
    m_testerVerdict->setText(verdict);
}

// Takes the time once, so that the cut-off for reading and the counting refer to the same moment.
void RulesWindow::RefreshStats()
{
    const QDateTime now = QDateTime::currentDateTime();
    const std::vector<HistoryEntry> lines =
        m_historyPath.isEmpty() ? std::vector<HistoryEntry>()
                                : ReadKeywordHistory(m_historyPath, now.addDays(-KeywordStatsDays));
    KeywordStats stats = CountKeywordStats(lines, m_keywords, now);
    // Only the keyword rows are moved out of stats; its idle list is still read below.
    m_statsModel->SetStats(std::move(stats.keywords));
    const QHeaderView *header = m_statsView->horizontalHeader();
    // New rows arrive in the order of the count, so the header's current column and direction are
    // applied again and the user's sorting survives a refresh.
    m_statsModel->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    // The empty list is tested first, or an empty idle list could read as every keyword having
    // been hit. Otherwise the full number is given but at most MaxIdleShown names: 250 idle
    // keywords show as 250, with 200 names and an ellipsis. Names and ellipsis go in through one
    // arg call, so a %4 inside a keyword is not taken for a placeholder.
    if (m_keywords.isEmpty())
        m_idle->setText(QStringLiteral("词汇表是空的"));
    else if (stats.idle.isEmpty())
        m_idle->setText(QStringLiteral("每个词汇 %1 天内都有命中").arg(KeywordStatsDays));
    else
        m_idle->setText(QStringLiteral("%1 天内没有命中的词汇（%2 个）：%3%4")
                            .arg(KeywordStatsDays)
                            .arg(stats.idle.size())
                            .arg(stats.idle.mid(0, MaxIdleShown).join(QStringLiteral("、")),
                                 stats.idle.size() > MaxIdleShown ? QStringLiteral("……") : QString()));
}

// The label follows each call, but the signal is sent only when the text differs from the last
// one, so repeated saves with the same failure announce it once. The new text is stored before the
// signal, so a slot that leads back here does not trigger it again.
void RulesWindow::UpdateNotice()
{
    const QString notice = Notice();
    m_notice->setText(notice);
    m_notice->setVisible(!notice.isEmpty());
    if (notice != m_shownNotice) {
        m_shownNotice = notice;
        emit NoticeChanged(notice);
    }
}

} // namespace sorvane
