/*
 * Reads the language and serial port from the settings file. When the file is absent or
 * unreadable, it falls back to the platform port and the struct's language, and keeps any read
 * error for one translated message.
 */
#include "shell/StartupSettings.h"

#include "i18n/IniFile.h"
#include "i18n/SetupKeys.h"
#include "runtime/Translator.h"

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
    // Set before loading, so both the early return and a missing ComPort key leave the platform's
    // port.
    settings.comPort = DefaultComPort();
    bool existed = false;
    std::string error;
    IniFile ini = IniFile::Load(setupIniPath.toStdString(), &existed, &error);
    settings.fileExisted = existed;
    settings.readError = QString::fromStdString(error);
    if (!existed || !error.empty())
        return settings;
    settings.language = QString::fromStdString(ini.ReadString(
        SetupKeys::Language.section, SetupKeys::Language.name, SetupKeys::DefaultLanguage));
    settings.comPort = QString::fromStdString(ini.ReadString(
        SetupKeys::ComPort.section, SetupKeys::ComPort.name, settings.comPort.toStdString()));
    return settings;
}

QString StartupSettings::ReadErrorMessage() const
{
    // An empty message tells the caller there is nothing to show.
    if (readError.isEmpty())
        return {};
    return Translate(QStringLiteral("The settings file could not be read. The program starts with "
                                    "its defaults and leaves the file as it is:")) +
           QLatin1Char('\n') + readError;
}
