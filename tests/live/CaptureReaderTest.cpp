/*
 * Tests the reader side. ParseCapture and ReadCapture fill a CaptureData with each column's values
 * per row, NaN where a row lacks debug values, plus counts of unreadable lines and a
 * torn-last-line flag. ReadCaptureInPieces hands bounded pieces to a callback. Further tests cover
 * CaptureEnvelope's min/max ranges, pixel columns and fuel bands, Stats over a selection, and CSV
 * text and files. Round trips write with CaptureFile and read back, tying the writer's column
 * order to each Channel's name, unit and scaling.
 */
#include "live/CaptureReader.h"

#include "live/CaptureCsv.h"
#include "live/CaptureEnvelope.h"
#include "live/CaptureFile.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace Capture;

const std::string Header11 =
    "Ster RPM TPS Petrol_inj Gas_inj Press Lambda1 T_gas T_redukt Battery_Voltage ECU_Temp";
const std::string Header22 = Header11 + " vb0 vb1 vb2 vb3 vi0 vi1 vi2 vi3 vl0 vl1 vbl";
const std::string Row11 = "2 850 0.588235 3.25 4.1 0.95 0.45098 45 60 138 35 ";
// In column order 11–21, this puts 65535 in vi0 (15), INT32_MIN in vl0 (19), INT32_MAX in vl1 (20)
// and -5 in vbl (21).
const std::string Debug11 = "1 2 3 4 65535 6 7 8 -2147483648 2147483647 -5 ";

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ReaderCase
{
    const char* name;
    std::string text;
    ReadStatus status;
    size_t rows;
    bool debug;
    size_t unreadable;
    size_t firstUnreadable;
    bool torn;
};

TEST(CaptureReader, ReadsEveryKindOfFileTheProgramWrites)
{
    const ReaderCase cases[] = {
        {"plain", Header11 + "\r\n" + Row11 + "\r\n" + Row11 + "\r\n", ReadStatus::Ok, 2, false, 0,
         0, false},
        {"debug values start mid-file",
         Header11 + "\r\n" + Row11 + "\r\n" + Row11 + Debug11 + "\r\n", ReadStatus::Ok, 2, true, 0,
         0, false},
        {"header names the debug columns, rows without them", Header22 + "\r\n" + Row11 + "\r\n",
         ReadStatus::Ok, 1, false, 0, 0, false},
        {"torn last line", Header11 + "\r\n" + Row11 + "\r\n2 850 0.58", ReadStatus::Ok, 1, false,
         0, 0, true},
        {"unreadable lines counted",
         Header11 + "\r\n" + Row11 + "\r\nnoise here\r\n1 2 3\r\n" + Row11 +
             "\r\n1 2 3 4 5 6 7 8 9 10 1.2.3 \r\n" + Row11 + "x\r\n" + Row11 + "\r\n",
         ReadStatus::Ok, 3, false, 4, 3, false},
        // Too large for the columns' single precision: it would be infinite in the plots.
        {"a number no live value can be",
         Header11 + "\r\n" + Row11 + "\r\n2 850 0.5 3.25 3.691e38 0.95 0.4 45 60 138 35 \r\n" +
             Row11 + "1 2 3 4 5 6 7 8 9 -1e39 1 \r\n",
         ReadStatus::Ok, 1, false, 2, 3, false},
        {"blank lines and bare line feeds", Header11 + "\n\n" + Row11 + "\n", ReadStatus::Ok, 1,
         false, 0, 0, false},
        {"header alone without its line end", Header11, ReadStatus::Ok, 0, false, 0, 0, false},
        {"not a capture", "Date;Speed\r\n1;2\r\n", ReadStatus::NotACapture, 0, false, 0, 0, false},
        {"header with a wrong column", "Ster RPM TPS\r\n", ReadStatus::NotACapture, 0, false, 0, 0,
         false},
        {"empty", "", ReadStatus::NotACapture, 0, false, 0, 0, false},
        // Past MaxLineLength a line is not kept: unreadable, or torn at the end.
        {"a line longer than any the program writes",
         Header11 + "\r\n" + Row11 + "\r\n" + std::string(MaxLineLength + 1, ' ') + Row11 + "\r\n" +
             Row11 + "\r\n",
         ReadStatus::Ok, 2, false, 1, 3, false},
        {"an overlong last line without its end",
         Header11 + "\r\n" + Row11 + "\r\n" + std::string(3 * MaxLineLength, '9'), ReadStatus::Ok,
         1, false, 0, 0, true},
        {"an overlong first line", std::string(MaxLineLength + 1, ' ') + Header11 + "\r\n",
         ReadStatus::NotACapture, 0, false, 0, 0, false},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case parses into a new CaptureData, so no counts carry over.
        CaptureData data;
        ASSERT_EQ(ParseCapture(c.text, data), c.status);
        EXPECT_EQ(data.Rows(), c.rows);
        EXPECT_EQ(data.HasDebug(), c.debug);
        EXPECT_EQ(data.unreadableLines, c.unreadable);
        EXPECT_EQ(data.firstUnreadableLine, c.firstUnreadable);
        EXPECT_EQ(data.tornLastLine, c.torn);
    }
}

// The command-line export reads a file of any size a piece at a time: the pieces are
// bounded and together hold every row as one read of the whole file does, the debug
// columns starting where they start.
TEST(CaptureReader, PiecesAreBoundedAndTogetherTheWholeFile)
{
    const fs::path path =
        fs::temp_directory_path() / ("pieces_" + std::to_string(::getpid()) + ".dat");
    {
        std::ofstream out(path, std::ios::binary);
        out << Header11 << "\r\n";
        // The file has 90000 rows, with debug values from row 70000 on, followed by an
        // unterminated line three times MaxLineLength long, which makes the end torn.
        for (int i = 0; i < 90000; ++i)
            out << "2 " << 800 + i % 5000 << " 0.5 3.25 4.1 0.95 0.45 45 60 138 35 "
                << (i >= 70000 ? Debug11 : "") << "\r\n";
        out << std::string(MaxLineLength * 3, 'x');
    }
    // Reading the whole file at once serves as the reference that the pieces must match.
    CaptureData whole;
    ASSERT_EQ(ReadCapture(path.string(), whole), ReadStatus::Ok);
    CaptureData piece;
    std::vector<float> rpm;
    std::vector<double> debug;
    size_t largest = 0;
    const size_t rows = 1000;
    // piece is the buffer refilled for each handed-on piece; the callback gathers RPM and vl1 from
    // every piece in order.
    ASSERT_EQ(ReadCaptureInPieces(path.string(), rows, piece,
                                  [&](const CaptureData& p) {
                                      largest = std::max(largest, p.Rows());
                                      for (size_t r = 0; r < p.Rows(); ++r) {
                                          // main[1] is compared as floats, so RPM is narrowed here
                                          // in the same way.
                                          rpm.push_back(float(p.Value(1, r)));
                                          // Column 20 is vl1: NaN before row 70000 and 2147483647
                                          // after.
                                          debug.push_back(p.Value(20, r));
                                      }
                                      return true;
                                  }),
              ReadStatus::Ok);
    fs::remove(path);
    EXPECT_EQ(rpm, whole.main[1]);
    ASSERT_EQ(debug.size(), whole.Rows());
    // Every 997th row is sampled to check that NaN falls on the same rows as in the whole read.
    for (size_t r = 0; r < debug.size(); r += 997)
        EXPECT_EQ(std::isnan(debug[r]), std::isnan(whole.Value(20, r))) << r;
    EXPECT_EQ(debug.back(), whole.Value(20, whole.Rows() - 1));
    // A piece is cut after each megabyte read: at most that many rows past its size.
    EXPECT_LE(largest, rows + (1u << 20) / 40);
    // The torn tail is reported on the piece object, which is left empty after the final hand-on.
    EXPECT_TRUE(piece.tornLastLine);
    EXPECT_EQ(piece.Rows(), 0u) << "the last piece was handed on too";
}

TEST(CaptureReader, ValuesOfARowAndDebugValuesExactWhereTheyStart)
{
    CaptureData data;
    ASSERT_EQ(ParseCapture(Header11 + "\r\n" + Row11 + "\r\n" + Row11 + Debug11 + "\r\n", data),
              ReadStatus::Ok);
    EXPECT_EQ(data.Value(0, 0), 2);
    EXPECT_EQ(data.Value(1, 0), 850);
    EXPECT_FLOAT_EQ(float(data.Value(2, 0)), 0.588235f);
    EXPECT_EQ(data.Value(7, 1), 45);
    // Value returns the number as written (138), while Scaled applies the channel's scaling and
    // gives 13.8.
    EXPECT_DOUBLE_EQ(data.Scaled(9, 0), 13.8);
    EXPECT_TRUE(std::isnan(data.Value(11, 0))) << "no debug values in the first row";
    EXPECT_EQ(data.Value(15, 1), 65535);
    EXPECT_EQ(data.Value(19, 1), -2147483648.0);
    EXPECT_EQ(data.Value(20, 1), 2147483647.0);

    // Debug values from the first row on, as a capture started with them switched on.
    ASSERT_EQ(ParseCapture(Header22 + "\r\n" + Row11 + Debug11 + "\r\n" + Row11 + "\r\n", data),
              ReadStatus::Ok);
    ASSERT_TRUE(data.HasDebug());
    EXPECT_EQ(data.Value(11, 0), 1);
    EXPECT_EQ(data.Value(21, 0), -5);
    EXPECT_TRUE(std::isnan(data.Value(11, 1)));
}

// The reader's own number parsing against the standard one, on the debug columns (kept in
// double precision): the same value to the last bit, and the same lines refused.
TEST(CaptureReader, NumbersAsTheStandardParserReadsThem)
{
    // Expected outcomes come from std::from_chars, not from a hand-written list. A number counts
    // as readable only if from_chars consumes all of it and its magnitude fits a float, so "+1",
    // "0x10", "1..2", "1e999", "nan" and "3.5e38" must each make the line unreadable, while
    // "3.4e38" must not.
    const char* numbers[] = {
        "0.1",
        "2.675",
        "-0",
        "-12.5",
        "00012",
        "4294967295",
        "3.14159265358979",
        "0.588235",
        "123456789012345",
        "1234567890123456",
        "9007199254740993",
        "0.000000000000001",
        "1e3",
        "1.5E-2",
        "1.",
        ".5",
        "-.25",
        "0.30000000000000004",
        "+1",
        "-",
        "1e999",
        "nan",
        "0x10",
        "3.4e38",
        "3.5e38",
        "1..2",
        "--1",
    };
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        double expected = 0;
        const std::string_view text(number);
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), expected);
        const bool readable = ec == std::errc() && end == text.data() + text.size() &&
                              std::fabs(expected) <= double(std::numeric_limits<float>::max());
        std::string row = Row11;
        // The same number goes into all eleven debug columns of a single row.
        for (int c = 0; c < DebugColumnCount; ++c)
            row += std::string(number) + ' ';
        CaptureData data;
        ASSERT_EQ(ParseCapture(Header22 + "\r\n" + row + "\r\n", data), ReadStatus::Ok);
        EXPECT_EQ(data.unreadableLines, readable ? 0u : 1u);
        if (readable) {
            ASSERT_EQ(data.Rows(), 1u);
            // Sign is checked apart from value because -0 == 0 is true; "-0" must keep its sign.
            EXPECT_EQ(std::signbit(data.Value(MainColumnCount, 0)), std::signbit(expected));
            // Exact equality requires the reader to produce the same double as from_chars, bit for
            // bit.
            EXPECT_EQ(data.Value(MainColumnCount, 0), expected);
        }
    }
}

class CaptureFileRoundTrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is named after the process only; TearDown removes it after every test.
        folder = fs::temp_directory_path() / ("ox-reader-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(CaptureFileRoundTrip, ReadsBackWhatTheWriterWroteWithDebugSwitchedOnMidway)
{
    const fs::path path = folder / "drive.dat";
    CaptureFile file;
    ASSERT_EQ(file.Open(path.string()), CaptureFile::Status::Ok);
    CONTROLLER_BLOCK b{};
    for (int i = 0; i < 40; ++i) {
        b.Ster = uint8_t(1 + i / 20);
        b.RPM = uint16_t(800 + 37 * i);
        // Row 10 has TPS 60, written as 60/51 to six digits, hence the 5e-6 tolerance when read
        // back.
        b.TPS = uint8_t(i * 6);
        b.Gas_inj = uint16_t(3000 + i);
        b.T_gas = int8_t(-10 + i);
        // vl[2] lands in column 21, the vbl column.
        b.vl[2] = -123456789 - i;
        // Debug starts at row 25 after a header written without it, so headerDebug is false and
        // column 21 is NaN up to row 24.
        file.SetDebugColumns(i >= 25);
        ASSERT_EQ(file.WriteRow(b), CaptureFile::Status::Ok);
    }
    file.Close();
    CaptureData data;
    std::string error;
    ASSERT_EQ(ReadCapture(path.string(), data, &error), ReadStatus::Ok) << error;
    ASSERT_EQ(data.Rows(), 40u);
    EXPECT_EQ(data.unreadableLines, 0u);
    EXPECT_FALSE(data.headerDebug);
    EXPECT_EQ(data.Value(0, 39), 2);
    EXPECT_EQ(data.Value(1, 39), 800 + 37 * 39);
    EXPECT_NEAR(data.Value(2, 10), 60 / 51.0, 5e-6) << "six digits, as written";
    EXPECT_FLOAT_EQ(float(data.Value(4, 5)), 3.005f);
    EXPECT_EQ(data.Value(7, 0), -10);
    EXPECT_TRUE(std::isnan(data.Value(21, 24)));
    EXPECT_EQ(data.Value(21, 25), -123456789 - 25);
}

// Each column is written from its own field and read back under its own name and unit: a
// channel moved in one place only would land on another's values.
TEST_F(CaptureFileRoundTrip, EveryColumnKeepsItsChannelThroughHeaderAndReadBack)
{
    struct Expected
    {
        const char* fileName;
        const char* name;
        const char* unit;
        double value; // in the unit shown
    };
    // The values in units follow from the block below: TPS 102/51 = 2.0 V, Lambda1 153/51 = 3.0 V,
    // Battery_Voltage 138 → 13.8 V, and 3250 and 4100 → 3.25 and 4.1 ms.
    const Expected expected[] = {
        {"Ster", "Fuel state", "", 2},
        {"RPM", "Engine speed", "rpm", 1234},
        {"TPS", "TPS", "V", 2.0},
        {"Petrol_inj", "Petrol injection", "ms", 3.25},
        {"Gas_inj", "Gas injection", "ms", 4.1},
        {"Press", "Pressure", "bar", 0.95},
        {"Lambda1", "Lambda", "V", 3.0},
        {"T_gas", "Gas rail temperature", "°C", -7},
        {"T_redukt", "Reducer temperature", "°C", 61},
        {"Battery_Voltage", "Battery voltage", "V", 13.8},
        {"ECU_Temp", "ECU temperature", "°C", 33},
        {"vb0", "vb0", "", 11},
        {"vb1", "vb1", "", 12},
        {"vb2", "vb2", "", 13},
        {"vb3", "vb3", "", 14},
        {"vi0", "vi0", "", 1001},
        {"vi1", "vi1", "", 1002},
        {"vi2", "vi2", "", 1003},
        {"vi3", "vi3", "", 1004},
        {"vl0", "vl0", "", -70000},
        {"vl1", "vl1", "", 80000},
        {"vbl", "vbl", "", 90001},
    };
    // The table must list every column, so none goes unchecked.
    ASSERT_EQ(std::size(expected), size_t(ColumnCount));
    CONTROLLER_BLOCK b{};
    b.Ster = 2;
    b.RPM = 1234;
    b.TPS = 102;
    b.Petrol_inj = 3250;
    b.Gas_inj = 4100;
    b.Press = 95;
    b.Lambda1 = 153;
    b.T_gas = -7;
    b.T_redukt = 61;
    b.Battery_Voltage = 138;
    b.ECU_Temp = 33;
    for (int i = 0; i < 4; ++i) {
        b.vb[i] = uint8_t(11 + i);
        b.vi[i] = uint16_t(1001 + i);
    }
    b.vl[0] = -70000;
    b.vl[1] = 80000;
    b.vl[2] = 90001;

    const fs::path path = folder / "channels.dat";
    CaptureFile file;
    // Switching debug on before Open puts all 22 names in the header.
    file.SetDebugColumns(true);
    ASSERT_EQ(file.Open(path.string()), CaptureFile::Status::Ok);
    ASSERT_EQ(file.WriteRow(b), CaptureFile::Status::Ok);
    file.Close();
    CaptureData data;
    ASSERT_EQ(ReadCapture(path.string(), data), ReadStatus::Ok);
    ASSERT_TRUE(data.headerDebug);
    ASSERT_EQ(data.Rows(), 1u);

    // The header is read word by word up to its CR and matched against the table in order.
    std::istringstream header(readFile(path).substr(0, readFile(path).find('\r')));
    for (const Expected& e : expected) {
        std::string word;
        header >> word;
        EXPECT_EQ(word, e.fileName) << "the header's columns in the table's order";
        int column = -1;
        // The column is found by its fileName, not by position, so a Channel table out of step
        // with the writer's order fails on name, unit or value.
        for (int c = 0; c < ColumnCount; ++c)
            if (std::string(Channel(c).fileName) == e.fileName)
                column = c;
        ASSERT_GE(column, 0) << e.fileName;
        EXPECT_STREQ(Channel(column).name, e.name) << e.fileName;
        EXPECT_STREQ(Channel(column).unit, e.unit) << e.fileName;
        // The tolerance is relative (1e-5 of the value), with an absolute 1e-5 for values under 1.
        EXPECT_NEAR(data.Scaled(column, 0), e.value, 1e-5 * std::max(1.0, std::fabs(e.value)))
            << e.fileName;
        // A CSV title is "name [unit]", or the name alone when the unit is empty.
        EXPECT_EQ(CsvTitle(column), *e.unit ? std::string(e.name) + " [" + e.unit + "]" : e.name);
    }
}

TEST_F(CaptureFileRoundTrip, MissingFileAndFolderSayWhy)
{
    CaptureData data;
    std::string error;
    EXPECT_EQ(ReadCapture((folder / "none.dat").string(), data, &error), ReadStatus::CannotOpen);
    // The error text must name the file that failed.
    EXPECT_NE(error.find("none.dat"), std::string::npos);
    // POSIX opens a folder and fails to read it; Windows refuses to open one.
#ifdef _WIN32
    EXPECT_EQ(ReadCapture(folder.string(), data, &error), ReadStatus::CannotOpen);
#else
    EXPECT_EQ(ReadCapture(folder.string(), data, &error), ReadStatus::ReadError);
#endif
}

// Envelope against a brute-force minimum and maximum on data with gaps.
TEST(CaptureEnvelope, EverySpanMatchesBruteForce)
{
    // The fixed seed makes the data and the trials the same on every run.
    std::mt19937 random(7);
    std::string text = Header11 + "\r\n";
    const size_t rows = 5000;
    for (size_t i = 0; i < rows; ++i) {
        std::ostringstream row;
        // Ster is 0–3 and RPM 0–5999; the other main columns range from -100 to 99, and debug
        // values from -50000 to 49999 appear from row 1234 on.
        row << (random() % 4) << ' ' << (random() % 6000);
        for (int c = 2; c < 11; ++c)
            row << ' ' << int(random() % 200) - 100;
        row << ' ';
        if (i >= 1234)
            for (int c = 0; c < 11; ++c)
                row << int(random() % 100000) - 50000 << ' ';
        text += row.str() + "\r\n";
    }
    CaptureData data;
    ASSERT_EQ(ParseCapture(text, data), ReadStatus::Ok);
    ASSERT_TRUE(data.HasDebug());
    CaptureEnvelope envelope(data);

    // fmin and fmax skip NaN, so lo and hi stay NaN only when no row in [first, min(last, rows))
    // has a value.
    auto brute = [&](int column, size_t first, size_t last) {
        double lo = NAN, hi = NAN;
        for (size_t r = first; r < std::min(last, rows); ++r) {
            lo = std::fmin(lo, data.Value(column, r));
            hi = std::fmax(hi, data.Value(column, r));
        }
        return std::pair{lo, hi};
    };
    for (int trial = 0; trial < 3000; ++trial) {
        const int column = int(random() % ColumnCount);
        size_t first = random() % rows;
        // Odd trials use spans of up to 40 rows, even trials spans up to the whole file; last may
        // pass the end.
        size_t last = first + 1 + random() % (trial % 2 ? 40 : rows);
        const auto expected = brute(column, first, last);
        const MinMax got = envelope.Range(column, first, last);
        SCOPED_TRACE(testing::Message() << column << " [" << first << ',' << last << ')');
        // Spans of a debug column that lie wholly before row 1234 must come back Empty.
        if (std::isnan(expected.first)) {
            EXPECT_TRUE(got.Empty());
            continue;
        }
        EXPECT_FLOAT_EQ(float(got.min), float(expected.first));
        EXPECT_FLOAT_EQ(float(got.max), float(expected.second));
    }

    // Pixel columns cover the rows without gaps, at least one row each, empty past the end.
    std::vector<MinMax> columns(300);
    // At 0.5 rows per pixel from row 4900, pixels 0 and 1 both cover row 4900. Pixel 250 starts at
    // 4900 + 125 = 5025, past the 5000 rows, so it is empty.
    envelope.Columns(1, 4900.0, 0.5, columns.data(), 300);
    EXPECT_EQ(columns[0].min, data.Value(1, 4900));
    EXPECT_EQ(columns[1].max, data.Value(1, 4900));
    EXPECT_TRUE(columns[250].Empty());
    // At 50 rows per pixel from 0, pixel x covers exactly rows 50x to 50x+49.
    envelope.Columns(1, 0, rows / 100.0, columns.data(), 100);
    for (int x = 0; x < 100; ++x) {
        const auto expected = brute(1, size_t(x * 50), size_t(x * 50 + 50));
        EXPECT_EQ(columns[size_t(x)].min, expected.first);
        EXPECT_EQ(columns[size_t(x)].max, expected.second);
    }
    // A wide view may widen a column by up to an eighth of it at each end, never narrow it.
    const double wide = 650;
    // Pixel 0 covers rows 3.5 to 653.5, so its exact rows are 3–653. Widening by 650/8 = 81.25 at
    // each end, clipped at 0, allows rows 0–734.
    envelope.Columns(1, 3.5, wide, columns.data(), 8);
    for (int x = 0; x < 8; ++x) {
        SCOPED_TRACE(x);
        const double from = 3.5 + x * wide;
        const auto exact = brute(1, size_t(from), size_t(std::ceil(from + wide)));
        const auto widened = brute(1, size_t(std::max(0.0, from - wide / 8)),
                                   size_t(std::ceil(from + wide + wide / 8)));
        EXPECT_LE(columns[size_t(x)].min, exact.first);
        EXPECT_GE(columns[size_t(x)].max, exact.second);
        EXPECT_GE(columns[size_t(x)].min, widened.first);
        EXPECT_LE(columns[size_t(x)].max, widened.second);
    }
}

TEST(CaptureEnvelope, FuelBandsShowChangeOvers)
{
    std::string text = Header11 + "\r\n";
    // The last two are no states: one past a byte's range, one not a whole number.
    for (const char* state : {"1", "1", "3", "3", "2", "2", "2", "0", "0", "258", "2.5"})
        text += std::string(state) + " 0 0 0 0 0 0 0 0 0 0 \r\n";
    CaptureData data;
    ASSERT_EQ(ParseCapture(text, data), ReadStatus::Ok);
    CaptureEnvelope envelope(data);
    EXPECT_EQ(envelope.Band(0, 4), FuelBand::Petrol);
    EXPECT_EQ(envelope.Band(4, 7), FuelBand::Gas);
    // Rows 3 and 4 hold states 3 and 2 and give Mixed; together with Band(0,4) being Petrol, this
    // shows states 1 and 3 both count as petrol.
    EXPECT_EQ(envelope.Band(3, 5), FuelBand::Mixed);
    EXPECT_EQ(envelope.Band(6, 9), FuelBand::Gas) << "rows without a state say nothing";
    EXPECT_EQ(envelope.Band(7, 9), FuelBand::None);
    EXPECT_EQ(envelope.Band(9, 11), FuelBand::None);
}

TEST(CaptureStats, SelectionInTheChannelsUnitSkippingRowsWithoutValues)
{
    CaptureData data;
    // Only the middle row carries debug values.
    ASSERT_EQ(ParseCapture(Header11 + "\r\n" + "2 800 0 0 0 0 0 0 0 120 0 \r\n" +
                               "2 900 0 0 0 0 0 0 0 130 0 " + Debug11 + "\r\n" +
                               "2 1300 0 0 0 0 0 0 0 140 0 \r\n",
                           data),
              ReadStatus::Ok);
    // The row range is half-open: [0, 3) covers all three rows, and mean = (800+900+1300)/3 =
    // 1000.
    const SelectionStats rpm = Stats(data, 1, 0, 3);
    EXPECT_EQ(rpm.count, 3u);
    EXPECT_EQ(rpm.min, 800);
    EXPECT_EQ(rpm.max, 1300);
    EXPECT_EQ(rpm.mean, 1000);
    const SelectionStats battery = Stats(data, 9, 1, 3);
    // Rows 1 and 2 hold 130 and 140, scaled to 13.0 and 14.0 V, so the mean is 13.5.
    EXPECT_DOUBLE_EQ(battery.min, 13.0);
    EXPECT_DOUBLE_EQ(battery.mean, 13.5);
    // Column 15 (vi0) has a value only in row 1, so count is 1.
    const SelectionStats debug = Stats(data, 15, 0, 3);
    EXPECT_EQ(debug.count, 1u);
    EXPECT_EQ(debug.max, 65535);
}

TEST(CaptureCsv, GoldenTextForASelection)
{
    CaptureData data;
    ASSERT_EQ(ParseCapture(Header11 + "\r\n" +
                               "1 800 0.588235 3.25 0 0.95 0.45098 -5 60 138 35 \r\n" + Row11 +
                               Debug11 + "\r\n" + Row11 + "\r\n",
                           data),
              ReadStatus::Ok);
    std::vector<CsvColumn> columns = AllCsvColumns(data);
    // The result lists every column, debug ones included.
    ASSERT_EQ(columns.size(), 22u);
    EXPECT_EQ(columns[1].title, "Engine speed [rpm]");
    // After the first three columns, any columns may follow in any order with their own titles; a
    // title containing a comma is quoted.
    columns.resize(3);
    columns.push_back({9, "Battery voltage [V]"});
    columns.push_back({19, "vl0"});
    columns.push_back({7, "Temperatura, szyna [°C]"});
    // Times advance 0.15 s per row with two decimals. vl0 is empty in the rows without debug
    // values, and a last row of 99 yields only the three rows that exist.
    EXPECT_EQ(CsvText(data, columns, "Time [s]", 0, 99),
              "Time [s],Fuel state,Engine speed [rpm],TPS [V],Battery voltage [V],vl0,"
              "\"Temperatura, szyna [°C]\"\r\n"
              "0.00,1,800,0.588235,13.8,,-5\r\n"
              "0.15,2,850,0.588235,13.8,-2147483648,45\r\n"
              "0.30,2,850,0.588235,13.8,,45\r\n");
    // Rows [1, 2) give one row whose time, 0.15, is counted from the drive's start.
    const std::string selection = CsvText(data, {{1, "RPM"}}, "t", 1, 2);
    EXPECT_EQ(selection, "t,RPM\r\n0.15,850\r\n") << "a selection keeps its time in the drive";
}

TEST_F(CaptureFileRoundTrip, CsvReplacesAFileWholeAndRefusesAMissingFolder)
{
    CaptureData data;
    ASSERT_EQ(ParseCapture(Header11 + "\r\n" + Row11 + "\r\n", data), ReadStatus::Ok);
    const fs::path out = folder / "out.csv";
    // The old "old" contents must be replaced entirely.
    std::ofstream(out) << "old";
    std::string error;
    ASSERT_TRUE(WriteCsv(out.string(), data, AllCsvColumns(data), "Time [s]", 0, 1, &error));
    EXPECT_EQ(readFile(out).rfind("Time [s],Fuel state,", 0), 0u);
    // A missing folder fails with an error naming the file, and no folder is created.
    EXPECT_FALSE(WriteCsv((folder / "no" / "out.csv").string(), data, AllCsvColumns(data), "t", 0,
                          1, &error));
    EXPECT_NE(error.find("out.csv"), std::string::npos);
}

} // namespace
