#pragma once

#include "model/Controller_data.h"

// The channels of a capture, in the order of the file's columns: what the file writer, the
// reader, the viewer's plots and the CSV export each know of a column, said once.
namespace Capture {

// How the file writes a channel's number.
enum class Written
{
    Whole,  // an integer, in full
    Single, // single precision in the general format with six digits ("%g")
};

struct ChannelInfo
{
    const char* fileName; // the column's name in the file's header
    const char* name;     // catalogue key of its name on screen
    const char* unit;     // empty for none
    double scale;         // from the number as written to the unit
    int decimals;         // enough to tell its values apart on screen
    Written written;
    // The number as the file writes it, from the block (a Single one already in float).
    double (*value)(const CONTROLLER_BLOCK& block);
};

constexpr int MainColumnCount = 11;
constexpr int DebugColumnCount = 11;
constexpr int ColumnCount = MainColumnCount + DebugColumnCount;
// The fuel state, which the viewer draws as bands rather than as a trace.
constexpr int SterColumn = 0;
// Where the engine ran on the correction map: engine speed and petrol injection time.
constexpr int RpmColumn = 1;
constexpr int PetrolColumn = 3;

// The channel of a column; out of range gives the nearest one.
const ChannelInfo& Channel(int column);

} // namespace Capture
