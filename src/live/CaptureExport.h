#pragma once

#include "live/CaptureReader.h"

#include <QString>

// CSV export with the column titles in the program's language, shared by the viewer and
// the command line (which runs without a display).
namespace CaptureExport {

// Rows [first, last) of `data`, read from `source`, to `path`; false with `error` set on
// failure. A `path` that reaches the capture file itself is refused.
bool Write(const Capture::CaptureData& data, size_t first, size_t last, const QString& path,
           QString* error, const QString& source = {});

// `OX700S --capture FILE --csv OUT`: the whole capture to CSV. Prints what it did or why it
// could not, and returns the program's exit status.
int RunCommand(const QString& capturePath, const QString& csvPath);

} // namespace CaptureExport
