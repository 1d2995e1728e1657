#include "serial/ComPort.h"

#include "runtime/Translator.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#endif

QString PortAccessHint(const QString& systemLocation)
{
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    if (::stat(systemLocation.toLocal8Bit().constData(), &info) != 0)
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
