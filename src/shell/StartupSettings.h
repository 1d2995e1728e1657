#pragma once

#include <QString>

// What the calibration program reads from Setup.ini at start-up.
struct StartupSettings
{
    bool fileExisted = false;
    QString language = QStringLiteral("en");
    QString comPort;
    // Why an existing file was left unread (too large, unreadable); empty when it was read.
    QString readError;

    // The platform's first serial port: what a run without Setup.ini uses.
    static QString DefaultComPort();
    // Reads [Locale] Language and [Connection] ComPort; absent keys give the defaults, and so
    // does a file that cannot be read (with `readError` saying why).
    static StartupSettings Read(const QString& setupIniPath);
    // What the installer is told once at start when the file was left unread.
    QString ReadErrorMessage() const;
};
