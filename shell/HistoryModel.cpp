/*
 * Presents the history file and its rotated predecessor as table rows by holding both files' bytes
 * and an index of where each line lies in them. Reload builds everything anew, while Refresh, run
 * by the poll timer and shortly after a watcher notice, appends what the current file gained. Both
 * leave m_rows as long as m_lines, so a line's cached cells sit at the line's own index. Lines are
 * stored oldest first and rows are counted newest first, so RowAt and ToolTip turn the row number
 * round.
 */
#include "shell/HistoryModel.h"
#include "history/HistoryText.h"

#include <QBrush>
#include <QColor>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <sys/stat.h>

namespace sorvane {

namespace {

// Replaces one character for one, so a cell stays on one line and holds no tab that RowText's
// separators could be confused with.
QString OneLine(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u == u'\n' || u == u'\r' || u == u'\t' || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return text;
}

// The clock as it read where the line was written (no conversion to today's zone, which would
// also cost a look at the zone files per line).
QString ClockText(const QDateTime &time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                  clock.hour(), clock.minute(), clock.second());
    return QString::fromLatin1(text);
}

// The outputs are written only on success; on failure the caller's values stay as they were.
bool StatFile(const QString &path, quint64 *inode, qint64 *size)
{
    struct stat status
    {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    *inode = quint64(status.st_ino);
    *size = qint64(status.st_size);
    return true;
}

// An empty result means either a failure or nothing to read. Reload then shows no lines from that
// file, and Refresh leaves its state alone and tries again at the next look.
QByteArray ReadFrom(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || (offset > 0 && !file.seek(offset)))
        return {};
    return file.readAll();
}

} // namespace

struct HistoryModel::Row
{
    bool damaged = false;
    QString cells[ColumnCount];
};

HistoryModel::HistoryModel(QString path, QObject *parent)
    : QAbstractTableModel(parent)
    , m_path(std::move(path))
{
    Reload();
    // Change notices come in bursts; one look after they settle is enough.
    m_settle.setSingleShot(true);
    m_settle.setInterval(50);
    connect(&m_settle, &QTimer::timeout, this, &HistoryModel::Refresh);
    // Starting a running timer restarts it, so a burst of notices leads to one Refresh after 50 ms
    // of quiet.
    const auto settle = [this] { m_settle.start(); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, settle);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, settle);
    // Watches can be lost (rotation, a folder made later, file systems without notices).
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &HistoryModel::Refresh);
    m_poll.start();
    Watch();
}

// Defined here because destroying the unique_ptr<Row> elements needs the complete Row, which the
// header only declares.
HistoryModel::~HistoryModel() = default;

QString HistoryModel::DamagedText()
{
    return QStringLiteral("损坏的记录");
}

// Adds whichever watch is missing. The folder is watched as well, so that a history file created
// or renamed into place is noticed while the file itself has no watch.
void HistoryModel::Watch()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!m_watcher.directories().contains(folder) && QFileInfo::exists(folder))
        m_watcher.addPath(folder);
    if (!m_watcher.files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher.addPath(m_path);
}

void HistoryModel::Reload()
{
    beginResetModel();
    m_lines.clear();
    m_rows.clear();
    m_rotated = ReadFrom(RotatedHistoryPath(m_path), 0);
    qint64 size = 0;
    // The size is not kept: Refresh compares with the bytes actually held, so lines written
    // between this call and the read below are not taken in twice.
    m_exists = StatFile(m_path, &m_inode, &size);
    m_current = m_exists ? ReadFrom(m_path, 0) : QByteArray();
    m_indexedTo = 0;

    // The rotated file is complete: its last line counts even without its '\n'.
    qsizetype start = 0;
    const qsizetype rotatedSize = m_rotated.size();
    while (start < rotatedSize) {
        qsizetype end = m_rotated.indexOf('\n', start);
        if (end < 0)
            end = rotatedSize;
        // For "ab\ncd" this stores {0, 2} and {3, 2}; a final '\n' adds no empty line after it.
        m_lines.push_back({start, int(end - start), true});
        start = end + 1;
    }
    IndexCurrent();
    m_rows.resize(m_lines.size());
    endResetModel();
}

// With "a\nbc" only "a" is indexed and m_indexedTo becomes 2; once "d\n" has arrived, the next
// call starts at 2 and stores "bcd" whole. During a Refresh it must run between beginInsertRows
// and endInsertRows, as it changes the row count.
void HistoryModel::IndexCurrent()
{
    const char *data = m_current.constData();
    const qsizetype size = m_current.size();
    qsizetype start = m_indexedTo;
    while (start < size) {
        const void *found = std::memchr(data + start, '\n', size_t(size - start));
        if (!found)
            break; // a line still being written: taken in once its '\n' is there
        const qsizetype end = static_cast<const char *>(found) - data;
        m_lines.push_back({start, int(end - start), false});
        start = end + 1;
    }
    m_indexedTo = start;
}

void HistoryModel::Refresh()
{
    Watch();
    quint64 inode = 0;
    qint64 size = 0;
    const bool exists = StatFile(m_path, &inode, &size);
    // Another inode means another file under the same name, and a smaller size means bytes already
    // indexed are gone; in both cases the stored offsets no longer hold.
    if (exists != m_exists || (exists && (inode != m_inode || size < m_current.size()))) {
        Reload(); // rotated, replaced, truncated or removed
        return;
    }
    if (!exists || size == m_current.size())
        return;
    const QByteArray more = ReadFrom(m_path, m_current.size());
    if (more.isEmpty())
        return;
    m_current += more;
    // Counted before indexing because beginInsertRows needs the number first. It starts at
    // m_indexedTo, not at the new bytes, to cover the same range as IndexCurrent: an unfinished
    // "ab" followed by "c\nd\ne" gives 2, and "e" waits.
    const auto added = int(std::count(m_current.cbegin() + m_indexedTo, m_current.cend(), '\n'));
    if (added == 0)
        return;
    // Rows are newest first, so new lines go on top.
    beginInsertRows({}, 0, added - 1);
    IndexCurrent();
    m_rows.resize(m_lines.size());
    endInsertRows();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Lines are kept as offsets because appending to m_current may move its storage; the view returned
// here is good only until that buffer next changes.
QByteArrayView HistoryModel::LineBytes(const LineRef &line) const
{
    const QByteArray &bytes = line.rotated ? m_rotated : m_current;
    return {bytes.constData() + line.offset, line.length};
}

const HistoryModel::Row &HistoryModel::RowAt(int row) const
{
    // With 5 lines, row 0 is index 4. After two more lines the same line is row 2, and 7 - 1 - 2
    // is still 4, so cached rows survive an append.
    const std::size_t at = m_lines.size() - 1 - std::size_t(row);
    std::unique_ptr<Row> &slot = m_rows[at];
    if (slot)
        return *slot;
    // Each Row is allocated on its own, so a reference to it outlives a resize of m_rows, though
    // not a Reload.
    slot = std::make_unique<Row>();
    const QByteArrayView bytes = LineBytes(m_lines[at]);
    if (const std::optional<HistoryEntry> entry = ParseHistoryLine(bytes)) {
        slot->cells[TimeColumn] = ClockText(entry->time);
        slot->cells[EventColumn] = OneLine(EventSummary(*entry));
        slot->cells[TextColumn] = OneLine(entry->text);
        slot->cells[KeywordColumn] = OneLine(entry->keyword);
        slot->cells[AddressColumn] = OneLine(entry->address);
    } else {
        QByteArrayView raw = bytes;
        if (raw.endsWith('\r'))
            raw.chop(1);
        // A damaged row fills just the event and text cells; the others stay empty.
        slot->damaged = true;
        slot->cells[EventColumn] = DamagedText();
        slot->cells[TextColumn] = OneLine(QString::fromUtf8(raw));
    }
    return *slot;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount)
        return {};
    switch (role) {
    case Qt::DisplayRole: return RowAt(index.row()).cells[index.column()];
    case Qt::ToolTipRole: return ToolTip(index.row());
    case Qt::ForegroundRole:
        if (RowAt(index.row()).damaged)
            return QBrush(QColor(0xA0, 0x00, 0x00));
        return {};
    default: return {};
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case TimeColumn: return QStringLiteral("时间");
    case EventColumn: return QStringLiteral("事件");
    case TextColumn: return QStringLiteral("链接文字");
    case KeywordColumn: return QStringLiteral("词汇");
    case AddressColumn: return QStringLiteral("地址");
    default: return {};
    }
}

// Does no range check of its own: data() has checked the index before calling. Unlike the cells,
// the tip keeps the line breaks of the text.
QString HistoryModel::ToolTip(int row) const
{
    // Read again: tooltips are rare, and keeping their text for every row would double the memory.
    const QByteArrayView bytes = LineBytes(m_lines[m_lines.size() - 1 - std::size_t(row)]);
    const std::optional<HistoryEntry> entry = ParseHistoryLine(bytes);
    if (!entry)
        return QString::fromUtf8(bytes);
    QString tip = EventSummary(*entry);
    if (!entry->forum.isEmpty())
        tip += QStringLiteral("\n贴吧：") + entry->forum;
    if (!entry->text.isEmpty())
        tip += QStringLiteral("\n标题：") + entry->text;
    return tip;
}

bool HistoryModel::IsDamaged(int row) const
{
    return row >= 0 && row < rowCount() && RowAt(row).damaged;
}

// Parses the row if no view has shown it yet, so searching the whole table fills the cache for all
// its rows.
bool HistoryModel::RowContains(int row, const QString &needle) const
{
    if (row < 0 || row >= rowCount())
        return false;
    const Row &r = RowAt(row);
    return std::any_of(std::begin(r.cells), std::end(r.cells),
                       [&needle](const QString &cell) { return cell.contains(needle, Qt::CaseInsensitive); });
}

QString HistoryModel::RowText(int row) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const Row &r = RowAt(row);
    QStringList cells;
    for (const QString &cell : r.cells)
        cells << cell;
    return cells.join(QLatin1Char('\t'));
}

} // namespace sorvane
