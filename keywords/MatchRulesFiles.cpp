// Reads and saves sorvane.conf and exceptions.txt: defaults for what is missing, a notice for what
// cannot be understood, saves that replace a file in one step.
#include "keywords/MatchRulesFiles.h"
#include "keywords/Cp936Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <memory>

namespace sorvane {

namespace {

const QString DisguisedKey = QStringLiteral("matching/disguised");
const QString WatchOnlyKey = QStringLiteral("matching/watchOnly");
const QString SoundAlikeKey = QStringLiteral("matching/soundAlike");
const QString TopicPathKey = QStringLiteral("forum/topicPath");

QString FileIn(const QString &dataFilePath, const char *name)
{
    return QFileInfo(dataFilePath).absoluteDir().filePath(QLatin1String(name));
}

QString LoadPath(const QString &save, const QString &load)
{
    return !QFileInfo::exists(save) && QFileInfo::exists(load) ? load : save;
}

// The file's bytes, or nothing with a reason. A missing file is no error: *missing says so.
std::optional<QByteArray> ReadFile(const QString &path, bool *missing, QString *why)
{
    FileReadResult read = ReadFileWhole(path);
    *missing = read.status == FileReadResult::Status::Missing;
    if (read.Failed()) {
        *why = QStringLiteral("无法读取 %1：%2").arg(QDir::toNativeSeparators(path), read.reason);
        return std::nullopt;
    }
    return std::move(read.bytes);
}

// QSettings keeps the files it has read in a cache by path and reads one again only when its size
// or time stamp has changed, which two saves within a millisecond may not do. A copy under a fresh
// name is always read as it is.
class IniReader
{
public:
    explicit IniReader(const QByteArray &bytes)
    {
        if (!m_copy.open() || m_copy.write(bytes) != bytes.size() || !m_copy.flush())
            return;
        m_copy.close();
        m_settings = std::make_unique<QSettings>(m_copy.fileName(), QSettings::IniFormat);
    }

    // Null when the copy could not be made.
    QSettings *Settings() const { return m_settings.get(); }

private:
    QTemporaryFile m_copy;
    std::unique_ptr<QSettings> m_settings;
};

bool Fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

// The new content goes to a temporary file beside the old one and replaces it once complete.
bool WriteWhole(const QString &path, const QByteArray &bytes, QString *why)
{
    const FileWriteResult written = WriteFileSafely(path, bytes);
    return written ? true : Fail(why, FileFailureText(written));
}

QString ValueText(const QVariant &value)
{
    // QSettings reads a value with commas as a list.
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                    : value.toString();
}

void AddNotice(QString &notices, const QString &notice)
{
    if (!notices.isEmpty())
        notices += QStringLiteral("；");
    notices += notice;
}

} // namespace

MatchRulesPaths MatchRulesPathsBeside(const QString &dataFilePath)
{
    return {FileIn(dataFilePath, MatchSettingsFileName), FileIn(dataFilePath, ExceptionsFileName)};
}

MatchRulesLocation LocateMatchRules(const KeywordFileLocation &keywordFile)
{
    const MatchRulesPaths save = MatchRulesPathsBeside(keywordFile.save);
    const MatchRulesPaths beside = MatchRulesPathsBeside(keywordFile.load);
    return {{LoadPath(save.settings, beside.settings), LoadPath(save.exceptions, beside.exceptions)}, save};
}

QString DisguisedActionName(DisguisedAction action)
{
    switch (action) {
    case DisguisedAction::Ignore: return QStringLiteral("ignore");
    case DisguisedAction::Record: return QStringLiteral("record");
    case DisguisedAction::Delete: return QStringLiteral("delete");
    }
    return QStringLiteral("record");
}

std::optional<DisguisedAction> DisguisedActionFromName(const QString &name)
{
    const QString word = name.trimmed().toLower();
    for (DisguisedAction action :
         {DisguisedAction::Ignore, DisguisedAction::Record, DisguisedAction::Delete}) {
        if (word == DisguisedActionName(action))
            return action;
    }
    return std::nullopt;
}

std::optional<bool> WatchOnlyFromName(const QString &name)
{
    const QString word = name.trimmed().toLower();
    for (const char *yes : {"true", "1", "yes", "on"}) {
        if (word == QLatin1String(yes))
            return true;
    }
    for (const char *no : {"false", "0", "no", "off"}) {
        if (word == QLatin1String(no))
            return false;
    }
    return std::nullopt;
}

std::optional<QString> SetAsideSettingsFile(const QString &path, QString *why)
{
    QString aside = path + QStringLiteral(".bad");
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QStringLiteral(".bad.%1").arg(n);
    if (!QFile::rename(path, aside) && !QDir().rename(path, aside)) {
        Fail(why, QStringLiteral("无法把 %1 改名为 %2")
                      .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(aside)));
        return std::nullopt;
    }
    return aside;
}

LoadedMatchSettings LoadMatchSettings(const QString &path)
{
    LoadedMatchSettings loaded;
    bool missing = false;
    QString why;
    const std::optional<QByteArray> bytes = ReadFile(path, &missing, &why);
    if (missing)
        return loaded;
    const QString name = QDir::toNativeSeparators(path);
    // What the moderator set cannot be known: only watching is safe until it is set again.
    const auto damaged = [&loaded](const QString &what) {
        loaded.damaged = true;
        loaded.settings.watchOnly = true;
        loaded.notice = QStringLiteral("%1，已改为只记录不删除，请在匹配规则窗口重新设置").arg(what);
        return loaded;
    };
    if (!bytes)
        return damaged(QStringLiteral("匹配设置未能读取（%1）").arg(why));
    // QSettings reads nearly anything without complaint; bytes that are no text at all are a file
    // that something other than an editor or this program wrote over.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*bytes);
    if (utf8.hasError() || text.contains(QChar(0)))
        return damaged(QStringLiteral("%1 已损坏").arg(name));
    const IniReader reader(*bytes);
    QSettings *settings = reader.Settings();
    if (!settings)
        return damaged(QStringLiteral("匹配设置未能读取（%1）").arg(name));
    if (settings->status() != QSettings::NoError)
        return damaged(QStringLiteral("%1 已损坏").arg(name));

    static_assert(MatchSettings().disguised == DisguisedAction::Record
                      && MatchSettings().soundAlike == DisguisedAction::Record,
                  "a disguised or sound-alike value not understood must mean record");
    // A value not understood leaves the default, record.
    const auto readAction = [&](const QString &key, DisguisedAction &action) {
        if (!settings->contains(key))
            return;
        const QString text = ValueText(settings->value(key));
        if (const auto read = DisguisedActionFromName(text))
            action = *read;
        else
            AddNotice(loaded.notice, QStringLiteral("%1 中 %2 的值“%3”无法识别，改用 %4")
                                         .arg(name, key, text, DisguisedActionName(action)));
    };
    readAction(DisguisedKey, loaded.settings.disguised);
    readAction(SoundAlikeKey, loaded.settings.soundAlike);
    if (settings->contains(WatchOnlyKey)) {
        const QString text = ValueText(settings->value(WatchOnlyKey));
        if (const auto watchOnly = WatchOnlyFromName(text)) {
            loaded.settings.watchOnly = *watchOnly;
        } else {
            // Whether the moderator meant to only watch cannot be told: watching is the safe side.
            loaded.settings.watchOnly = true;
            AddNotice(loaded.notice, QStringLiteral("%1 中 %2 的值“%3”无法识别，已改为只记录不删除，"
                                                    "请在匹配规则窗口重新设置")
                                         .arg(name, WatchOnlyKey, text));
        }
    }
    return loaded;
}

std::optional<QString> LoadTopicPathSetting(const QString &path)
{
    bool missing = false;
    QString why;
    const std::optional<QByteArray> bytes = ReadFile(path, &missing, &why);
    if (!bytes)
        return std::nullopt;
    const IniReader reader(*bytes);
    const QSettings *settings = reader.Settings();
    if (!settings || settings->status() != QSettings::NoError || !settings->contains(TopicPathKey))
        return std::nullopt;
    return ValueText(settings->value(TopicPathKey)).trimmed();
}

bool SaveMatchSettings(const QString &path, const MatchSettings &settings, QString *why)
{
    // The file is written by QSettings into a copy of the old one, so that keys this version does
    // not know survive, and then put in place whole.
    bool missing = false;
    QString unreadable;
    const std::optional<QByteArray> old = ReadFile(path, &missing, &unreadable);
    IniReader copy(old.value_or(QByteArray()));
    QSettings *ini = copy.Settings();
    if (!ini)
        return Fail(why, QStringLiteral("无法写入临时文件"));
    // A damaged old file is replaced rather than kept in part.
    if (ini->status() != QSettings::NoError)
        ini->clear();
    ini->setValue(DisguisedKey, DisguisedActionName(settings.disguised));
    ini->setValue(WatchOnlyKey, settings.watchOnly);
    ini->setValue(SoundAlikeKey, DisguisedActionName(settings.soundAlike));
    ini->sync();
    if (ini->status() != QSettings::NoError)
        return Fail(why, QStringLiteral("无法写入临时文件"));
    QFile written(ini->fileName());
    if (!written.open(QIODevice::ReadOnly))
        return Fail(why, QStringLiteral("无法读取临时文件：%1").arg(written.errorString()));
    return WriteWhole(path, written.readAll(), why);
}

QStringList TidyExceptions(const QStringList &phrases)
{
    QStringList tidy;
    for (const QString &phrase : phrases) {
        // A phrase is one line of the file.
        QString line = phrase;
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        line = line.trimmed();
        if (!line.isEmpty() && !tidy.contains(line))
            tidy.append(line);
    }
    return tidy;
}

LoadedExceptions LoadExceptions(const QString &path)
{
    LoadedExceptions loaded;
    bool missing = false;
    QString why;
    const std::optional<QByteArray> bytes = ReadFile(path, &missing, &why);
    if (missing)
        return loaded;
    if (!bytes) {
        loaded.readWithErrors = true;
        loaded.notice = QStringLiteral("例外未能读取，不会改写：%1").arg(why);
        return loaded;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(*bytes);
    if (utf8.hasError()) {
        // Kept beside data.dat, the file may well be in data.dat's code page.
        QStringDecoder gb18030("GB18030", QStringDecoder::Flag::Stateless);
        const QString wide = gb18030.decode(*bytes);
        if (gb18030.isValid() && !gb18030.hasError()) {
            text = DecodeKeywordText(*bytes);
            loaded.encoding = TextEncoding::Gb18030;
        } else {
            loaded.readWithErrors = true;
            loaded.notice = QStringLiteral("%1 既不是 UTF-8 也不是 GB18030，无法识别的字节已略去；"
                                           "为免丢失内容，对例外的修改不会保存到这个文件")
                                .arg(QDir::toNativeSeparators(path));
        }
    }
    // A byte order mark at the start is no part of the first phrase.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.remove(QChar(QChar::ReplacementCharacter));
    loaded.phrases = TidyExceptions(text.split(QLatin1Char('\n')));
    return loaded;
}

FileWriteResult SaveExceptions(const QString &path, const QStringList &phrases, TextEncoding encoding,
                               bool readWithErrors)
{
    QByteArray bytes;
    for (const QString &phrase : TidyExceptions(phrases))
        bytes += (encoding == TextEncoding::Gb18030 ? EncodeKeywordText(phrase) : phrase.toUtf8()) + '\n';
    FileWriteOptions options;
    options.readWithErrors = readWithErrors;
    return WriteFileSafely(path, bytes, options);
}

bool SaveExceptions(const QString &path, const QStringList &phrases, QString *why)
{
    const FileWriteResult written = SaveExceptions(path, phrases, TextEncoding::Utf8, false);
    return written ? true : Fail(why, FileFailureText(written));
}

} // namespace sorvane
