#pragma once

// Whether a program with windows has somewhere to show them, decided before any application
// object: without a display Qt's platform plugin aborts the program inside QApplication
// (exit 134, a core dump) rather than saying what is wrong. The cases it cannot tell in
// advance (a display that does not answer) stay with Qt.
bool DisplayAvailable();

// The exit status of a program that has no display for its windows (EX_UNAVAILABLE), the
// same for both programs.
inline constexpr int NoDisplayExitCode = 69;

// What the program says on stderr then, in English as it is said before any catalogue is
// read: that it needs a display, and how to run it without one.
const char* NoDisplayText();
