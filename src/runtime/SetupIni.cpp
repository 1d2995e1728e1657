#include "runtime/SetupIni.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Named for the system, not for one program, so both programs share the folders.
const QString kSystemFolder = QStringLiteral("ox700s");

bool holdsData(const QString& folder)
{
    const QDir dir(folder);
    return QFileInfo(dir.filePath(QStringLiteral("locale"))).isDir() ||
           QFileInfo::exists(dir.filePath(QStringLiteral("schOX700.jpg")));
}

QString installedDataFolder(const QString& programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/../share/") + kSystemFolder);
}

bool ownFolderUsable()
{
    const QString program = ProgramFolder();
    if (IsInstalledLayout(program))
        return false;
    return QFileInfo(program).isWritable() || QFileInfo::exists(program + "/Setup.ini");
}

} // namespace

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

bool IsInstalledLayout(const QString& programFolder)
{
    return !holdsData(programFolder) && holdsData(installedDataFolder(programFolder));
}

QString DataFolderOf(const QString& programFolder)
{
    return IsInstalledLayout(programFolder) ? installedDataFolder(programFolder) : programFolder;
}

QString DataFolder()
{
    return DataFolderOf(ProgramFolder());
}

QString SetupIniPath()
{
    // Tests and installations may point both programs at one file explicitly.
    QString overridePath = qEnvironmentVariable("OX700S_SETUP_INI");
    if (!overridePath.isEmpty())
        return overridePath;
    if (ownFolderUsable())
        return ProgramFolder() + "/Setup.ini";
    // Only the folder is made; the file appears when the user first saves a setting, and
    // until then the built-in defaults (the same as share/ox700s/Setup.ini) apply.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QLatin1Char('/') + kSystemFolder;
    QDir().mkpath(dir);
    return dir + "/Setup.ini";
}

QString DefaultCarsFolder()
{
    QString program = ProgramFolder();
    if (!IsInstalledLayout(program) && QFileInfo(program).isWritable())
        return program;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QLatin1Char('/') + kSystemFolder + QStringLiteral("/cars");
    QDir().mkpath(dir);
    return dir;
}
