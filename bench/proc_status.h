#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

namespace quorvia::bench {

// A field of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"); -1 when it is missing.
inline qint64 statusKilobytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

} // namespace quorvia::bench
