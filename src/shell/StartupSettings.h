#pragma once

#include <QString>

// What the calibration program reads from Setup.ini at start-up.
struct StartupSettings
{
    bool fileExisted = false;
    QString language = QStringLiteral("en");
    QString comPort;

    // The platform's first serial port: what a run without Setup.ini uses.
    static QString DefaultComPort();
    // Reads [Locale] Language and [Connection] ComPort; absent keys give the defaults.
    static StartupSettings Read(const QString& setupIniPath);
};
