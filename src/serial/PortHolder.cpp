/*
 * Finds which other process has a serial device open by resolving the port name to its real device
 * path and scanning the numbered /proc entries for an open file that links to that path; the
 * result reads as "name (process 1234)". Off Linux, or when the device cannot be resolved, it
 * returns an empty string.
 */
#include "serial/PortHolder.h"

#include "runtime/Translator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

QString PortHolder(const QString& portName)
{
#ifdef Q_OS_LINUX
    const QString location =
        portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
    // canonicalFilePath follows symlinks, so a by-id link and the node it points to compare equal;
    // it is empty when the device does not exist.
    const QString device = QFileInfo(location).canonicalFilePath();
    if (device.isEmpty())
        return {};
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        // Only numeric entries are processes, and our own process is skipped so it is never
        // reported as the holder.
        if (!numeric || pid == self)
            continue;
        // Another user's files are not listed to us: that program stays unnamed.
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds.filePath(fd)) != device)
                continue;
            QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
            QString name = comm.open(QIODevice::ReadOnly)
                               ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                               : QString();
            if (name.isEmpty())
                name = Translate(QStringLiteral("a program"));
            // The first matching descriptor ends the search; an unreadable or empty comm name
            // falls back to a translated generic name.
            return Translate(QStringLiteral("%1 (process %2)")).arg(name, pid);
        }
    }
#else
    Q_UNUSED(portName);
#endif
    return {};
}
