#include "live/CaptureEnvelope.h"

#include "model/LiveValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Capture {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

} // namespace

FuelBand StateOf(double ster)
{
    // Compared as numbers: converting a file's value to a byte first is undefined past 255.
    if (ster == Live::OnGas)
        return FuelBand::Gas;
    if (ster == Live::PetrolWaiting || ster == Live::PetrolOnly)
        return FuelBand::Petrol;
    return FuelBand::None;
}

template <class T> CaptureEnvelope::Levels CaptureEnvelope::build(const std::vector<T>& values)
{
    Levels levels;
    // The first level reads the rows; every further one folds eight blocks of the one below.
    size_t count = values.size();
    size_t blocks = (count + Fanout - 1) / Fanout;
    while (blocks >= 1 && count > Fanout) {
        std::vector<float> lo(blocks, Inf);
        std::vector<float> hi(blocks, -Inf);
        if (levels.min.empty()) {
            for (size_t i = 0; i < count; ++i) {
                const float v = float(values[i]);
                if (v != v)
                    continue;
                float& l = lo[i / Fanout];
                float& h = hi[i / Fanout];
                l = std::min(l, v);
                h = std::max(h, v);
            }
        } else {
            const auto& below = levels.min.back();
            const auto& belowHi = levels.max.back();
            for (size_t i = 0; i < below.size(); ++i) {
                lo[i / Fanout] = std::min(lo[i / Fanout], below[i]);
                hi[i / Fanout] = std::max(hi[i / Fanout], belowHi[i]);
            }
        }
        levels.min.push_back(std::move(lo));
        levels.max.push_back(std::move(hi));
        count = blocks;
        blocks = (count + Fanout - 1) / Fanout;
    }
    return levels;
}

CaptureEnvelope::CaptureEnvelope(const CaptureData& data) : m_data(data)
{
    m_levels.reserve(ColumnCount + 1);
    for (const auto& column : data.main)
        m_levels.push_back(build(column));
    for (const auto& column : data.debug)
        m_levels.push_back(build(column));
    const auto& ster = data.main[SterColumn];
    m_band.resize(ster.size());
    for (size_t i = 0; i < ster.size(); ++i) {
        const FuelBand state = StateOf(double(ster[i]));
        m_band[i] = state == FuelBand::Gas ? 1.0f : state == FuelBand::Petrol ? 0.0f : float(NaN);
    }
    m_levels.push_back(build(m_band));
}

template <class T>
MinMax CaptureEnvelope::range(const Levels& levels, const T* values, size_t first, size_t last)
{
    // Bottom up: at each level only the ragged ends are read, the whole blocks between them
    // are left to the level above, so a span costs a few dozen reads however long it is.
    float lo = Inf;
    float hi = -Inf;
    auto take = [&](float l, float h) {
        lo = std::min(lo, l);
        hi = std::max(hi, h);
    };
    auto takeRows = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const auto v = float(values[i]);
            if (v == v)
                take(v, v);
        }
    };
    auto roundUp = [](size_t i) { return (i + Fanout - 1) / Fanout * Fanout; };
    auto roundDown = [](size_t i) { return i / Fanout * Fanout; };

    size_t a = first;
    size_t b = last;
    if (levels.min.empty() || b - a < 2 * Fanout || roundUp(a) >= roundDown(b)) {
        takeRows(a, b);
    } else {
        takeRows(a, roundUp(a));
        takeRows(roundDown(b), b);
        a = roundUp(a) / Fanout;
        b = roundDown(b) / Fanout;
        for (size_t k = 0;; ++k) {
            const float* mins = levels.min[k].data();
            const float* maxes = levels.max[k].data();
            auto takeBlocks = [&](size_t from, size_t to) {
                for (size_t i = from; i < to; ++i)
                    take(mins[i], maxes[i]);
            };
            if (k + 1 == levels.min.size() || b - a < 2 * Fanout || roundUp(a) >= roundDown(b)) {
                takeBlocks(a, b);
                break;
            }
            takeBlocks(a, roundUp(a));
            takeBlocks(roundDown(b), b);
            a = roundUp(a) / Fanout;
            b = roundDown(b) / Fanout;
        }
    }
    if (lo > hi)
        return {NaN, NaN};
    return {double(lo), double(hi)};
}

MinMax CaptureEnvelope::Range(int column, size_t first, size_t last) const
{
    last = std::min(last, m_data.Rows());
    if (column < 0 || column >= ColumnCount || !m_data.HasColumn(column) || first >= last)
        return {NaN, NaN};
    if (column >= MainColumnCount) {
        // Debug values are exact in the rows; the summary levels hold them in single precision.
        double lo = NaN, hi = NaN;
        const auto& values = m_data.debug[size_t(column - MainColumnCount)];
        if (last - first <= 2 * Fanout) {
            for (size_t i = first; i < last; ++i) {
                lo = std::fmin(lo, values[i]);
                hi = std::fmax(hi, values[i]);
            }
            return {lo, hi};
        }
        return range(m_levels[size_t(column)], values.data(), first, last);
    }
    return range(m_levels[size_t(column)], m_data.main[size_t(column)].data(), first, last);
}

FuelBand CaptureEnvelope::Band(size_t first, size_t last) const
{
    last = std::min(last, m_data.Rows());
    if (first >= last)
        return FuelBand::None;
    const MinMax r = range(m_levels.back(), m_band.data(), first, last);
    if (r.Empty())
        return FuelBand::None;
    if (r.min != r.max)
        return FuelBand::Mixed;
    return r.min > 0.5 ? FuelBand::Gas : FuelBand::Petrol;
}

void CaptureEnvelope::Columns(int column, double firstRow, double rowsPerPixel, MinMax* out,
                              int width) const
{
    const size_t rows = m_data.Rows();
    // The main columns go straight to their summary; the debug ones through Range, which
    // keeps their exact values for short spans.
    const bool main = column >= 0 && column < MainColumnCount;
    const float* values = main ? m_data.main[size_t(column)].data() : nullptr;
    // On a wide view a column's ends are widened to whole summary blocks of at most an
    // eighth of a column: the bars look the same, and only the small upper levels are read
    // instead of rows scattered over the whole capture.
    size_t snap = 1;
    if (main)
        for (size_t k = 0; k < m_levels[size_t(column)].min.size() &&
                           double(snap * Fanout * Fanout) <= rowsPerPixel;
             ++k)
            snap *= Fanout;
    for (int x = 0; x < width; ++x) {
        const double from = firstRow + x * rowsPerPixel;
        const double to = from + rowsPerPixel;
        if (to <= 0 || from >= double(rows)) {
            out[x] = {NaN, NaN};
            continue;
        }
        auto first = size_t(std::max(0.0, std::floor(from)));
        auto last = size_t(std::max(0.0, std::ceil(to)));
        last = std::min(std::max(last, first + 1), rows);
        if (snap > 1) {
            first = first / snap * snap;
            last = std::min(rows, (last + snap - 1) / snap * snap);
        }
        out[x] = main ? range(m_levels[size_t(column)], values, first, last)
                      : Range(column, first, last);
    }
}

SelectionStats Stats(const CaptureData& data, int column, size_t first, size_t last)
{
    SelectionStats stats;
    last = std::min(last, data.Rows());
    if (!data.HasColumn(column))
        return stats;
    double sum = 0;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (size_t row = first; row < last; ++row) {
        const double v = data.Value(column, row);
        if (v != v)
            continue;
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        ++stats.count;
    }
    if (stats.count == 0)
        return stats;
    const double scale = Channel(column).scale;
    stats.min = lo * scale;
    stats.max = hi * scale;
    stats.mean = sum / double(stats.count) * scale;
    return stats;
}

} // namespace Capture
