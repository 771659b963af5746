// The matching rules' model: reading and saving their files, building the rules (on a thread of
// their own at start-up), and telling the window and the watcher of every change.
#include "rules/MatchRules.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

namespace sorvane {

// Holds the settings, exceptions and keywords together with the RuleMatcher made from them.
// Construction reads the files and makes a matcher without keywords; LoadKeywords then builds the
// full one on a worker thread, and BuildFinished installs it back on this object's thread.
// SetKeywords builds on the spot instead, and m_generation tells a late worker result from the
// current list. Edits to settings or exceptions run in a fixed order: change the member, derive a
// new matcher, save, refresh the notice, signal. Load and save failures are kept as texts that
// Notice joins for display.
MatchRules::MatchRules(const MatchRulesLocation &files, QObject *parent,
                       std::shared_ptr<const TextFolder> folder)
    : QObject(parent)
    , m_files(files)
    , m_folder(folder ? std::move(folder) : TextFolder::Shared())
{
    const LoadedMatchSettings settings = LoadMatchSettings(m_files.load.settings);
    m_settings = settings.settings;
    m_settingsDamaged = settings.damaged;
    if (!settings.notice.isEmpty())
        m_settingsProblem = settings.notice;
    const LoadedExceptions exceptions = LoadExceptions(m_files.load.exceptions);
    m_exceptions = exceptions.phrases;
    m_exceptionsEncoding = exceptions.encoding;
    m_exceptionsReadWithErrors = exceptions.readWithErrors;
    if (!exceptions.notice.isEmpty())
        m_exceptionsProblem = exceptions.notice;
    // Two separate cases: a setting that is absent keeps the default silently, one that does not
    // parse keeps it and leaves a message.
    if (const std::optional<QString> pattern = LoadTopicPathSetting(m_files.load.settings)) {
        if (const std::optional<TopicPath> topics = TopicPath::Parse(*pattern))
            m_topicPath = *topics;
        else
            m_topicPathProblem =
                QStringLiteral(
                    "%1 中 [forum] topicPath 的值“%2”无法识别（应以 / 开头，用 # 代表数字），改用 %3")
                    .arg(QDir::toNativeSeparators(m_files.load.settings), *pattern,
                         QString::fromLatin1(TopicPath::DefaultPattern));
    }
    // Has to follow the loading above, as it takes the exceptions and settings just read.
    m_rules = RuleMatcher({}, m_exceptions, m_settings, m_folder);
    // Nothing can be connected during construction, so the first notice is only recorded.
    // NoticeChanged later reports differences from it.
    m_shownNotice = Notice();
}

MatchRules::~MatchRules()
{
    JoinBuilder();
}

// Can be called at any time: joinable() is false when no thread was started or it was already
// joined. Assigning to or destroying a std::thread that is still joinable would terminate the
// program.
void MatchRules::JoinBuilder()
{
    if (m_builder.joinable())
        m_builder.join();
}

// Blocks until an earlier build has ended, because m_builder holds one thread. That build's result
// is still queued and arrives later with an older number: after two quick calls, result 1 is
// dropped and result 2 installed.
void MatchRules::LoadKeywords(const QStringList &keywords)
{
    m_keywords = keywords;
    const unsigned generation = ++m_generation;
    m_building = true;
    JoinBuilder();
    // The thread reads only its own copies and the folder, whose folding is const; the result
    // comes back to this object's thread as an event, which is dropped if the object is gone
    // (the destructor waits for the thread first).
    m_builder = std::thread(
        [this, generation, keywords, exceptions = m_exceptions, settings = m_settings, folder = m_folder] {
            auto rules = std::make_shared<RuleMatcher>(keywords, exceptions, settings, folder);
            QMetaObject::invokeMethod(
                this, [this, generation, rules] { BuildFinished(generation, rules); }, Qt::QueuedConnection);
        });
}

void MatchRules::BuildFinished(unsigned generation, const std::shared_ptr<RuleMatcher> &rules)
{
    // m_building is left alone here: it belongs to the newer build, or SetKeywords has already
    // cleared it.
    if (generation != m_generation) {
        emit BuildEnded(); // the list changed meanwhile, and was built then
        return;
    }
    m_building = false;
    // Exceptions or settings changed while the keywords were folded.
    RuleMatcher built = *rules;
    // Keywords need no such comparison, since an equal generation means the list is the same one.
    if (built.Exceptions() != m_exceptions)
        built = built.WithExceptions(m_exceptions);
    if (built.CurrentSettings() != m_settings)
        built = built.WithSettings(m_settings);
    m_rules = std::move(built);
    emit RulesChanged();
    emit BuildEnded();
}

// The result arrives as a queued event, so the wait has to process events; merely sleeping would
// never see it. Slots can therefore run inside this call. A timeout of 0 just reports the present
// state, and -1 waits without limit.
bool MatchRules::WaitUntilBuilt(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_building && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !m_building;
}

void MatchRules::SetKeywords(const QStringList &keywords)
{
    m_keywords = keywords;
    // Makes a running build outdated without waiting for it. Its thread is joined by the next
    // LoadKeywords or by the destructor.
    ++m_generation;
    m_building = false;
    m_rules = RuleMatcher(m_keywords, m_exceptions, m_settings, m_folder);
    emit RulesChanged();
}

void MatchRules::SetSettings(const MatchSettings &settings)
{
    // Unchanged settings are still saved when the file was damaged, so confirming the values shown
    // replaces the unreadable file.
    if (settings == m_settings && !m_settingsDamaged)
        return;
    m_settings = settings;
    m_rules = m_rules.WithSettings(m_settings);
    SaveSettings();
    UpdateNotice();
    emit RulesChanged();
}

QString MatchRules::ExceptionProblem(const QString &phrase) const
{
    const QStringList tidy = TidyExceptions({phrase});
    if (tidy.isEmpty())
        return QStringLiteral("例外是空白的");
    // Tested with the same folder the matcher uses, so the answer agrees with how the phrase would
    // fold in use.
    const FoldProblem problem = RuleMatcher::PhraseFoldProblem(tidy.front(), *m_folder);
    if (problem == FoldProblem::None)
        return {};
    return QStringLiteral("例外「%1」不能用：%2").arg(tidy.front(), FoldProblemText(problem));
}

QString MatchRules::AddException(const QString &phrase)
{
    QString problem = ExceptionProblem(phrase);
    if (!problem.isEmpty())
        return problem;
    // The list has an element, because ExceptionProblem has already refused a phrase that tidies
    // to nothing. The tidied form is compared, so a variant that tidies to a stored phrase is not
    // added twice.
    const QString added = TidyExceptions({phrase}).front();
    if (!m_exceptions.contains(added))
        ExceptionsEdited(m_exceptions + QStringList{added});
    return {};
}

// Phrases must match the stored text exactly. If none does, the size is unchanged and nothing is
// saved or signalled.
void MatchRules::RemoveExceptions(const QStringList &phrases)
{
    QStringList kept = m_exceptions;
    for (const QString &phrase : phrases)
        kept.removeAll(phrase);
    if (kept.size() != m_exceptions.size())
        ExceptionsEdited(kept);
}

// The matcher and the save both come before UpdateNotice, which counts ineffective exceptions in
// m_rules and reads the problem text the save leaves.
void MatchRules::ExceptionsEdited(const QStringList &exceptions)
{
    m_exceptions = TidyExceptions(exceptions);
    m_rules = m_rules.WithExceptions(m_exceptions);
    SaveExceptionList();
    UpdateNotice();
    emit RulesChanged();
}

// Only the save paths change; the load paths go on naming the files that were read. RulesChanged
// is not emitted, as the rules stay the same.
void MatchRules::MoveSaves(const MatchRulesPaths &save)
{
    if (save.settings == m_files.save.settings && save.exceptions == m_files.save.exceptions)
        return;
    m_files.save = save;
    SaveSettings();
    SaveExceptionList();
    UpdateNotice();
}

void MatchRules::SaveSettings()
{
    QString aside;
    // What the moderator wrote in a file that could not be understood is kept under another name
    // before the settings made in the window are written.
    if (m_settingsDamaged) {
        const QString &path = m_files.save.settings;
        // exists() follows links and is false for one whose target is gone, so the link itself is
        // tested too.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            QString why;
            const std::optional<QString> moved = SetAsideSettingsFile(path, &why);
            if (!moved) {
                m_settingsProblem = QStringLiteral("匹配设置未能保存（本次运行照常生效）：%1").arg(why);
                // m_settingsDamaged stays true, so the next save tries again to move the file and
                // does not write over it.
                return;
            }
            aside = *moved;
        }
        // Cleared once the old file is out of the way or there was none; otherwise the next save
        // would set aside the file written below.
        m_settingsDamaged = false;
    }
    QString why;
    if (!SaveMatchSettings(m_files.save.settings, m_settings, &why))
        m_settingsProblem = QStringLiteral("匹配设置未能保存（本次运行照常生效）：%1").arg(why);
    else if (!aside.isEmpty())
        m_settingsProblem =
            QStringLiteral("无法解析的匹配设置文件已改名保存为 %1，新设置已写入 %2")
                .arg(QDir::toNativeSeparators(aside), QDir::toNativeSeparators(m_files.save.settings));
    else
        m_settingsProblem.reset();
}

// The encoding and the read-error flag found at loading are passed along, so the write can keep
// the first and be refused on the second. The refusal message names the load path, since that is
// the file that could not be read.
void MatchRules::SaveExceptionList()
{
    const FileWriteResult saved = SaveExceptions(m_files.save.exceptions, m_exceptions, m_exceptionsEncoding,
                                                 m_exceptionsReadWithErrors);
    if (saved)
        m_exceptionsProblem.reset();
    else if (saved.error == FileWriteError::ReadWithErrors)
        m_exceptionsProblem = QStringLiteral("例外文件 %1 读取时无法识别，修改只在本次运行生效，没有保存")
                                  .arg(QDir::toNativeSeparators(m_files.load.exceptions));
    else
        m_exceptionsProblem =
            QStringLiteral("例外未能保存（本次运行照常生效）：%1").arg(FileFailureText(saved));
}

// Recomputed from the current state on each call, so a problem disappears from the text as soon as
// its cause is reset.
QString MatchRules::Notice() const
{
    QStringList parts;
    for (const auto *problem : {&m_settingsProblem, &m_exceptionsProblem, &m_topicPathProblem}) {
        if (*problem)
            parts << **problem;
    }
    int spareNothing = 0;
    for (int i = 0; i < m_rules.Exceptions().size(); ++i) {
        if (m_rules.ExceptionFoldProblem(i) != FoldProblem::None)
            ++spareNothing;
    }
    if (spareNothing > 0)
        parts << QStringLiteral("%1 条例外不起作用（空白、只有符号或去掉伪装后只剩一个字），见匹配规则窗口")
                     .arg(spareNothing);
    const QString chinese = m_folder->ChineseProblem();
    if (!chinese.isEmpty())
        parts << chinese;
    return parts.join(QStringLiteral("；"));
}

void MatchRules::UpdateNotice()
{
    const QString notice = Notice();
    if (notice != m_shownNotice) {
        // Stored before the signal, so a slot that leads back here finds no difference and does
        // not emit again. An empty notice is sent too, which lets the display clear.
        m_shownNotice = notice;
        emit NoticeChanged(notice);
    }
}

} // namespace sorvane
