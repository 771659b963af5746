#pragma once

#include <QString>

#include <random>
#include <vector>

namespace sorvane::testsupport {

// Draws short texts from a small set of pieces chosen to sit on every boundary the matching code
// cares about, so that random texts and keywords meet often.
class RandomText
{
public:
    explicit RandomText(std::mt19937::result_type seed)
        : m_random(seed)
    {}

    QString Piece()
    {
        static const std::vector<QString> pieces = {
            QStringLiteral("a"),
            QStringLiteral("b"),
            QStringLiteral("i"),
            QStringLiteral("s"),
            QStringLiteral("A"),
            QStringLiteral("B"),
            QStringLiteral("I"),
            QStringLiteral("S"),
            QStringLiteral("0"),
            QStringLiteral("7"),
            QStringLiteral(" "),
            QStringLiteral("*"),
            QStringLiteral("-"),
            QStringLiteral("!"),
            QString(QChar(0x00A0)),
            QString(QChar(0x00B7)), // no-break space, middle dot
            QString(QChar(0x00E9)),
            QString(QChar(0x00C9)), // é É
            QString(QChar(0x00B5)),
            QString(QChar(0x00FF)), // micro sign, ÿ: upper-case beyond Latin-1
            QString(QChar(0x00DF)), // ß, which must stay one unit
            QString(QChar(0x0131)),
            QString(QChar(0x017F)), // dotless i, long s
            QString(QChar(0x03BC)),
            QString(QChar(0x039C)), // μ Μ
            QString(QChar(0x0178)), // Ÿ
            QString(QChar(0xFF41)),
            QString(QChar(0xFF21)), // full-width a A
            QString(QChar(0xFF0C)), // full-width comma
            QStringLiteral("免"),
            QStringLiteral("费"),
            QStringLiteral("会"),
            QStringLiteral("员"),
            QString::fromUcs4(U"\U0001F600"), // emoji: a surrogate pair
            QString::fromUcs4(U"\U00010428"), // Deseret small letter: a cased pair
            QString(QChar(0xD83D)),           // a lone high half
            QString(QChar(0xDE00)),           // a lone low half
        };
        return pieces[Below(pieces.size())];
    }

    QString Text(std::size_t maxPieces)
    {
        QString text;
        const std::size_t count = Below(maxPieces + 1);
        for (std::size_t i = 0; i < count; ++i)
            text += Piece();
        return text;
    }

    // A piece of text, taken at unit positions (a pair may be cut in half).
    QString Slice(const QString &text, qsizetype maxLength)
    {
        if (text.isEmpty())
            return {};
        const qsizetype start = qsizetype(Below(std::size_t(text.size())));
        const qsizetype length = qsizetype(Below(std::size_t(std::min(maxLength, text.size() - start)) + 1));
        return text.mid(start, length);
    }

    std::size_t Below(std::size_t bound)
    {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random);
    }

    bool Chance(double probability) { return std::bernoulli_distribution(probability)(m_random); }

private:
    std::mt19937 m_random;
};

} // namespace sorvane::testsupport
