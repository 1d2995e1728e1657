// A capture file read back: any bytes through the reader, then the envelope the viewer draws
// from and the CSV export over what was read. Checked: the columns stay the same length; the
// envelope's minimum and maximum of spans match a plain scan; the fuel bands agree with the
// rows; the CSV has one line per row and one field per column on every line.

#include "FuzzSupport.h"
#include "live/CaptureCsv.h"
#include "live/CaptureEnvelope.h"
#include "live/CaptureReader.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace {

using namespace Capture;

MinMax Scan(const CaptureData& data, int column, size_t first, size_t last)
{
    double lo = NAN, hi = NAN;
    for (size_t row = first; row < last; ++row) {
        // The summary holds single precision, so the scan does too.
        const double v = double(float(data.Value(column, row)));
        lo = std::fmin(lo, v);
        hi = std::fmax(hi, v);
    }
    return {lo, hi};
}

void CheckEnvelope(const CaptureData& data, const uint8_t* bytes, size_t size)
{
    const CaptureEnvelope envelope(data);
    const size_t rows = data.Rows();
    // Spans picked by the input's own bytes, so the fuzzer steers them too.
    for (size_t i = 0; i + 1 < std::min<size_t>(size, 16); i += 2) {
        const size_t first = rows == 0 ? 0 : bytes[i] * 131u % rows;
        const size_t last = first + 1 + bytes[i + 1] * 17u % (rows + 1);
        for (int column = 0; column < ColumnCount; ++column) {
            const MinMax got = envelope.Range(column, first, last);
            if (!data.HasColumn(column)) {
                OX_FUZZ_CHECK(got.Empty());
                continue;
            }
            const MinMax expected = Scan(data, column, first, std::min(last, rows));
            OX_FUZZ_CHECK(got.Empty() == expected.Empty());
            if (!got.Empty()) {
                OX_FUZZ_CHECK(std::isfinite(got.min) && std::isfinite(got.max));
                OX_FUZZ_CHECK(float(got.min) == float(expected.min));
                OX_FUZZ_CHECK(float(got.max) == float(expected.max));
            }
        }
        bool petrol = false, gas = false;
        for (size_t row = first; row < std::min(last, rows); ++row) {
            const double state = data.Value(SterColumn, row);
            petrol = petrol || state == 1 || state == 3;
            gas = gas || state == 2;
        }
        const FuelBand band = envelope.Band(first, last);
        OX_FUZZ_CHECK(band == (petrol && gas ? FuelBand::Mixed
                               : gas         ? FuelBand::Gas
                               : petrol      ? FuelBand::Petrol
                                             : FuelBand::None));
    }
    MinMax columns[7];
    for (int column = 0; column < ColumnCount; ++column) {
        envelope.Columns(column, -1.5, double(rows + 3) / 7, columns, 7);
        for (const MinMax& c : columns)
            OX_FUZZ_CHECK(c.Empty() || (std::isfinite(c.min) && c.min <= c.max));
        const SelectionStats stats = Stats(data, column, 0, rows);
        OX_FUZZ_CHECK(stats.count <= rows);
        OX_FUZZ_CHECK(stats.count == 0 || (stats.min <= stats.max && std::isfinite(stats.mean)));
    }
}

void CheckCsv(const CaptureData& data)
{
    const std::vector<CsvColumn> columns = AllCsvColumns(data);
    const std::string csv = CsvText(data, columns, "Time [s]", 0, data.Rows());
    size_t lines = 0;
    size_t commas = 0;
    for (size_t at = 0; at < csv.size(); ++at) {
        if (csv[at] == ',') {
            ++commas;
        } else if (csv[at] == '\r') {
            OX_FUZZ_CHECK(at + 1 < csv.size() && csv[at + 1] == '\n');
            OX_FUZZ_CHECK(commas == columns.size());
            ++lines;
            commas = 0;
            ++at;
        } else {
            OX_FUZZ_CHECK(csv[at] != '\n' && csv[at] != '"');
        }
    }
    OX_FUZZ_CHECK(commas == 0);
    OX_FUZZ_CHECK(lines == data.Rows() + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    CaptureData data;
    const ReadStatus status = ParseCapture(text, data);
    if (status != ReadStatus::Ok) {
        OX_FUZZ_CHECK(data.Rows() == 0 && !data.HasDebug());
        return 0;
    }
    const size_t rows = data.Rows();
    OX_FUZZ_CHECK(rows <= size_t(std::count(text.begin(), text.end(), '\n')));
    for (const auto& column : data.main)
        OX_FUZZ_CHECK(column.size() == rows);
    for (const auto& column : data.debug)
        OX_FUZZ_CHECK(column.size() == (data.HasDebug() ? rows : 0));
    OX_FUZZ_CHECK((data.unreadableLines == 0) == (data.firstUnreadableLine == 0));
    OX_FUZZ_CHECK(data.firstUnreadableLine != 1);
    OX_FUZZ_CHECK(!data.tornLastLine || text.back() != '\n');
    // Every value is a number or, in the debug columns before they start, none.
    for (int column = 0; column < ColumnCount; ++column)
        for (size_t row = 0; data.HasColumn(column) && row < rows; ++row) {
            const double v = data.Value(column, row);
            OX_FUZZ_CHECK(std::isfinite(v) || (column >= MainColumnCount && std::isnan(v)));
        }
    CheckEnvelope(data, bytes, size);
    CheckCsv(data);
    return 0;
}
