#pragma once

#include "calibration/MapOperations.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

// Where the engine has been running on the correction map: the time spent in each cell and
// the trail of the last seconds' operating points. Fed by the live refreshes of the map page
// or by the rows of a capture file; the cell of an operating point is the grid's own
// (the marker's cell).
class MapDwell
{
public:
    // One live refresh: engine speed in rpm, petrol injection time in microseconds as node
    // 3.4.0 gives it, and how long the engine stayed there.
    void Add(uint16_t rpm, uint16_t petrolUs, double seconds);
    // The rows of a capture: engine speed (rpm) and petrol injection time (ms) per row,
    // `secondsPerRow` apart. Rows whose values are missing (NaN) count nowhere.
    void AddCapture(std::span<const float> rpm, std::span<const float> petrolMs,
                    double secondsPerRow);
    void Clear();

    double Seconds(int row, int column) const;
    double TotalSeconds() const { return m_total; }
    double MostSeconds() const;
    // Cells the engine never reached.
    int CellsNeverReached() const;

private:
    std::array<double, MapOperations::CellCount> m_seconds{};
    double m_total = 0;
};

// The last operating points, newest last, each with the time it was seen; points older than
// the trail's length fall off as new ones come.
class OperatingTrail
{
public:
    struct Point
    {
        double at = 0; // seconds, on the caller's clock
        int row = 0;
        int column = 0;
    };

    explicit OperatingTrail(double lengthSeconds = 5.0) : m_length(lengthSeconds) {}

    void Add(double at, uint16_t rpm, uint16_t petrolUs);
    void Clear() { m_points.clear(); }
    const std::deque<Point>& Points() const { return m_points; }
    // How faint the point should be drawn at `now`: 1 for the newest, toward 0 at the end.
    double Strength(const Point& point, double now) const;

private:
    double m_length;
    std::deque<Point> m_points;
};
