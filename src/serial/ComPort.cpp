#include "serial/ComPort.h"

#include "runtime/Translator.h"

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#endif

// Builds the advice shown when opening a serial device was refused. On Unix it looks up the
// device's group, its mode and its owner, and says whether joining that group would give access.
// Elsewhere it gives one fixed sentence.
QString PortAccessHint(const QString& systemLocation)
{
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    // A device that cannot be looked at, or whose group has no name, gives an empty hint, so the
    // caller shows none.
    if (::stat(systemLocation.toLocal8Bit().constData(), &info) != 0)
        return {};
    const group* owner = ::getgrgid(info.st_gid);
    if (!owner || !owner->gr_name)
        return {};
    QString group = QString::fromLocal8Bit(owner->gr_name);
    // Joining the group helps only where the group may both read and write the device; a
    // pseudo-terminal of another user, for one, lets its group write but not read.
    constexpr mode_t groupReadWrite = S_IRGRP | S_IWGRP;
    // Both bits must be set: mode 0660 passes and suggests usermod, while 0620 falls through to
    // the message naming the owner.
    if ((info.st_mode & groupReadWrite) == groupReadWrite)
        return Translate(QStringLiteral("Access to %1 was refused. Add your user to the group "
                                        "'%2' (for example: sudo usermod -aG %2 $USER), then "
                                        "log in again."))
            .arg(systemLocation, group);
    const passwd* user = ::getpwuid(info.st_uid);
    // An owner without a password-database entry is shown by its numeric id.
    const QString userName = user && user->pw_name ? QString::fromLocal8Bit(user->pw_name)
                                                   : QString::number(info.st_uid);
    return Translate(QStringLiteral("Access to %1 was refused. Its group '%2' may not read and "
                                    "write it, so joining that group would not help: only its "
                                    "owner '%3' or an administrator can give you access."))
        .arg(systemLocation, group, userName);
#else
    Q_UNUSED(systemLocation);
    return Translate(QStringLiteral("Access to the port was refused."));
#endif
}
