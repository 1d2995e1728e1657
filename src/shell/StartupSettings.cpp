#include "shell/StartupSettings.h"

#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"

QString StartupSettings::DefaultComPort()
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM1");
#else
    return QStringLiteral("ttyS0");
#endif
}

StartupSettings StartupSettings::Read(const QString& setupIniPath)
{
    StartupSettings settings;
    settings.comPort = DefaultComPort();
    bool existed = false;
    IniFile ini = IniFile::Load(setupIniPath.toStdString(), &existed);
    settings.fileExisted = existed;
    if (!existed)
        return settings;
    settings.language = QString::fromStdString(ini.ReadString(SetupKeys::Language.section, SetupKeys::Language.name, SetupKeys::DefaultLanguage));
    settings.comPort = QString::fromStdString(
        ini.ReadString(SetupKeys::ComPort.section, SetupKeys::ComPort.name, settings.comPort.toStdString()));
    return settings;
}
