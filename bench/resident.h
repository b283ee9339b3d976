// Resident memory of a process, from /proc, for the benchmarks' reports.
#pragma once

#include <QFile>
#include <QString>

namespace tavik::bench {

// VmRSS in KiB of the process (this one when pid is 0); -1 when unknown.
inline qint64 residentKiB(qint64 pid = 0)
{
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace tavik::bench
