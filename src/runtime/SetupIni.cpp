#include "runtime/SetupIni.h"

#include "i18n/NativeFile.h"
#include "i18n/SetupLookup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Named for the system, not for one program, so both programs share the folders.
const QString kSystemFolder = QStringLiteral("ox700s");

std::filesystem::path nativePath(const QString& path)
{
    return NativeFile::Path(path.toStdString());
}

} // namespace

QString ProgramFolder()
{
    return QCoreApplication::applicationDirPath();
}

bool IsInstalledLayout(const QString& programFolder)
{
    return SetupLookup::IsInstalledLayout(nativePath(programFolder));
}

QString DataFolderOf(const QString& programFolder)
{
    return IsInstalledLayout(programFolder)
               ? QDir::cleanPath(programFolder + QStringLiteral("/../share/") + kSystemFolder)
               : programFolder;
}

QString DataFolder()
{
    return DataFolderOf(ProgramFolder());
}

QString SetupIniPath()
{
    // The tools' lookup decides; the paths are written as Qt writes them.
    const SetupLookup::Found found = SetupLookup::Find({}, nativePath(ProgramFolder()));
    switch (found.origin) {
    case SetupLookup::Origin::Option:
    case SetupLookup::Origin::Variable:
        return QString::fromStdString(found.path);
    case SetupLookup::Origin::ProgramFolder:
        return ProgramFolder() + QStringLiteral("/Setup.ini");
    case SetupLookup::Origin::UserFolder:
        break;
    }
    // Only the folder is made; the file appears when the user first saves a setting, and
    // until then the built-in defaults (the same as share/ox700s/Setup.ini) apply.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                        QLatin1Char('/') + kSystemFolder;
    QDir().mkpath(dir);
    return dir + QStringLiteral("/Setup.ini");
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
