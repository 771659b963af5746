// Writing the history: formatting and parsing a line, and appending it, rotating the full file.
#include "history/HistoryLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

constexpr char FolderName[] = "sorvane";
constexpr char FileName[] = "history.jsonl";

// A key that must be there as a string; absent keys come back as nothing.
std::optional<QString> StringKey(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // An absent key reads as undefined, so absence, null and a value of another type all end here;
    // an empty string passes.
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A key that may be left out, but is a string when it is there.
bool OptionalStringKey(const QJsonObject &object, const char *key, QString *into)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // With the key absent, *into keeps what the caller had in it. JSON null is not undefined, so a
    // null value is refused below.
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    *into = value.toString();
    return true;
}

// Sent lines say which comparison caught the topic, and so do the lines of topics only recorded.
bool CarriesRule(const QString &event)
{
    return event == QLatin1String(HistoryEvent::Sent) || event == QLatin1String(HistoryEvent::Suspect)
           || event == QLatin1String(HistoryEvent::Matched);
}

// For these events FormatHistoryLine writes the message even when it is empty, because
// ParseHistoryLine refuses their lines without one.
bool IsMessageEvent(const QString &event)
{
    return event == QLatin1String(HistoryEvent::Warning)
           || event == QLatin1String(HistoryEvent::KeywordsNotSaved);
}

} // namespace

// Times compare as moments: the same instant written with two different UTC offsets is equal.
bool HistoryEntry::operator==(const HistoryEntry &other) const
{
    return time == other.time && event == other.event && forum == other.forum && address == other.address
           && text == other.text && keyword == other.keyword && reason == other.reason && rule == other.rule
           && message == other.message && count == other.count;
}

// Formatting and parsing both hang on this list. For the events in it the address, text and
// keyword are written even when empty, and a line lacking one of them does not parse; adding an
// event here makes its earlier lines without those keys unreadable.
bool IsTopicEvent(const QString &event)
{
    return event == QLatin1String(HistoryEvent::Sent) || event == QLatin1String(HistoryEvent::Clicked)
           || event == QLatin1String(HistoryEvent::Gone) || event == QLatin1String(HistoryEvent::Undeletable)
           || event == QLatin1String(HistoryEvent::Suspect) || event == QLatin1String(HistoryEvent::Matched)
           || event == QLatin1String(HistoryEvent::Dismissed)
           || event == QLatin1String(HistoryEvent::Restored);
}

QString HistoryFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
           + QLatin1String(FolderName) + QLatin1Char('/') + QLatin1String(FileName);
}

QString FormatHistoryTime(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
    // The sign is set apart first so that hours and minutes both come out positive: an offset of
    // -19800 s gives 330 minutes, written -05:30.
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
           + QStringLiteral("%1%2:%3")
                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                 .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                 .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime ParseHistoryTime(const QString &text)
{
    // "yyyy-MM-ddTHH:mm:ss.zzz+hh:mm", as written here: read without Qt's general ISO reader,
    // which dominated opening a long history.
    static constexpr char Shape[] = "dddd-dd-ddTdd:dd:dd.ddd*dd:dd";
    // sizeof counts the closing NUL, hence the - 1: the text must be exactly 29 characters long.
    bool plain = text.size() == qsizetype(sizeof Shape - 1);
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const char want = Shape[i];
        plain = want == 'd'   ? (c >= u'0' && c <= u'9')
                : want == '*' ? (c == u'+' || c == u'-')
                              : c == char16_t(want);
    }
    // Other ISO forms, such as a time ending in Z or one without milliseconds, take the slower
    // reader; text that is no time at all comes back invalid.
    if (!plain)
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    // The shape check has already proved these positions to be digits, and four at most are read,
    // so neither a check nor an overflow guard is needed here.
    const auto number = [&text](qsizetype from, qsizetype count) {
        int value = 0;
        for (qsizetype i = from; i < from + count; ++i)
            value = value * 10 + (text.at(i).unicode() - u'0');
        return value;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    const int offsetHours = number(24, 2);
    const int offsetMinutes = number(27, 2);
    // The shape proves digits, not ranges: 2023-02-30 fits it but is no date. Such text is left to
    // Qt's reader to judge.
    if (!date.isValid() || !time.isValid() || offsetHours > 23 || offsetMinutes > 59)
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    // The sign stands at position 23: +05:30 gives 19800 seconds, -05:30 gives -19800.
    const int offset = (text.at(23) == u'-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

// What is written here must satisfy ParseHistoryLine, so a key required there is written even when
// its value is empty. QJsonObject sorts its keys, so their order on the line is not the order of
// insertion.
QByteArray FormatHistoryLine(const HistoryEntry &entry)
{
    QJsonObject object{{QStringLiteral("time"), FormatHistoryTime(entry.time)},
                       {QStringLiteral("event"), entry.event},
                       {QStringLiteral("forum"), entry.forum}};
    // A warning about no topic in particular leaves the topic keys out.
    const bool topic = IsTopicEvent(entry.event);
    const auto put = [&object](const char *key, const QString &value) {
        object.insert(QLatin1String(key), value);
    };
    if (topic || !entry.address.isEmpty())
        put("address", entry.address);
    if (topic || !entry.text.isEmpty())
        put("text", entry.text);
    if (topic || !entry.keyword.isEmpty())
        put("keyword", entry.keyword);
    if (entry.event == QLatin1String(HistoryEvent::Undeletable))
        put("reason", entry.reason);
    // An empty rule is left out. For a suspect the parser then fills in the disguised rule, so
    // that one case does not come back as it was written.
    if (CarriesRule(entry.event) && !entry.rule.isEmpty())
        put("rule", entry.rule);
    if (IsMessageEvent(entry.event))
        put("message", entry.message);
    if (entry.count > 1)
        object.insert(QStringLiteral("count"), entry.count);
    // Compact JSON escapes line breaks and writes the words as UTF-8: one line each.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// A line is taken whole or not at all: one missing or mistyped required key gives nothing.
// NewestLineTime depends on this, since its first line may be cut in the middle. An event name
// that is not known here is still accepted, and unknown keys are ignored.
std::optional<HistoryEntry> ParseHistoryLine(QByteArrayView line)
{
    // The line feed goes before the carriage return, so both ends of a CRLF line are removed.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    HistoryEntry entry;
    const std::optional<QString> time = StringKey(object, "time");
    const std::optional<QString> event = StringKey(object, "event");
    if (!time || !event || event->isEmpty())
        return std::nullopt;
    entry.time = ParseHistoryTime(*time);
    if (!entry.time.isValid())
        return std::nullopt;
    entry.event = *event;

    if (IsTopicEvent(entry.event)) {
        const std::optional<QString> forum = StringKey(object, "forum");
        const std::optional<QString> address = StringKey(object, "address");
        const std::optional<QString> text = StringKey(object, "text");
        const std::optional<QString> keyword = StringKey(object, "keyword");
        if (!forum || !address || !text || !keyword)
            return std::nullopt;
        entry.forum = *forum;
        entry.address = *address;
        entry.text = *text;
        entry.keyword = *keyword;
    } else if (!OptionalStringKey(object, "forum", &entry.forum)
               || !OptionalStringKey(object, "address", &entry.address)
               || !OptionalStringKey(object, "text", &entry.text)
               || !OptionalStringKey(object, "keyword", &entry.keyword)) {
        return std::nullopt;
    }
    if (entry.event == QLatin1String(HistoryEvent::Undeletable)) {
        const std::optional<QString> reason = StringKey(object, "reason");
        if (!reason)
            return std::nullopt;
        entry.reason = *reason;
    }
    if (CarriesRule(entry.event)) {
        if (!OptionalStringKey(object, "rule", &entry.rule))
            return std::nullopt;
        // Only the disguised comparison ever recorded a suspect, before the line said so.
        if (entry.rule.isEmpty() && entry.event == QLatin1String(HistoryEvent::Suspect))
            entry.rule = QString::fromLatin1(HistoryRule::Disguised);
    }
    if (IsMessageEvent(entry.event)) {
        const std::optional<QString> message = StringKey(object, "message");
        if (!message)
            return std::nullopt;
        entry.message = *message;
    }
    const QJsonValue count = object.value(QLatin1String("count"));
    if (!count.isUndefined()) {
        // Anything but a number becomes -1 and fails the range test. The range is tested before
        // the cast to qint64, which keeps that cast defined, and 2e9 fits an int. A fraction is
        // refused: 2.5 casts to 2, which is not equal to it.
        const double value = count.toDouble(-1);
        if (value < 1 || value > 2e9 || value != double(qint64(value)))
            return std::nullopt;
        entry.count = int(value);
    }
    return entry;
}

HistoryLog::HistoryLog(QString path, qint64 rotateAtBytes)
    : m_path(std::move(path))
    , m_rotateAtBytes(rotateAtBytes)
{}

// One wording for both ways of meeting such a path: a folder refuses to open, while other special
// files may open and are told by their mode.
QString NotRegularFileText()
{
    return QStringLiteral("不是普通文件");
}

// Returns false so that a caller can record the failure and return in one statement. The failure
// stays until an append succeeds.
bool HistoryLog::Fail(FileWriteError error, const QString &reason)
{
    m_lastFailure = FileWriteFailure(error, m_path, reason);
    return false;
}

QString HistoryLog::LastError() const
{
    return m_lastFailure.Saved() ? QString() : FileFailureText(m_lastFailure);
}

QString HistoryLog::HardLimitText() const
{
    const qint64 limit = HardLimit();
    constexpr qint64 Mega = 1'000'000;
    // The division drops the remainder: 2500000 bytes reads as 2 MB, while 999999 is given in
    // bytes.
    return limit >= Mega ? QStringLiteral("%1 MB").arg(limit / Mega) : QStringLiteral("%1 字节").arg(limit);
}

QString HistoryLog::RotationError() const
{
    return m_rotationFailure.Saved() ? QString()
                                     : QStringLiteral("无法轮换 %1：%2；记录仍写入这个文件，到 %3 为止")
                                           .arg(QDir::toNativeSeparators(m_path),
                                                FileFailureText(m_rotationFailure), HardLimitText());
}

// Append keeps the result as m_droppedWarning, to be written again with a count when the run of
// dropped entries ends. It also borrows it for the rotation warning, replacing only the message.
HistoryEntry HistoryLog::DroppedWarning(const HistoryEntry &first) const
{
    HistoryEntry warning;
    warning.time = first.time.isValid() ? first.time : QDateTime::currentDateTime();
    warning.event = QString::fromLatin1(HistoryEvent::Warning);
    warning.forum = first.forum;
    warning.message = QStringLiteral("%1 已达上限 %2 又无法轮换，此后的记录不再写入")
                          .arg(QDir::toNativeSeparators(m_path), HardLimitText());
    return warning;
}

// Returns a descriptor the caller must close, or -1 with the failure recorded. The size is set
// only on success.
int HistoryLog::OpenForAppend(qint64 *size)
{
    const QByteArray native = QFile::encodeName(m_path);
    // Read access only to look at the last byte; every write lands at the end (O_APPEND). Without
    // O_NONBLOCK a FIFO at the path would hold the program until something read from it.
    const auto open = [&native] {
        return ::open(native.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    };
    int fd = open();
    if (fd < 0 && errno == ENOENT) {
        // The folder is made only after an open has failed for want of it. mkpath's result can be
        // ignored because the second open reports whatever is still wrong.
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        fd = open();
    }
    if (fd < 0) {
        // errno is saved before anything else is called that could change it.
        const int error = errno;
        if (error == EISDIR)
            Fail(FileWriteError::NotAFile, NotRegularFileText());
        else
            Fail(error == ENOENT || error == ENOTDIR ? FileWriteError::Folder : FileWriteError::Write,
                 FileErrorText(error));
        return -1;
    }
    struct stat status
    {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        Fail(FileWriteError::Write, FileReadErrorText(error));
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        Fail(FileWriteError::NotAFile, NotRegularFileText());
        return -1;
    }
    *size = qint64(status.st_size);
    return fd;
}

// Elsewhere means another writer holds the lock or has already moved the file, so the caller opens
// the path afresh. Refused means the file is still in place under its name and fd can go on being
// used.
HistoryLog::Rotation HistoryLog::RotateFull(int fd, const QDateTime &now)
{
    // Where locks are not to be had (ENOLCK on some network disks) the file is rotated as before.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return Rotation::Elsewhere;
    // Between the open and the lock another writer may have rotated the file already.
    struct stat held
    {};
    struct stat named
    {};
    // The lock belongs to the open file, not to its name. If the path now leads to another device
    // or inode, or to nothing, rotating would move the new file that another writer has just
    // begun.
    if (::fstat(fd, &held) != 0 || ::stat(QFile::encodeName(m_path).constData(), &named) != 0
        || held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        ::flock(fd, LOCK_UN);
        return Rotation::Elsewhere;
    }
    const bool rotated = Rotate(now);
    ::flock(fd, LOCK_UN);
    return rotated ? Rotation::Done : Rotation::Refused;
}

// Moves run from the highest number down, since rename replaces its target without asking. With
// files 1 to 3: 3 becomes 4, 2 becomes 3, 1 becomes 2, then the current file becomes 1. Stopping
// midway leaves a gap in the numbers, not an overwritten file.
bool HistoryLog::Rotate(const QDateTime &now)
{
    int steps = 0;
    // The hook is called before each deletion or move with the number of steps so far, and once
    // more after the last move.
    const auto step = [this, &steps] {
        if (m_rotationHook)
            m_rotationHook(steps);
        ++steps;
    };
    const auto refused = [this](const QString &what, const QString &path) {
        const int error = errno;
        m_rotationFailure = FileWriteFailure(FileWriteError::Folder, path,
                                             QStringLiteral("无法%1：%2").arg(what, FileErrorText(error)));
        return false;
    };
    int highest = HighestRotatedHistory(m_path);
    // After the move the oldest would be number highest + 1: beyond the kept ones, it goes when it
    // holds nothing of the last days (or nothing that reads), and always at the limit.
    for (; highest >= KeptRotatedHistories; --highest) {
        const QString oldest = RotatedHistoryPath(m_path, highest);
        // With 8 files, number 8 would become 9: it is deleted if its newest line is over 8 days
        // older than now, otherwise the loop ends and all are kept. Number 24 goes without a look
        // at its age, then 23 is judged by age, and so on down.
        if (highest < MaxRotatedHistories) {
            const QDateTime newest = NewestLineTime(oldest);
            if (newest.isValid() && newest >= now.addDays(-HistoryKeepDays))
                break;
        }
        step();
        if (::unlink(QFile::encodeName(oldest).constData()) != 0 && errno != ENOENT)
            return refused(QStringLiteral("删除"), oldest);
    }
    for (int number = highest; number >= 1; --number) {
        const QString from = RotatedHistoryPath(m_path, number);
        const QByteArray to = QFile::encodeName(RotatedHistoryPath(m_path, number + 1));
        step();
        // A number with nothing at it (removed by hand) moves up with the others.
        if (::rename(QFile::encodeName(from).constData(), to.constData()) != 0 && errno != ENOENT)
            return refused(QStringLiteral("移动"), from);
    }
    step();
    // Unlike the moves above, a missing file is a failure here. After success nothing is at m_path
    // until OpenForAppend creates it again.
    if (::rename(QFile::encodeName(m_path).constData(),
                 QFile::encodeName(RotatedHistoryPath(m_path)).constData())
        != 0)
        return refused(QStringLiteral("移动"), m_path);
    step();
    m_rotationFailure = {};
    return true;
}

bool HistoryLog::Write(int fd, qint64 size, QByteArray lines)
{
    // A line cut short earlier (full disk) must not swallow these: start on a line of their own.
    char last = '\n';
    // If the last byte cannot be read, last keeps its line feed and nothing is put in front.
    if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n')
        lines.prepend('\n');
    const char *data = lines.constData();
    qsizetype left = lines.size();
    // A write may take only part of the bytes, so the rest is offered again. After a failure the
    // part already written stays in the file, and the next call's check of the last byte keeps it
    // apart from later lines.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return Fail(FileWriteError::Write, FileErrorText(written < 0 ? errno : ENOSPC));
        data += written;
        left -= written;
    }
    return true;
}

// Opens the file, rotates it if full, then writes the entry together with any warning or count due
// before it. The counters of dropped entries and the told flag are cleared only after a successful
// write, so a failed append leaves them for the next one.
bool HistoryLog::Append(const HistoryEntry &entry)
{
    const QDateTime now = entry.time.isValid() ? entry.time : QDateTime::currentDateTime();
    qint64 size = 0;
    int fd = OpenForAppend(&size);
    if (fd < 0)
        return false;
    bool refused = false;
    // The size is tested before writing, so a file may pass the threshold by its last lines. A
    // threshold of zero or less turns rotation off.
    if (m_rotateAtBytes > 0 && size >= m_rotateAtBytes) {
        if (RotateFull(fd, now) == Rotation::Refused) {
            refused = true;
        } else {
            ::close(fd);
            // After a rotation, by this writer or another, fd may still point at the file now
            // called .1; writing to it would put the entry in the wrong file.
            fd = OpenForAppend(&size);
            if (fd < 0)
                return false;
            m_rotationFailure = {};
        }
    }
    QByteArray lines;
    // Told once for a run of refused rotations, not with each entry.
    if (refused && !m_rotationTold) {
        HistoryEntry warning = DroppedWarning(entry);
        warning.message = RotationError();
        lines += FormatHistoryLine(warning);
    }
    // The line matters more than the size, up to the hard limit: the full file that cannot be
    // rotated keeps growing that far, and no further.
    if (refused && size >= HardLimit()) {
        // Only the first dropped entry writes a warning; later ones just raise the counter, so the
        // file does not keep growing past the limit.
        if (m_dropped == 0) {
            m_droppedWarning = DroppedWarning(entry);
            lines += FormatHistoryLine(m_droppedWarning);
        }
        // The count line will thus carry the time of the last dropped entry, not the first.
        m_droppedWarning.time = now;
        ++m_dropped;
        const bool told = lines.isEmpty() || Write(fd, size, lines);
        ::close(fd);
        if (!told)
            return false;
        m_rotationTold = true;
        // The caller gets a failure even when the warning was written, because the entry itself
        // was not.
        return Fail(FileWriteError::Folder,
                    QStringLiteral("已达上限 %1 又无法轮换，记录不再写入").arg(HardLimitText()));
    }
    // A run of five dropped entries ends with a line of count 5 ahead of the new entry. For a
    // single one the warning already written says enough.
    if (m_dropped > 1) {
        HistoryEntry count = m_droppedWarning;
        count.count = m_dropped;
        lines += FormatHistoryLine(count);
    }
    lines += FormatHistoryLine(entry);
    const bool written = Write(fd, size, lines);
    // close can report a write error that came late. An earlier failure from Write is kept, not
    // replaced by this one.
    if (::close(fd) != 0 && errno != EINTR && written)
        return Fail(FileWriteError::Write, FileErrorText(errno));
    if (!written)
        return false;
    m_rotationTold = refused;
    m_dropped = 0;
    m_lastFailure = {};
    return true;
}

// Writes the count that Append would otherwise put before its next successful entry. If the file
// cannot be opened, the counter is kept.
void HistoryLog::EndDroppedRun()
{
    if (m_dropped > 1) {
        qint64 size = 0;
        const int fd = OpenForAppend(&size);
        if (fd < 0)
            return;
        HistoryEntry count = m_droppedWarning;
        count.count = m_dropped;
        Write(fd, size, FormatHistoryLine(count));
        ::close(fd);
    }
    m_dropped = 0;
}

} // namespace sorvane
