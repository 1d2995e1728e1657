#include "runtime/SetupIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

static bool programFolderUsable()
{
    QFileInfo folder(ProgramFolder());
    return folder.isWritable() || QFileInfo::exists(ProgramFolder() + "/Setup.ini");
}

QString SetupIniPath()
{
    // Tests and installations may point both programs at one file explicitly.
    QString overridePath = qEnvironmentVariable("OX700S_SETUP_INI");
    if (!overridePath.isEmpty())
        return overridePath;
    if (programFolderUsable())
        return ProgramFolder() + "/Setup.ini";
    // A folder named for the system, not for the program, so both programs share it.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  "/ox700s";
    QDir().mkpath(dir);
    return dir + "/Setup.ini";
}

QString DefaultCarsFolder()
{
    if (QFileInfo(ProgramFolder()).isWritable())
        return ProgramFolder();
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  "/ox700s/cars";
    QDir().mkpath(dir);
    return dir;
}
