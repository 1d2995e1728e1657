#pragma once

#include "model/Change.h"

#include <QString>
#include <initializer_list>

class AppContext;

// A change of the installer as the windows name it, in the program's language, and the one
// way a window takes back (or makes again) its own newest change.
namespace ChangeTexts {

// "Displacement", "Correction map, 3 ms, 2000 rpm".
QString Name(const ChangedValue& value);
// One value with its unit: "0,80 bar", "Sequential", "?" when not known.
QString Value(const ChangedValue& value, const std::string& text);
// "Displacement 1800 → 1600 cm³"; `backwards` reads it from the new value to the old.
QString Line(const ChangedValue& value, bool backwards = false);
// The change in one line: its one setting, or how many map cells, or its first setting and
// how many more. `rest` gives the bytes the change did not change.
QString Summary(const Change& change, const uint8_t* rest, bool backwards = false);

// Takes back (or makes again) the newest change made in any of `sources` (the window's own
// and its dialogs'). Where the ECU's bytes or a
// later change no longer match what the change left, the installer is asked first, the
// settings and cells named. The status line's text: what was done, or why nothing was.
QString UndoInWindow(const AppContext& context, std::initializer_list<ChangeSource> sources,
                     bool redo);

} // namespace ChangeTexts
