#pragma once

// CPU time of this process and the processes it started (the browser engine's QtWebEngineProcess
// zygote, renderers, GPU and utility processes), read from /proc. Processes named in excluded (the
// practice forum the benchmark started) are left out with everything below them.

#include <QDir>
#include <QFile>
#include <QStringList>

#include <unistd.h>

#include <map>
#include <set>

namespace sorvane::bench {

class ProcessTreeCpu
{
public:
    explicit ProcessTreeCpu(QStringList excludedNames)
        : m_excluded(std::move(excludedNames))
    {}

    // Clock ticks per process of the tree now: its own time and that of its children already
    // waited for (a renderer that ended inside the window counts through its parent).
    std::map<int, long long> Sample() const
    {
        struct Entry
        {
            int parent = 0;
            long long ticks = 0;
            bool excluded = false;
        };
        std::map<int, Entry> all;
        const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &name : pids) {
            bool number = false;
            const int pid = name.toInt(&number);
            if (!number)
                continue;
            QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!file.open(QIODevice::ReadOnly))
                continue; // ended meanwhile
            const QByteArray line = file.readAll();
            const qsizetype open = line.indexOf('(');
            const qsizetype close = line.lastIndexOf(')');
            if (open < 0 || close < open)
                continue;
            const QByteArray command = line.mid(open + 1, close - open - 1);
            // After the command: state, ppid, ... utime (14th field), stime, cutime, cstime.
            const QList<QByteArray> fields = line.mid(close + 2).split(' ');
            if (fields.size() < 15)
                continue;
            Entry entry;
            entry.parent = fields.at(1).toInt();
            entry.ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong() + fields.at(13).toLongLong()
                          + fields.at(14).toLongLong();
            entry.excluded = m_excluded.contains(QString::fromUtf8(command));
            all.emplace(pid, entry);
        }
        std::map<int, long long> tree;
        const int self = int(::getpid());
        for (const auto &[pid, entry] : all) {
            // Walk up to this process; an excluded process on the way leaves the branch out.
            int at = pid;
            bool inTree = false;
            for (int depth = 0; depth < 64 && at > 1; ++depth) {
                const auto it = all.find(at);
                if (it == all.end() || it->second.excluded)
                    break;
                if (at == self) {
                    inTree = true;
                    break;
                }
                at = it->second.parent;
            }
            if (inTree)
                tree.emplace(pid, entry.ticks);
        }
        return tree;
    }

    // CPU seconds the tree used between two samples. A process that started in between counts
    // whole; one that ended counts through its parent's time of waited-for children.
    static double SecondsBetween(const std::map<int, long long> &before,
                                 const std::map<int, long long> &after)
    {
        long long ticks = 0;
        for (const auto &[pid, now] : after) {
            const auto it = before.find(pid);
            ticks += it == before.end() ? now : std::max(0LL, now - it->second);
        }
        return double(ticks) / double(::sysconf(_SC_CLK_TCK));
    }

    // The same split by kind of process: "program" (this one) or the engine's --type= (the zygote
    // and the renderers forked from it, gpu-process, utility).
    static std::map<QString, double> SecondsByKind(const std::map<int, long long> &before,
                                                   const std::map<int, long long> &after)
    {
        std::map<QString, double> seconds;
        for (const auto &[pid, now] : after) {
            const auto it = before.find(pid);
            const long long ticks = it == before.end() ? now : std::max(0LL, now - it->second);
            seconds[KindOf(pid)] += double(ticks) / double(::sysconf(_SC_CLK_TCK));
        }
        return seconds;
    }

    static QString KindOf(int pid)
    {
        if (pid == int(::getpid()))
            return QStringLiteral("program");
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("ended");
        for (const QByteArray &argument : file.readAll().split('\0')) {
            // Renderers are forked from the zygote and keep its command line.
            if (argument == "--type=zygote")
                return QStringLiteral("zygote, renderers");
            if (argument.startsWith("--type="))
                return QString::fromUtf8(argument.mid(7));
        }
        return QStringLiteral("other");
    }

private:
    QStringList m_excluded;
};

} // namespace sorvane::bench
