#pragma once

#include "live/CaptureReader.h"

#include <cstddef>
#include <vector>

// The smallest and largest value of every channel over any span of rows, in time that does
// not grow with the span: the viewer draws one minimum-maximum bar per pixel column, never
// every row, so a day-long capture pans and zooms as fast as a short one.
namespace Capture {

struct MinMax
{
    // NaN both when the span holds no value (debug columns before they start).
    double min;
    double max;
    bool Empty() const { return min != min; }
};

// Fuel state of a span for the bands behind the plots.
enum class FuelBand
{
    None,   // no known state
    Petrol, // 1 or 3 throughout
    Gas,    // 2 throughout
    Mixed,  // a change-over inside the span
};

// The fuel state a Ster value stands for: Petrol or Gas, None for anything else (a number
// that is no state, whatever its size, says nothing).
FuelBand StateOf(double ster);

class CaptureEnvelope
{
public:
    explicit CaptureEnvelope(const CaptureData& data);

    const CaptureData& Data() const { return m_data; }
    // Over rows [first, last), in the file's numbers.
    MinMax Range(int column, size_t first, size_t last) const;
    FuelBand Band(size_t first, size_t last) const;
    // One entry per pixel column: column x covers rows [firstRow + x·rowsPerPixel,
    // firstRow + (x+1)·rowsPerPixel), at least one row each; empty past the last row. Where
    // a column covers 64 rows or more its ends may widen by up to an eighth of a column.
    void Columns(int column, double firstRow, double rowsPerPixel, MinMax* out, int width) const;

private:
    // Level k summarises blocks of Fanout^(k+1) rows.
    static constexpr size_t Fanout = 8;
    struct Levels
    {
        std::vector<std::vector<float>> min;
        std::vector<std::vector<float>> max;
    };
    template <class T> static Levels build(const std::vector<T>& values);
    template <class T>
    static MinMax range(const Levels& levels, const T* values, size_t first, size_t last);

    const CaptureData& m_data;
    std::vector<Levels> m_levels; // by column; the last entry is the fuel band
    std::vector<float> m_band;    // per row: 1 gas, 0 petrol, NaN no state
};

// Minimum, maximum and mean of a channel over a selection, in the channel's unit.
struct SelectionStats
{
    double min = 0;
    double max = 0;
    double mean = 0;
    size_t count = 0; // rows with a value
};
SelectionStats Stats(const CaptureData& data, int column, size_t first, size_t last);

} // namespace Capture
