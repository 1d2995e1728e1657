#pragma once

#include <QString>

// The folder of the running program, where RXFlash lives beside it.
QString ProgramFolder();

// The folder holding the catalogues (locale/), the wiring diagram and the examples for a
// program in programFolder: the program's own folder when they are there (a build or a
// portable copy), else <prefix>/share/ox700s for a program in <prefix>/bin, found relative
// to the program so that a moved prefix still works. A folder with neither stays itself.
QString DataFolderOf(const QString& programFolder);
QString DataFolder();

// True when programFolder is a <prefix>/bin whose data sits in <prefix>/share/ox700s.
bool IsInstalledLayout(const QString& programFolder);

// Path of Setup.ini shared by both programs and the tools (i18n/SetupLookup): the one
// OX700S_SETUP_INI names, else beside the program when it runs from a folder of its own
// that is writable (or the file already exists there), else in the per-user configuration
// folder. An installed program always uses the per-user file, even when run by someone who
// could write into <prefix>/bin.
QString SetupIniPath();

// Default folder of the vehicle settings files, under the same rule.
QString DefaultCarsFolder();
