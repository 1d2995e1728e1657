/*
 * Accumulates seconds per correction-map cell and keeps a short trail of recent operating points.
 * Both place a point with OperatingPointCell, so they match the grid's marker. AddCapture converts
 * each capture row from milliseconds to microseconds and then makes the same Add call a live
 * refresh makes.
 */
#include "calibration/MapDwell.h"

#include "calibration/ChangeOverRules.h"

#include <algorithm>
#include <cmath>

void MapDwell::Add(uint16_t rpm, uint16_t petrolUs, double seconds)
{
    // Written as !(seconds > 0) so that zero, negative and NaN durations all add nothing.
    if (!(seconds > 0))
        return;
    const auto cell = ChangeOverRules::OperatingPointCell(rpm, petrolUs);
    m_seconds[size_t(MapOperations::Index(cell.row, cell.column))] += seconds;
    m_total += seconds;
}

void MapDwell::AddCapture(std::span<const float> rpm, std::span<const float> petrolMs,
                          double secondsPerRow)
{
    const size_t rows = std::min(rpm.size(), petrolMs.size());
    for (size_t i = 0; i < rows; ++i) {
        const float speed = rpm[i];
        const float petrol = petrolMs[i];
        if (!std::isfinite(speed) || !std::isfinite(petrol) || speed < 0 || petrol < 0)
            continue;
        // The file holds what the ECU sent, so the values fit its 16-bit nodes.
        const auto us = uint16_t(std::min(std::lround(double(petrol) * 1000.0), 65535L));
        const auto r = uint16_t(std::min(std::lround(double(speed)), 65535L));
        Add(r, us, secondsPerRow);
    }
}

void MapDwell::Clear()
{
    m_seconds.fill(0);
    m_total = 0;
}

double MapDwell::Seconds(int row, int column) const
{
    if (row < 0 || row >= MapOperations::Rows || column < 0 || column >= MapOperations::Columns)
        return 0;
    return m_seconds[size_t(MapOperations::Index(row, column))];
}

double MapDwell::MostSeconds() const
{
    // With every cell still at zero this gives 0; the fixed-size array is never empty.
    return *std::max_element(m_seconds.begin(), m_seconds.end());
}

int MapDwell::CellsNeverReached() const
{
    // Exact comparison with 0.0 holds here because a cell only grows by positive amounts from its
    // zero start.
    return int(std::count(m_seconds.begin(), m_seconds.end(), 0.0));
}

void OperatingTrail::Add(double at, uint16_t rpm, uint16_t petrolUs)
{
    const auto cell = ChangeOverRules::OperatingPointCell(rpm, petrolUs);
    m_points.push_back({at, cell.row, cell.column});
    // Only the front is checked, so pruning relies on points arriving in time order; a point older
    // than the trail length, measured from the newest, drops off.
    while (!m_points.empty() && m_points.front().at < at - m_length)
        m_points.pop_front();
}

double OperatingTrail::Strength(const Point& point, double now) const
{
    if (m_length <= 0)
        return 0;
    // With a 5 s trail, a point 2 s old has strength 0.6; points from the future or beyond the
    // length clamp to 1 or 0.
    return std::clamp(1.0 - (now - point.at) / m_length, 0.0, 1.0);
}
