// Appends history lines to the file named on the command line as fast as it can, until it is
// killed (or, should nobody kill it, for at most a minute). Titles vary in length, so that lines
// keep falling across page boundaries of the file.
#include "history/HistoryLog.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: history_append_helper <history file>\n", stderr);
        return 2;
    }
    sorvane::HistoryLog log(QString::fromLocal8Bit(argv[1]));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; clock.elapsed() < 60000; ++i) {
        sorvane::HistoryEntry entry;
        entry.time = QDateTime::currentDateTime();
        entry.event = QString::fromLatin1(sorvane::HistoryEvent::Gone);
        entry.forum = QStringLiteral("练习吧");
        entry.address = QStringLiteral("http://127.0.0.1:1/p/%1").arg(i);
        entry.text =
            QStringLiteral("免费领取\"vip\"会员\n第%1帖").arg(i) + QString(i % 97, QChar(0x4E00 + i % 500));
        entry.keyword = QStringLiteral("VIP会员");
        if (!log.Append(entry)) {
            std::fprintf(stderr, "append failed: %s\n", qPrintable(log.LastError()));
            return 1;
        }
    }
    return 0;
}
