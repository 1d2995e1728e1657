#pragma once

#include <QString>

// The folder of the running program, where catalogues, the diagram and RXFlash live.
QString ProgramFolder();

// Path of Setup.ini shared by both programs: beside the program when that folder is
// writable (or the file already exists there), else in the per-user configuration folder.
QString SetupIniPath();

// Default folder of the vehicle settings files, under the same rule.
QString DefaultCarsFolder();
