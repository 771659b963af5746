// Reading and writing data.dat: the count line, the lines, and a save that never leaves half a file.
#include "keywords/KeywordFile.h"
#include "keywords/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <limits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

constexpr char FileName[] = "data.dat";

// Splits the image into lines: CR or CR LF ends a line, a lone LF is text. A line end directly
// before the end of the image does not start another, empty, line.
template <typename Visit> void ForEachLine(const QByteArray &image, Visit visit)
{
    qsizetype pos = 0;
    const qsizetype size = image.size();
    while (pos < size) {
        qsizetype end = image.indexOf('\r', pos);
        if (end < 0)
            end = size;
        if (!visit(image.mid(pos, end - pos)))
            return;
        pos = end + 1;
        if (pos < size && image.at(pos) == '\n')
            ++pos;
    }
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QString DataFilePathIn(const QString &programFolder)
{
    if (programFolder.isEmpty())
        return QString::fromLatin1(FileName);
    // A root folder ("/", "C:/") already ends with its separator.
    const bool endsWithSeparator = programFolder.endsWith(u'/')
#ifdef Q_OS_WIN
                                   || programFolder.endsWith(u'\\')
#endif
        ;
    return endsWithSeparator ? programFolder + QLatin1String(FileName)
                             : programFolder + u'/' + QLatin1String(FileName);
}

QString DataFilePath()
{
    return DataFilePathIn(QCoreApplication::applicationDirPath());
}

std::int32_t CountFromLine(const QString &line)
{
    // Worked out on the decimal digits themselves, so no digit string is too long to round
    // exactly and no locale can change the period.
    qsizetype i = 0;
    const qsizetype n = line.size();
    auto skipBlanks = [&] {
        while (i < n && IsBlank(line.at(i)))
            ++i;
    };
    auto takeSign = [&](bool *negative) {
        skipBlanks();
        if (i < n && (line.at(i) == u'+' || line.at(i) == u'-')) {
            *negative = line.at(i) == u'-';
            ++i;
        }
    };

    bool negative = false;
    takeSign(&negative);

    std::string digits; // mantissa digits without leading zeros
    qint64 fractionDigits = 0;
    bool sawDigit = false;
    bool inFraction = false;
    for (skipBlanks(); i < n; ++i, skipBlanks()) {
        const QChar c = line.at(i);
        if (IsDigit(c)) {
            sawDigit = true;
            if (!digits.empty() || c != u'0')
                digits.push_back(static_cast<char>(c.unicode()));
            if (inFraction)
                ++fractionDigits;
        } else if (c == u'.' && !inFraction) {
            inFraction = true;
        } else {
            break;
        }
    }
    if (!sawDigit || digits.empty())
        return 0;

    // An exponent letter without digits adds nothing: "1e" and "1e+" read as 1.
    qint64 exponent = 0;
    if (i < n && (line.at(i) == u'E' || line.at(i) == u'e')) {
        ++i;
        bool exponentNegative = false;
        takeSign(&exponentNegative);
        constexpr qint64 ExponentCap = 1'000'000'000; // far past any value that could fit
        for (skipBlanks(); i < n && IsDigit(line.at(i)); ++i, skipBlanks())
            exponent = qMin(ExponentCap, exponent * 10 + (line.at(i).unicode() - u'0'));
        if (exponentNegative)
            exponent = -exponent;
    }

    // The value is 0.<digits> * 10^integerDigits.
    const qint64 length = static_cast<qint64>(digits.size());
    const qint64 integerDigits = length - fractionDigits + exponent;
    if (integerDigits > 10) // at least 10^10
        return 0;
    quint64 magnitude = 0;
    for (qint64 k = 0; k < integerDigits; ++k)
        magnitude = magnitude * 10 + (k < length ? digits[k] - '0' : 0);

    bool roundUp = false;
    if (integerDigits >= 0 && integerDigits < length) {
        const char first = digits[integerDigits];
        if (first > '5') {
            roundUp = true;
        } else if (first == '5') {
            const bool moreThanHalf = digits.find_first_not_of('0', integerDigits + 1) != std::string::npos;
            roundUp = moreThanHalf || (magnitude % 2 == 1);
        }
    }
    if (roundUp)
        ++magnitude;

    const qint64 value = negative ? -static_cast<qint64>(magnitude) : static_cast<qint64>(magnitude);
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

QByteArray KeywordFileImage(const QStringList &entries)
{
    // The list never holds more; anything past that would not load back anyway.
    const qsizetype count = qMin<qsizetype>(entries.size(), MaxKeywordEntries);
    QByteArray image = QByteArray::number(count) + "\r\n";
    if (count == 0)
        return image + "\r\n";
    // Entries go out as held, unescaped; one holding a CR (the entry box never produces one)
    // would read back as two lines.
    for (qsizetype k = 0; k < count; ++k)
        image += EncodeKeywordText(entries.at(k)) + "\r\n";
    return image;
}

QStringList ParseKeywordFile(const QByteArray &image)
{
    QStringList entries;
    bool countRead = false;
    std::int32_t count = 0;
    ForEachLine(image, [&](const QByteArray &line) {
        if (!countRead) {
            countRead = true;
            count = CountFromLine(DecodeKeywordText(line));
            // Entries past the list's capacity are left in the file unread.
            count = qMin<std::int32_t>(count, MaxKeywordEntries);
            return count > 0;
        }
        entries.append(DecodeKeywordText(line));
        return entries.size() < count;
    });
    return entries;
}

QStringList LoadKeywords(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcKeywords) << "cannot read" << path << file.errorString();
        return {};
    }
    return ParseKeywordFile(file.readAll());
}

QString FileErrorText(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("磁盘已满");
    case EDQUOT: return QStringLiteral("磁盘配额已用完");
    case EACCES:
    case EPERM: return QStringLiteral("没有写入权限");
    case EROFS: return QStringLiteral("磁盘是只读的");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("文件夹不存在");
    case EISDIR: return QStringLiteral("同名的文件夹占着这个位置");
    case ENAMETOOLONG: return QStringLiteral("路径太长");
    case EIO: return QStringLiteral("磁盘读写出错");
    case EMFILE:
    case ENFILE: return QStringLiteral("打开的文件太多");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("文件正被占用");
    default: return QStringLiteral("无法写入（%1）").arg(qt_error_string(error));
    }
}

QString SaveFailureText(const KeywordSaveResult &result)
{
    return QStringLiteral("%1（%2）").arg(result.reason, QDir::toNativeSeparators(result.path));
}

KeywordSaveResult SaveKeywords(const QString &path, const QStringList &entries)
{
    KeywordSaveResult result;
    result.path = path;
    const auto fail = [&result](KeywordSaveError error, const QString &reason) {
        result.error = error;
        result.reason = reason;
        qCWarning(lcKeywords) << "not saved:" << result.path << reason;
        return result;
    };
    const auto failWith = [&fail](int error, bool whileWriting) {
        // These say the folder itself will not take the file; the rest are about writing it out.
        const bool folder =
            error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR;
        return fail(folder && !whileWriting ? KeywordSaveError::Folder : KeywordSaveError::Write,
                    FileErrorText(error));
    };

    const QFileInfo existing(path);
    QString target = path;
    if (existing.exists()) {
        if (!existing.isFile())
            return fail(KeywordSaveError::NotAFile, QStringLiteral("这不是一个普通文件"));
        // The mode bits themselves, not access(): root may write anything, yet a file marked
        // read-only must still keep its content.
        constexpr auto AnyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
        if (!(existing.permissions() & AnyWrite))
            return fail(KeywordSaveError::ReadOnlyFile, QStringLiteral("文件是只读的"));
        // A link stays a link: the file it names is the one replaced.
        if (existing.isSymLink())
            target = existing.canonicalFilePath();
    }

    // The user's data folder may not exist before the first save.
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        // mkpath keeps no reason; one more mkdir of the last level finds it.
        if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0 && errno != EEXIST)
            return failWith(errno, false);
    }

    // The new list goes to a file of its own beside the old one and replaces it only once it is
    // complete on disk, so a failed save leaves the old list in place instead of no file at all.
    const QByteArray native = QFile::encodeName(target);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = native + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".new";
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return failWith(errno, false);
    struct stat old
    {};
    if (::stat(native.constData(), &old) == 0)
        ::fchmod(fd, old.st_mode & 07777);

    const QByteArray image = KeywordFileImage(entries);
    const char *data = image.constData();
    qsizetype left = image.size();
    int error = 0;
    while (left > 0 && error == 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written < 0 ? errno : ENOSPC;
        } else {
            data += written;
            left -= written;
        }
    }
    // A full disk may show only when the data reaches it.
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        return failWith(error, true);
    }
    if (::rename(temporary.constData(), native.constData()) != 0) {
        error = errno;
        ::unlink(temporary.constData());
        return failWith(error, false);
    }
    return result;
}

} // namespace sorvane
