// How a topic record stores its times and texts compactly: TopicTime and the TopicStrings pool.
#include "history/TopicHistory.h"

#include <cstring>

namespace sorvane {

// Packs an instant and its UTC offset into one integer, and texts into heap blocks addressed by a
// Ref: block number in the high bits, byte offset in the low OffsetBits. Add writes a length word,
// flagged Wide when the text needs UTF-16, and then the characters; Text, Equals and Hash find
// them again through At. AddShared puts an index in front of Add so that repeated texts share one
// Ref. Clear drops blocks and index together, so Refs handed out before it must not be used
// afterwards.
TopicTime::TopicTime(const QDateTime &time)
{
    if (!time.isValid())
        return;
    // A multiplication, not a shift: an instant before 1970 is negative.
    m_packed = time.toMSecsSinceEpoch() * (qint64(1) << OffsetBits) + (time.offsetFromUtc() + OffsetBias);
}

QDateTime TopicTime::DateTime() const
{
    if (!IsValid())
        return {};
    // The mask also works for a negative m_packed: an instant of -1 ms is stored as -2^OffsetBits
    // plus the biased offset, and the low bits are still that biased offset.
    const int offset = int((m_packed & ((qint64(1) << OffsetBits) - 1)) - OffsetBias);
    return QDateTime::fromMSecsSinceEpoch(MSecs(), Qt::OffsetFromUTC, offset);
}

TopicStrings::TopicStrings()
{
    Clear();
}

void TopicStrings::Clear()
{
    m_blocks.clear();
    m_shared.clear();
    m_open = -1;
    m_used = 0;
    // Must be the first Add after the reset: it lands in block 0 at offset 0, which is the Ref
    // AddShared returns for empty text.
    Add({}); // Ref 0, the empty text
}

TopicStrings::Ref TopicStrings::Add(QStringView text)
{
    const bool wide = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
    const qsizetype size = text.size() * (wide ? 2 : 1);
    // Counts UTF-16 units, not bytes; readers double it when Wide is set.
    const quint32 length = quint32(text.size()) | (wide ? Wide : 0);
    // Each text starts on an even byte, as UTF-16 wants.
    const qsizetype bytes = (qsizetype(sizeof length) + size + 1) & ~qsizetype(1);
    char *at = nullptr;
    Ref ref = 0;
    if (bytes > BlockBytes) {
        // A text longer than a block has one of its own.
        m_blocks.push_back(std::make_unique<char[]>(std::size_t(bytes)));
        at = m_blocks.back().get();
        // m_open stays as it is, so the partly filled block goes on taking short texts.
        ref = Ref(m_blocks.size() - 1) << OffsetBits;
    } else {
        if (m_open < 0 || m_used + bytes > BlockBytes) {
            m_blocks.push_back(std::make_unique<char[]>(std::size_t(BlockBytes)));
            m_open = int(m_blocks.size()) - 1;
            m_used = 0;
        }
        at = m_blocks[std::size_t(m_open)].get() + m_used;
        ref = (Ref(m_open) << OffsetBits) | Ref(m_used);
        m_used += bytes;
    }
    std::memcpy(at, &length, sizeof length);
    char *data = at + sizeof length;
    if (wide) {
        std::memcpy(data, text.utf16(), std::size_t(size));
    } else {
        for (qsizetype i = 0; i < text.size(); ++i)
            data[i] = char(text.at(i).unicode());
    }
    return ref;
}

// Finds only texts that were themselves added here; Add does not enter its texts in the index.
TopicStrings::Ref TopicStrings::AddShared(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const auto known = m_shared.constFind(text);
    if (known != m_shared.constEnd())
        return *known;
    const Ref ref = Add(text);
    m_shared.insert(text, ref);
    return ref;
}

// Does no range check: ref must come from this pool since its last Clear.
const char *TopicStrings::At(Ref ref, quint32 *length) const
{
    const char *at = m_blocks[ref >> OffsetBits].get() + (ref & ((Ref(1) << OffsetBits) - 1));
    std::memcpy(length, at, sizeof *length);
    return at + sizeof *length;
}

QString TopicStrings::Text(Ref ref) const
{
    quint32 length = 0;
    const char *data = At(ref, &length);
    const auto size = qsizetype(length & ~Wide);
    if (!(length & Wide))
        return QString::fromLatin1(data, size);
    QString text(size, Qt::Uninitialized);
    std::memcpy(text.data(), data, std::size_t(size) * 2);
    return text;
}

bool TopicStrings::Equals(Ref ref, QStringView text) const
{
    quint32 length = 0;
    const char *data = At(ref, &length);
    const auto size = qsizetype(length & ~Wide);
    if (size != text.size())
        return false;
    if (length & Wide)
        return std::memcmp(data, text.utf16(), std::size_t(size) * 2) == 0;
    // Without the uchar cast, a stored 0xE9 would turn negative where char is signed and never
    // match U+00E9.
    for (qsizetype i = 0; i < size; ++i)
        if (text.at(i).unicode() != uchar(data[i]))
            return false;
    return true;
}

// FNV-1a over the UTF-16 code units.
quint32 TopicStrings::Hash(QStringView text)
{
    quint32 hash = 2166136261U;
    for (const QChar c : text)
        hash = (hash ^ c.unicode()) * 16777619U;
    return hash;
}

// Must give the same value as the QStringView overload for equal text, so one-byte characters are
// widened to full units before mixing.
quint32 TopicStrings::Hash(Ref ref) const
{
    quint32 length = 0;
    const char *data = At(ref, &length);
    const auto size = qsizetype(length & ~Wide);
    quint32 hash = 2166136261U;
    for (qsizetype i = 0; i < size; ++i) {
        char16_t unit = uchar(data[i]);
        if (length & Wide)
            std::memcpy(&unit, data + 2 * i, sizeof unit);
        hash = (hash ^ unit) * 16777619U;
    }
    return hash;
}

} // namespace sorvane
