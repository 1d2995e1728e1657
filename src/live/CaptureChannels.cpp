/*
 * Defines what is known about each capture column in one table: its name in the file, its
 * on-screen name key, unit, scale, decimals, how it is written, and how its number is read from a
 * controller block. Whole channels read a member directly through a pointer-to-member template.
 * Single channels convert raw values with the Live unit helpers and round to float before widening
 * to double. `Channel` indexes the table with the column clamped into range.
 */
#include "live/CaptureChannels.h"

#include "model/LiveValues.h"

#include <algorithm>
#include <iterator>

namespace Capture {

namespace {

// Single-precision values are rounded to float here, so the file holds what it always has.
template <auto Field> double whole(const CONTROLLER_BLOCK& b)
{
    // `Field` is a pointer to a data member of `CONTROLLER_BLOCK`, fixed at compile time;
    // `b.*Field` reads that member.
    return double(b.*Field);
}
template <auto Array, int Index> double wholeAt(const CONTROLLER_BLOCK& b)
{
    // `Array` points to an array member, and `Index` picks one element of it at compile time.
    return double((b.*Array)[Index]);
}
double rpm(const CONTROLLER_BLOCK& b)
{
    // Rounding to `float` and then widening on return gives exactly the value a single-precision
    // write holds.
    return float(b.RPM);
}
double tps(const CONTROLLER_BLOCK& b)
{
    return float(Live::Volts(b.TPS));
}
double petrolInjection(const CONTROLLER_BLOCK& b)
{
    return float(Live::Milliseconds(b.Petrol_inj));
}
double gasInjection(const CONTROLLER_BLOCK& b)
{
    return float(Live::Milliseconds(b.Gas_inj));
}
double pressure(const CONTROLLER_BLOCK& b)
{
    return float(Live::Bar(b.Press));
}
double lambda(const CONTROLLER_BLOCK& b)
{
    return float(Live::Volts(b.Lambda1));
}

using B = CONTROLLER_BLOCK;
constexpr Written W = Written::Whole;
constexpr Written S = Written::Single;

// The rows must stay in file column order. `SterColumn`, `RpmColumn` and `PetrolColumn` index into
// them, and the first 11 rows are the main columns, followed by 11 debug ones.
const ChannelInfo Channels[] = {
    {"Ster", "Fuel state", "", 1.0, 0, W, whole<&B::Ster>},
    {"RPM", "Engine speed", "rpm", 1.0, 0, S, rpm},
    {"TPS", "TPS", "V", 1.0, 2, S, tps},
    {"Petrol_inj", "Petrol injection", "ms", 1.0, 2, S, petrolInjection},
    {"Gas_inj", "Gas injection", "ms", 1.0, 2, S, gasInjection},
    {"Press", "Pressure", "bar", 1.0, 2, S, pressure},
    {"Lambda1", "Lambda", "V", 1.0, 2, S, lambda},
    {"T_gas", "Gas rail temperature", "°C", 1.0, 0, W, whole<&B::T_gas>},
    {"T_redukt", "Reducer temperature", "°C", 1.0, 0, W, whole<&B::T_redukt>},
    // Written in tenths of a volt, as the ECU sends it.
    {"Battery_Voltage", "Battery voltage", "V", 0.1, 1, W, whole<&B::Battery_Voltage>},
    {"ECU_Temp", "ECU temperature", "°C", 1.0, 0, W, whole<&B::ECU_Temp>},
    // The debug values, written while the debug values window asks for them.
    {"vb0", "vb0", "", 1.0, 0, W, wholeAt<&B::vb, 0>},
    {"vb1", "vb1", "", 1.0, 0, W, wholeAt<&B::vb, 1>},
    {"vb2", "vb2", "", 1.0, 0, W, wholeAt<&B::vb, 2>},
    {"vb3", "vb3", "", 1.0, 0, W, wholeAt<&B::vb, 3>},
    {"vi0", "vi0", "", 1.0, 0, W, wholeAt<&B::vi, 0>},
    {"vi1", "vi1", "", 1.0, 0, W, wholeAt<&B::vi, 1>},
    {"vi2", "vi2", "", 1.0, 0, W, wholeAt<&B::vi, 2>},
    {"vi3", "vi3", "", 1.0, 0, W, wholeAt<&B::vi, 3>},
    {"vl0", "vl0", "", 1.0, 0, W, wholeAt<&B::vl, 0>},
    {"vl1", "vl1", "", 1.0, 0, W, wholeAt<&B::vl, 1>},
    {"vbl", "vbl", "", 1.0, 0, W, wholeAt<&B::vl, 2>},
};
// Adding or removing a row without changing the column counts stops the build.
static_assert(std::size(Channels) == ColumnCount);

} // namespace

const ChannelInfo& Channel(int column)
{
    // A column of -1 gives row 0, and a column of 30 gives row 21.
    return Channels[std::clamp(column, 0, ColumnCount - 1)];
}

} // namespace Capture
