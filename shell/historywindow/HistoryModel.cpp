// The history as a table model: rows from HistoryReader's lines, parsed and cached as they are shown.
#include "shell/historywindow/HistoryModel.h"
#include "history/HistoryLog.h"
#include "history/HistoryText.h"
#include "shell/historywindow/HistoryNeedle.h"

#include <QBrush>
#include <QColor>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace sorvane {

// Reads the whole history once, so the table has its rows before anyone follows it. The timers are
// connected but not started, and the watcher has no paths yet: both wait for SetFollowing(true).
HistoryModel::HistoryModel(QString path, QObject *parent)
    : QAbstractTableModel(parent)
    , m_reader(std::move(path))
{
    m_reader.Reload();
    m_rowCount = m_reader.LineCount();
    // The cache never grows past this: a line's slot is its index modulo CachedRows.
    m_cache.resize(std::size_t(CachedRows));
    // Change notices come in bursts; one look after they settle is enough.
    m_settle.setSingleShot(true);
    m_settle.setInterval(50);
    connect(&m_settle, &QTimer::timeout, this, &HistoryModel::Refresh);
    // Starting a running timer restarts it, so each further notice puts Refresh off by another 50
    // ms.
    const auto settle = [this] { m_settle.start(); };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, settle);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, settle);
    // Watches can be lost (rotation, a folder made later, file systems without notices).
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &HistoryModel::Refresh);
}

HistoryModel::~HistoryModel() = default;

QString HistoryModel::DamagedText()
{
    return QStringLiteral("损坏的记录");
}

void HistoryModel::SetFollowing(bool follow)
{
    if (follow == m_following)
        return;
    m_following = follow;
    if (follow) {
        // m_following is already set here, so this look also sets up the watches.
        Refresh();
        m_poll.start();
        return;
    }
    m_poll.stop();
    // A notice still settling would otherwise read the file after following has stopped.
    m_settle.stop();
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
}

// Adds only the watches that are missing, so every Refresh while following can call it, and a
// watch lost when the file was replaced comes back. The folder is watched too, which gives notice
// of a history file that does not exist yet.
void HistoryModel::Watch()
{
    const QString &path = m_reader.Path();
    const QString folder = QFileInfo(path).absolutePath();
    if (!m_watcher.directories().contains(folder) && QFileInfo::exists(folder))
        m_watcher.addPath(folder);
    if (!m_watcher.files().contains(path) && QFileInfo::exists(path))
        m_watcher.addPath(path);
}

void HistoryModel::Refresh()
{
    if (m_following)
        Watch();
    switch (m_reader.Look()) {
    case HistoryReader::Change::None: return;
    // The line indexes now stand for other lines, so the cached rows must go. The generation has
    // to go up before endResetModel: the filter proxy asks for its rows again on that signal and
    // compares the generation to drop its old matches.
    case HistoryReader::Change::Replaced:
        beginResetModel();
        m_reader.Reload();
        m_rowCount = m_reader.LineCount();
        m_cache.assign(std::size_t(CachedRows), {});
        ++m_generation;
        endResetModel();
        return;
    case HistoryReader::Change::Grown: {
        const int added = m_reader.ReadMore();
        if (added <= 0)
            return;
        // Rows are newest first, so new lines go on top; until endInsertRows the views see the old
        // count, and the old rows keep their lines.
        beginInsertRows({}, 0, added - 1);
        m_rowCount = m_reader.LineCount();
        endInsertRows();
        return;
    }
    }
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rowCount);
}

int HistoryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QByteArray HistoryModel::RowBytes(int row) const
{
    return m_reader.Line(LineOf(row));
}

// Makes the cells from the line's bytes alone, so it serves both the row cache and the search over
// all lines. A damaged line fills only the event and text columns; its other cells stay empty.
HistoryModel::Row HistoryModel::CellsOf(QByteArrayView bytes)
{
    Row row;
    if (const std::optional<HistoryEntry> entry = ParseHistoryLine(bytes)) {
        row.cells[TimeColumn] = ClockText(entry->time);
        row.cells[EventColumn] = OneLine(EventSummary(*entry));
        row.cells[TextColumn] = OneLine(entry->text);
        row.cells[KeywordColumn] = OneLine(entry->keyword);
        row.cells[AddressColumn] = OneLine(entry->address);
    } else {
        QByteArrayView raw = bytes;
        // A line ended by CR LF still carries its CR, which is no part of the text to show.
        if (raw.endsWith('\r'))
            raw.chop(1);
        row.damaged = true;
        row.cells[EventColumn] = DamagedText();
        row.cells[TextColumn] = OneLine(QString::fromUtf8(raw));
    }
    return row;
}

const HistoryModel::Row &HistoryModel::RowAt(int row) const
{
    const qsizetype line = LineOf(row);
    CachedRow &slot = m_cache[std::size_t(line % CachedRows)];
    if (slot.line != line) {
        slot.row = CellsOf(m_reader.Line(line));
        slot.line = line;
    }
    return slot.row;
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    // RowAt relies on this check, since a row past the end would give a negative line.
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

QStringList HistoryModel::TopicEventTexts()
{
    QStringList texts;
    HistoryEntry entry;
    for (const char *event : {HistoryEvent::Sent, HistoryEvent::Clicked, HistoryEvent::Gone,
                              HistoryEvent::Suspect, HistoryEvent::Matched, HistoryEvent::Dismissed}) {
        entry.event = QString::fromLatin1(event);
        texts << EventSummary(entry);
    }
    entry.event = QString::fromLatin1(HistoryEvent::Sent);
    entry.rule = QString::fromLatin1(HistoryRule::Manual);
    texts << EventSummary(entry);
    // The entry is used again for the next texts, which must not carry the manual rule.
    entry.rule.clear();
    entry.event = QString::fromLatin1(HistoryEvent::Undeletable);
    for (const char *reason :
         {HistoryReason::NoDeleteLink, HistoryReason::StillListed, HistoryReason::LeftForum,
          HistoryReason::NeverLoaded, HistoryReason::Moved, HistoryReason::RulesChanged}) {
        entry.reason = QString::fromLatin1(reason);
        texts << EventSummary(entry);
    }
    return texts;
}

QString HistoryModel::ToolTip(int row) const
{
    // Read again: tooltips are rare, and keeping their text for every row would double the memory.
    const QByteArrayView bytes = RowBytes(row);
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

// Looks at each cell by itself, so a needle is not found across the border of two columns.
bool HistoryModel::CellsContain(const Row &row, const QString &needle)
{
    return std::any_of(std::begin(row.cells), std::end(row.cells),
                       [&needle](const QString &cell) { return cell.contains(needle, Qt::CaseInsensitive); });
}

bool HistoryModel::RowContains(int row, const QString &needle) const
{
    if (row < 0 || row >= rowCount())
        return false;
    return CellsContain(RowAt(row), needle);
}

// Settles each line by the cheapest means that can: its raw bytes, then its parsed values, then
// its finished cells. An empty needle matches every line. The result is by line, so row r is found
// at m_rowCount - 1 - r.
std::vector<bool> HistoryModel::LinesContaining(const QString &needle) const
{
    std::vector<bool> found(std::size_t(m_rowCount), needle.isEmpty());
    if (needle.isEmpty())
        return found;
    const HistoryNeedle decider(needle);
    // A needle with no character OneLine turns into a space is found in a value as in its cell,
    // and one that cannot be in a time needs no clock text: most lines the bytes leave undecided
    // are then decided without making their cells.
    const bool plain = std::none_of(needle.begin(), needle.end(), [](QChar c) {
        // A space in the needle rules this out as well: "a b" may match a cell whose value has a
        // line break between a and b.
        return c == QLatin1Char(' ') || OneLine(QString(c)) != QString(c);
    });
    // For example, "14:0" can be part of a time, while "14x" cannot.
    const bool clock = decider.FitsClock();
    const auto holds = [&needle](const QString &value) {
        return value.contains(needle, Qt::CaseInsensitive);
    };
    const qsizetype count = m_rowCount;
    m_reader.ForEachLine(0, [&](qsizetype line, QByteArrayView bytes) {
        // found has room only for the lines the views know of; a later line would be written past
        // its end.
        if (line >= count)
            return;
        switch (decider.Decide(bytes)) {
        case HistoryNeedle::Verdict::Absent: return;
        case HistoryNeedle::Verdict::Present: found[std::size_t(line)] = true; return;
        case HistoryNeedle::Verdict::Unknown: break;
        }
        // Without an entry, because the needle is not plain or the line is damaged, the cells are
        // made and searched as shown.
        const std::optional<HistoryEntry> entry = plain ? ParseHistoryLine(bytes) : std::nullopt;
        found[std::size_t(line)] = entry ? holds(entry->text) || holds(entry->keyword)
                                               || holds(entry->address) || holds(EventSummary(*entry))
                                               || (clock && holds(ClockText(entry->time)))
                                         : CellsContain(CellsOf(bytes), needle);
    });
    return found;
}

// Gives the cells in column order with empty ones kept, so each row has four tabs and pastes into
// the same columns, damaged or not. A row outside the table gives an empty text.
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
