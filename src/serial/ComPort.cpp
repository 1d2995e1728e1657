#include "serial/ComPort.h"

#include "runtime/Translator.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString PortAccessHint(const QString& systemLocation)
{
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    const QByteArray path = systemLocation.toLocal8Bit();
    if (::stat(path.constData(), &info) != 0)
        return {};
    // The port layer reports a device held by another program as a permission error too;
    // when this user may open it, a group is not what is missing.
    if (::access(path.constData(), R_OK | W_OK) == 0)
        return {};
    const group* owner = ::getgrgid(info.st_gid);
    if (!owner || !owner->gr_name)
        return {};
    QString group = QString::fromLocal8Bit(owner->gr_name);
    return Translate(QStringLiteral("Access to %1 was refused. Add your user to the group "
                                    "'%2' (for example: sudo usermod -aG %2 $USER), then log "
                                    "in again."))
        .arg(systemLocation, group);
#else
    Q_UNUSED(systemLocation);
    return Translate(QStringLiteral("Access to the port was refused."));
#endif
}
