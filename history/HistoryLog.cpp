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
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A key that may be left out, but is a string when it is there.
bool OptionalStringKey(const QJsonObject &object, const char *key, QString *into)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    *into = value.toString();
    return true;
}

bool IsMessageEvent(const QString &event)
{
    return event == QLatin1String(HistoryEvent::Warning)
           || event == QLatin1String(HistoryEvent::KeywordsNotSaved);
}

} // namespace

bool HistoryEntry::operator==(const HistoryEntry &other) const
{
    return time == other.time && event == other.event && forum == other.forum && address == other.address
           && text == other.text && keyword == other.keyword && reason == other.reason && rule == other.rule
           && message == other.message;
}

bool IsTopicEvent(const QString &event)
{
    return event == QLatin1String(HistoryEvent::Sent) || event == QLatin1String(HistoryEvent::Clicked)
           || event == QLatin1String(HistoryEvent::Gone) || event == QLatin1String(HistoryEvent::Undeletable)
           || event == QLatin1String(HistoryEvent::Suspect) || event == QLatin1String(HistoryEvent::Matched);
}

QString HistoryFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
           + QLatin1String(FolderName) + QLatin1Char('/') + QLatin1String(FileName);
}

QString RotatedHistoryPath(const QString &path)
{
    return path + QStringLiteral(".1");
}

QString FormatHistoryTime(const QDateTime &time)
{
    const int offset = time.offsetFromUtc();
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
    bool plain = text.size() == qsizetype(sizeof Shape - 1);
    for (qsizetype i = 0; plain && i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const char want = Shape[i];
        plain = want == 'd'   ? (c >= u'0' && c <= u'9')
                : want == '*' ? (c == u'+' || c == u'-')
                              : c == char16_t(want);
    }
    if (!plain)
        return QDateTime::fromString(text, Qt::ISODateWithMs);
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
    if (!date.isValid() || !time.isValid() || offsetHours > 23 || offsetMinutes > 59)
        return QDateTime::fromString(text, Qt::ISODateWithMs);
    const int offset = (text.at(23) == u'-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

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
    if (entry.event == QLatin1String(HistoryEvent::Sent) && !entry.rule.isEmpty())
        put("rule", entry.rule);
    if (IsMessageEvent(entry.event))
        put("message", entry.message);
    // Compact JSON escapes line breaks and writes the words as UTF-8: one line each.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<HistoryEntry> ParseHistoryLine(QByteArrayView line)
{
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
    if (entry.event == QLatin1String(HistoryEvent::Sent) && !OptionalStringKey(object, "rule", &entry.rule))
        return std::nullopt;
    if (IsMessageEvent(entry.event)) {
        const std::optional<QString> message = StringKey(object, "message");
        if (!message)
            return std::nullopt;
        entry.message = *message;
    }
    return entry;
}

HistoryLog::HistoryLog(QString path, qint64 rotateAtBytes)
    : m_path(std::move(path))
    , m_rotateAtBytes(rotateAtBytes)
{}

QString NotRegularFileText()
{
    return QStringLiteral("不是普通文件");
}

bool HistoryLog::Fail(const QString &what, const QString &why)
{
    m_lastError = QStringLiteral("%1 %2：%3").arg(what, QDir::toNativeSeparators(m_path), why);
    return false;
}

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
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        fd = open();
    }
    if (fd < 0) {
        const int error = errno;
        Fail(QStringLiteral("无法打开"), error == EISDIR ? NotRegularFileText() : qt_error_string(error));
        return -1;
    }
    struct stat status
    {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        Fail(QStringLiteral("无法读取"), qt_error_string(error));
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        Fail(QStringLiteral("无法写入"), NotRegularFileText());
        return -1;
    }
    *size = qint64(status.st_size);
    return fd;
}

bool HistoryLog::Append(const HistoryEntry &entry)
{
    QByteArray line = FormatHistoryLine(entry);
    qint64 size = 0;
    int fd = OpenForAppend(&size);
    if (fd < 0)
        return false;
    if (m_rotateAtBytes > 0 && size >= m_rotateAtBytes) {
        const QByteArray rotated = QFile::encodeName(RotatedHistoryPath(m_path));
        if (::rename(QFile::encodeName(m_path).constData(), rotated.constData()) == 0) {
            m_rotationError.clear();
            ::close(fd);
            fd = OpenForAppend(&size);
            if (fd < 0)
                return false;
        } else {
            // The line matters more than the size: it goes to the full file, and the next line
            // tries the rename again.
            m_rotationError = QStringLiteral("无法轮换 %1：%2")
                                  .arg(QDir::toNativeSeparators(m_path), qt_error_string(errno));
        }
    }
    // A line cut short earlier (full disk) must not swallow this one: start on a line of its own.
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, size - 1) == 1 && last != '\n')
        line.prepend('\n');

    const char *data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            ::close(fd);
            return Fail(QStringLiteral("无法写入"), qt_error_string(error));
        }
        data += written;
        left -= written;
    }
    if (::close(fd) != 0 && errno != EINTR)
        return Fail(QStringLiteral("无法写入"), qt_error_string(errno));
    m_lastError.clear();
    return true;
}

} // namespace sorvane
