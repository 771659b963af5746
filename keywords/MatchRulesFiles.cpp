// Reads and saves sorvane.conf and exceptions.txt: defaults for what is missing, a notice for what
// cannot be understood, saves that replace a file in one step.
#include "keywords/MatchRulesFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <memory>

namespace sorvane {

namespace {

const QString DisguisedKey = QStringLiteral("matching/disguised");
const QString WatchOnlyKey = QStringLiteral("matching/watchOnly");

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
    const QFileInfo info(path);
    *missing = !info.exists();
    if (*missing)
        return QByteArray();
    if (!info.isFile()) {
        *why = QStringLiteral("%1 不是文件").arg(QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("无法读取 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString());
        return std::nullopt;
    }
    return file.readAll();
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

// Why path cannot take a new file, or nothing; makes its folder when missing.
std::optional<QString> CannotWrite(const QString &path)
{
    const QFileInfo existing(path);
    if (existing.exists()) {
        if (!existing.isFile())
            return QStringLiteral("%1 不是文件").arg(QDir::toNativeSeparators(path));
        // The mode bits, as for data.dat: a file marked read-only keeps its content, even for root.
        constexpr auto AnyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        if (!(existing.permissions() & AnyWrite))
            return QStringLiteral("%1 是只读文件").arg(QDir::toNativeSeparators(path));
    }
    const QString folder = existing.absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder));
    return std::nullopt;
}

bool Fail(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

// The new content goes to a temporary file beside the old one and replaces it once complete.
bool WriteWhole(const QString &path, const QByteArray &bytes, QString *why)
{
    if (const auto problem = CannotWrite(path))
        return Fail(why, *problem);
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Fail(why, QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), reason));
    }
    if (!file.commit())
        return Fail(
            why, QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return true;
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

LoadedMatchSettings LoadMatchSettings(const QString &path)
{
    LoadedMatchSettings loaded;
    bool missing = false;
    QString why;
    const std::optional<QByteArray> bytes = ReadFile(path, &missing, &why);
    if (missing)
        return loaded;
    const QString name = QDir::toNativeSeparators(path);
    if (!bytes) {
        loaded.notice = QStringLiteral("匹配设置未能读取，使用默认设置：%1").arg(why);
        return loaded;
    }
    // QSettings reads nearly anything without complaint; bytes that are no text at all are a file
    // that something other than an editor or this program wrote over.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*bytes);
    if (utf8.hasError() || text.contains(QChar(0))) {
        loaded.notice = QStringLiteral("%1 已损坏，使用默认匹配设置").arg(name);
        return loaded;
    }
    const IniReader reader(*bytes);
    QSettings *settings = reader.Settings();
    if (!settings) {
        loaded.notice = QStringLiteral("匹配设置未能读取，使用默认设置：%1").arg(name);
        return loaded;
    }
    if (settings->status() != QSettings::NoError) {
        loaded.notice = QStringLiteral("%1 已损坏，使用默认匹配设置").arg(name);
        return loaded;
    }

    const MatchSettings defaults;
    if (settings->contains(DisguisedKey)) {
        const QString text = ValueText(settings->value(DisguisedKey));
        if (const auto action = DisguisedActionFromName(text))
            loaded.settings.disguised = *action;
        else
            AddNotice(loaded.notice,
                      QStringLiteral("%1 中 %2 的值“%3”无法识别，改用 %4")
                          .arg(name, DisguisedKey, text, DisguisedActionName(defaults.disguised)));
    }
    if (settings->contains(WatchOnlyKey)) {
        const QString text = ValueText(settings->value(WatchOnlyKey));
        const QString word = text.trimmed().toLower();
        if (word == QLatin1String("true") || word == QLatin1String("false"))
            loaded.settings.watchOnly = word == QLatin1String("true");
        else
            AddNotice(loaded.notice,
                      QStringLiteral("%1 中 %2 的值“%3”无法识别，改用 %4")
                          .arg(name, WatchOnlyKey, text,
                               defaults.watchOnly ? QStringLiteral("true") : QStringLiteral("false")));
    }
    return loaded;
}

bool SaveMatchSettings(const QString &path, const MatchSettings &settings, QString *why)
{
    if (const auto problem = CannotWrite(path))
        return Fail(why, *problem);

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
        loaded.notice = QStringLiteral("例外未能读取：%1").arg(why);
        return loaded;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        loaded.notice =
            QStringLiteral("%1 不是有效的 UTF-8，无法识别的字节已略去").arg(QDir::toNativeSeparators(path));
    // A byte order mark at the start is no part of the first phrase.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.remove(QChar(QChar::ReplacementCharacter));
    loaded.phrases = TidyExceptions(text.split(QLatin1Char('\n')));
    return loaded;
}

bool SaveExceptions(const QString &path, const QStringList &phrases, QString *why)
{
    QByteArray bytes;
    for (const QString &phrase : TidyExceptions(phrases))
        bytes += phrase.toUtf8() + '\n';
    return WriteWhole(path, bytes, why);
}

} // namespace sorvane
