/*
 * Tests the S-record layer from the bottom up. SRecordReader splits raw bytes into lines,
 * SRecord::Parse takes address and data from one line, SRecord::Check says why a line is or is not
 * acceptable, and CheckFirmwareText walks a whole text and reports its first fault with a 1-based
 * line and an address. The reader drops control and high bytes, while CheckFirmwareText keeps them
 * and refuses such a line, so the same bytes can be a record to one and not to the other.
 * KeyIvText is checked on its in-place rewrite.
 */
#include "loader/FirmwareText.h"

#include "SRecordText.h"
#include "loader/KeyIvText.h"
#include "loader/SRecord.h"
#include "loader/SRecordReader.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// The longest S1 record: count FF, 252 data bytes, 514 characters.
std::string longestS1()
{
    // Count FF is 255 bytes: 2 of address, 1 of checksum and 252 of data; the line is 4 characters
    // plus two per counted byte, 4 + 2 × 255 = 514.
    return Record('1', 0x1000, std::vector<uint8_t>(252, 0xAB));
}

struct RecordCase
{
    const char* line;
    bool isRecord;
    uint32_t address;
    std::vector<uint8_t> data;
};

} // namespace

TEST(SRecordParse, FieldsOfS1AndS2InAnyCase)
{
    // Lowercase hex reads like uppercase. Parse does not test the checksum: FF is not the sum of
    // these bytes, which the next test gives as C8.
    const RecordCase cases[] = {
        {"S1071234A1B2C3D4FF", true, 0x1234, {0xA1, 0xB2, 0xC3, 0xD4}},
        {"S1071234a1b2c3d4ff", true, 0x1234, {0xA1, 0xB2, 0xC3, 0xD4}},
        {"S2080123450102030405", true, 0x012345, {0x01, 0x02, 0x03, 0x04}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto record = SRecord::Parse(c.line);
        ASSERT_EQ(record.has_value(), c.isRecord);
        if (!c.isRecord)
            continue;
        EXPECT_EQ(record->address, c.address);
        ASSERT_EQ(record->length, c.data.size());
        EXPECT_EQ(std::vector<uint8_t>(record->data.begin(), record->data.begin() + record->length),
                  c.data);
    }
}

TEST(SRecordParse, SkipsLinesThatAreNotDataRecordsWithData)
{
    const char* skipped[] = {
        "S00F000068656C6C6F202020202000003C", // header
        "S9030000FC",                         // end record
        "S30A000012340102030405",             // 32-bit records are not handled
        "S1071234A1B2C3",                     // shorter than 4 + 2 x count: damaged
        "S1061x3GZZ77Q0ZZ",                   // not hex where digits stand: damaged
        "S1031234FF",                         // count 3: no data bytes
        "S2040123450B",                       // count 4 of an S2: no data bytes
        "S2030123450B",                       // count below the address: negative length
        "s1071234A1B2C3D4FF",                 // lowercase record type
        " S1071234A1B2C3D4FF",
    };
    // Parse does not say why a line is skipped; Check below gives the reason.
    for (const char* line : skipped)
        EXPECT_FALSE(SRecord::Parse(line).has_value()) << line;
}

TEST(SRecordCheck, OnlyWholeRecordsOfHandledKindsWithTheirChecksumPass)
{
    // Count 07 covers 2 address bytes, 4 data bytes and the checksum; Record computes the
    // checksum, which Check accepts.
    const std::string s1 = Record('1', 0x1234, {0xA1, 0xB2, 0xC3, 0xD4}); // S1071234A1B2C3D4C8
    std::string lower = s1;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the record type letter must be uppercase; the rest may be lowercase.
    lower[0] = 'S';
    std::string flipped = s1;
    flipped[9] = '0'; // A1 -> A0 in the data
    std::string offByOne = s1;
    // Changing only the last checksum digit keeps the length and the hex form, so only the sum can
    // refuse it.
    offByOne.back() = '9';
    struct Case
    {
        std::string line;
        RecordFault fault;
    };
    // A digit must follow S before the length is judged, so "S" is NotARecord but "S1" is
    // WrongLength. A trailing CR or blank makes a line NotARecord, so line ends must be stripped
    // before Check. Types 0, 1, 2, 5, 6, 8 and 9 pass; 3, 4 and 7 are UnhandledType.
    const Case cases[] = {
        {s1, RecordFault::None},
        {lower, RecordFault::None},
        {Record('0', 0, {'H', 'D', 'R'}), RecordFault::None},
        {Record('2', 0x012345, {1, 2, 3}), RecordFault::None},
        {Record('5', 0x0003, {}), RecordFault::None},
        {Record('6', 0x000003, {}), RecordFault::None},
        {Record('8', 0x012345, {}), RecordFault::None},
        {Record('9', 0x1000, {}), RecordFault::None},
        {Record('1', 0x1234, {}), RecordFault::None}, // no data: nothing to program
        {longestS1(), RecordFault::None},
        {Record('3', 0x00001234, {1, 2, 3, 4}), RecordFault::UnhandledType},
        {Record('7', 0x00001234, {}), RecordFault::UnhandledType},
        {"S4030000FC", RecordFault::UnhandledType},
        {" " + s1, RecordFault::NotARecord},
        {s1 + " ", RecordFault::NotARecord},
        {"s" + s1.substr(1), RecordFault::NotARecord},
        {"SX071234A1B2C3D4C8", RecordFault::NotARecord},
        {"S1071234A1BXC3D4C8", RecordFault::NotARecord},
        {"S1071234A1B2C3D4C8\r", RecordFault::NotARecord},
        {"hello", RecordFault::NotARecord},
        {"", RecordFault::NotARecord},
        {"S", RecordFault::NotARecord},
        {"S1", RecordFault::WrongLength},
        {"S10", RecordFault::WrongLength},
        {s1.substr(0, s1.size() - 2), RecordFault::WrongLength}, // checksum missing
        {s1.substr(0, s1.size() - 1), RecordFault::WrongLength}, // half a checksum
        {s1 + "00", RecordFault::WrongLength},
        {"S1021234", RecordFault::WrongLength}, // count too small for the address
        {"S2030123", RecordFault::WrongLength},
        {longestS1() + "A", RecordFault::WrongLength},
        {flipped, RecordFault::WrongChecksum},
        {offByOne, RecordFault::WrongChecksum},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SRecord::Check(c.line), c.fault) << c.line;
    // True only for a data record with at least one data byte: an S1 with none and an S9 are not.
    EXPECT_TRUE(SRecord::HoldsData(s1));
    EXPECT_FALSE(SRecord::HoldsData(Record('1', 0x1234, {})));
    EXPECT_FALSE(SRecord::HoldsData(Record('9', 0x1234, {})));
}

TEST(SRecordParse, LongestRecordFillsItsBuffer)
{
    auto record = SRecord::Parse(longestS1());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->length, 252u);
    // The last of the 252 data bytes sits at index 251.
    EXPECT_EQ(record->data[251], 0xAB);
}

TEST(SRecordReader, DropsControlAndHighBytesAndEndsLinesAtLineFeed)
{
    // Between the digits stand 0x01, a carriage return, two bytes above 0x7F and a tab; once they
    // are dropped the line reads S1050000, and the CR before the LF goes the same way.
    const std::string text = "S1\x01\x0D"
                             "05\xC3\xA9"
                             "00\t00\r\nsecond\nthird";
    auto bytes = bytesOf(text);
    SRecordReader reader(bytes);
    EXPECT_EQ(reader.NextLine(), "S1050000");
    EXPECT_EQ(reader.NextLine(), "second");
    // Position is the byte index just past the last line end read, here where "third" begins.
    EXPECT_EQ(reader.Position(), text.find("third"));
    EXPECT_EQ(reader.NextLine(), "third");
    EXPECT_EQ(reader.Position(), text.size());
    // Past the last line the reader returns empty, just as it does for an empty line; Rewind
    // starts again from byte 0.
    EXPECT_EQ(reader.NextLine(), "");
    reader.Rewind();
    EXPECT_EQ(reader.NextLine(), "S1050000");
}

TEST(SRecordReader, EmptyLineReadsAsNothing)
{
    auto bytes = bytesOf("A\r\n\r\nB\n");
    SRecordReader reader(bytes);
    EXPECT_EQ(reader.NextLine(), "A");
    // An empty line and the end both read as "", so a loop that stops on "" also stops at the
    // first empty line; AtEnd tells the two apart.
    EXPECT_EQ(reader.NextLine(), "");
    EXPECT_EQ(reader.NextLine(), "B");
}

TEST(SRecordReader, LineOfTheLongestRecordIsReadWholeAndALongerOneIsMarked)
{
    const std::string longest(514, 'y');
    const std::string longer(515, 'x');
    auto bytes = bytesOf(longest + "\r\n" + longer + "\r\nnext\n");
    SRecordReader reader(bytes);
    // 514 characters, the longest S1, come back whole. At 515 the first 514 are returned and
    // LineTooLong stays set until the next read.
    EXPECT_EQ(reader.NextLine(), longest);
    EXPECT_FALSE(reader.LineTooLong());
    EXPECT_EQ(reader.NextLine().size(), 514u);
    EXPECT_TRUE(reader.LineTooLong());
    // The rest of the long line is not a line of its own.
    EXPECT_EQ(reader.NextLine(), "next");
    EXPECT_FALSE(reader.LineTooLong());
    EXPECT_TRUE(reader.AtEnd());
}

TEST(FirmwareText, AcceptsOnlyTextsThatAreRecordsThroughout)
{
    const std::string good = "S00600004844521B\r\nS1071000DEADBEEFB0\r\n";
    const std::string end = "S9031000EC\r\n";
    struct Case
    {
        std::string text;
        FirmwareFault fault;
        size_t line;
    };
    const Case cases[] = {
        {good + end, FirmwareFault::None, 0},
        {"S1071000DEADBEEFB0\nS9031000EC\n", FirmwareFault::None, 0},
        {good + "S9031000EC", FirmwareFault::None, 0}, // no final line end
        // Empty lines may close the text.
        {good + end + "\r\n\r\n", FirmwareFault::None, 0},
        {longestS1() + "\n", FirmwareFault::None, 0},
        {"", FirmwareFault::NoDataRecord, 0},
        {"\r\n", FirmwareFault::NoDataRecord, 0},
        {"S00600004844521B\r\nS9030000FC\r\n", FirmwareFault::NoDataRecord, 0},
        {Record('1', 0x1234, {}) + "\r\n", FirmwareFault::NoDataRecord, 0},
        // An empty line before a record would end the run there; it is named.
        {good + "\r\n" + end, FirmwareFault::EmptyLine, 3},
        {"\r\n\n" + good, FirmwareFault::EmptyLine, 1},
        {good + "\r\n\r\nhello\r\n", FirmwareFault::EmptyLine, 3},
        {good + "S1071000DEADBEEFB1\r\n" + end, FirmwareFault::WrongChecksum, 3},
        {good + " S1052000334463\r\n", FirmwareFault::NotARecord, 3},
        {good + Record('3', 0x2000, {0x33, 0x44}) + "\r\n" + end,
         FirmwareFault::UnhandledRecordType, 3},
        {"garbage\r\n" + good, FirmwareFault::NotARecord, 1},
        // Control and high bytes are not dropped from a line here, as the run's reader would.
        {"S1071000DEAD\x01"
         "BEEFB0\r\n",
         FirmwareFault::NotARecord, 1},
        {"S1071000DEAD\xC3\xA9"
         "BEEFB0\r\n",
         FirmwareFault::NotARecord, 1},
        {good + "S9031000EC\r\r\n", FirmwareFault::NotARecord, 3},
        {good + "S10520003344\r\n", FirmwareFault::WrongLength, 3},
        {good + longestS1() + "AB\r\n", FirmwareFault::WrongLength, 3},
        {std::string(600, 'x') + "\n" + good, FirmwareFault::NotARecord, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        const auto bytes = bytesOf(c.text);
        // Unlike the reader, this check judges an overlong line whole: 600 x's are NotARecord, not
        // cut. A CR left before the LF, as in "\r\r\n", stays in the line.
        const FirmwareCheck check = CheckFirmwareText(bytes);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.line, c.line);
        EXPECT_EQ(check.Accepted(), c.fault == FirmwareFault::None);
    }
}

// Each would leave the ECU's flash other than the text says: refused before the reset, with
// the record's line and the address at fault.
TEST(FirmwareText, RefusesRecordsTheBootLoaderCannotProgramWhereTheyStand)
{
    const auto line = [](char type, uint32_t address, size_t length) {
        return Record(type, address, std::vector<uint8_t>(length, 0x5A)) + "\r\n";
    };
    const std::string head = "S00600004844521B\r\n";
    struct Case
    {
        const char* name;
        std::string text;
        FirmwareFault fault;
        size_t line;
        uint32_t address;
    };
    // 0x1000 + 8 and 0x03FFF8 + 8 cover the flash's first byte and its last, 0x03FFFF. 0x1FF0 + 16
    // ends at 0x1FFF, so touching passes in either order. 0x1FF8 + 16 reaches 0x2007, so 0x2000 is
    // the first byte programmed again, on the later record's line. 0xFFF8 + 16 runs past 0xFFFF
    // into the next 64 KiB page, and 0xFFFFF8 + 16 runs past the top of the 24-bit space.
    const Case cases[] = {
        {"the flash's first and last bytes", line('1', 0x1000, 8) + line('2', 0x03FFF8, 8),
         FirmwareFault::None, 0, 0},
        {"records that touch end to end", line('1', 0x2000, 16) + line('1', 0x1FF0, 16),
         FirmwareFault::None, 0, 0},
        {"the same record twice", head + line('1', 0x2000, 4) + line('1', 0x2000, 4),
         FirmwareFault::Overlap, 3, 0x2000},
        {"a later record over an earlier one's end", line('1', 0x2000, 16) + line('1', 0x1FF8, 16),
         FirmwareFault::Overlap, 2, 0x2000},
        {"a later record inside an earlier one", line('1', 0x2000, 32) + line('2', 0x002010, 2),
         FirmwareFault::Overlap, 2, 0x2010},
        {"the top of the address space, wrapping to 0", line('2', 0xFFFFF8, 16),
         FirmwareFault::CrossesPage, 1, 0xFFFFF8},
        {"page 0 into page 1", line('1', 0x1000, 4) + line('1', 0xFFF8, 16),
         FirmwareFault::CrossesPage, 2, 0xFFF8},
        {"page 1 into page 2", line('2', 0x01FFFF, 2), FirmwareFault::CrossesPage, 1, 0x01FFFF},
        {"the page register", line('1', 0x0030, 1), FirmwareFault::OutsideFlash, 1, 0x0030},
        {"the RAM up to the flash's start", line('1', 0x0FF8, 16), FirmwareFault::OutsideFlash, 1,
         0x0FF8},
        {"a page past the flash", line('1', 0x1000, 4) + line('2', 0x040000, 4),
         FirmwareFault::OutsideFlash, 2, 0x040000},
        {"the top page", line('2', 0xFF0000, 4), FirmwareFault::OutsideFlash, 1, 0xFF0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = bytesOf(c.text + "S9030000FC\r\n");
        const FirmwareCheck check = CheckFirmwareText(bytes);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.line, c.line);
        EXPECT_EQ(check.address, c.address);
    }
}

TEST(KeyIvText, RewritesInPlaceReadingPositionsAlreadyRewritten)
{
    std::string text = "ABCDEFGHIJKLMNOPQ";
    // Position i, in increasing order, is written from position 16 - i plus i. For example, i = 1
    // gives 'P' + 1 = 'Q', and i = 9 reads the already rewritten 'Q' at 7, giving 'Q' + 9 = 'Z'.
    KeyIvText(text);
    // From position 9 on, the source position 16 - i has already been rewritten to 'Q'.
    EXPECT_EQ(text, "QQQQQQQQQZ[\\]^_`a");
}

TEST(KeyIvText, AdditionWrapsModulo256)
{
    std::string text(17, '\xFF');
    // Position 0 takes 0xFF from 16, plus 0. Position 1 gives 0xFF + 1 = 0x00 after the wrap.
    // Position 16 reads the rewritten 0xFF at 0 and gives 0x0F.
    KeyIvText(text);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(text[1]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(text[16]), (0xFF + 0 + 16) % 256);
}
