/*
 * Checks a property and, when it does not hold, reports the condition's source text with a
 * description the caller builds. The Show overloads make that description plain ASCII, so
 * invisible or look-alike characters can be told apart in the log.
 */
#pragma once

// Shared by the fuzz targets: a failed property prints what differed and aborts, so that libFuzzer
// keeps the input as a crash artifact.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace sorvane::fuzz {

inline QByteArray Show(const QString &text)
{
    QByteArray out = "\"";
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Quotes and backslashes are escaped too, so a literal backslash cannot be taken for an
        // escape. A character beyond U+FFFF appears as two escapes, one per UTF-16 unit.
        if (u >= 0x20 && u < 0x7F && u != u'"' && u != u'\\')
            out += char(u);
        else
            out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
    }
    return out + "\"";
}

inline QByteArray Show(const QStringList &list)
{
    QByteArray out = "[";
    for (qsizetype k = 0; k < list.size(); ++k)
        out += (k ? ", " : "") + Show(list.at(k));
    return out + "] (" + QByteArray::number(list.size()) + " entries)";
}

[[noreturn]] inline void Fail(const char *property, const QByteArray &details)
{
    std::fprintf(stderr, "\n*** property failed: %s\n%s\n", property, details.constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace sorvane::fuzz

// The details expression is evaluated only on failure, so passing inputs do not pay for it.
#define FUZZ_CHECK(condition, details)                                                                       \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            ::sorvane::fuzz::Fail(#condition, (details));                                                    \
    } while (false)
