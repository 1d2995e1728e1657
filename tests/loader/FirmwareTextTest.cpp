#include "loader/FirmwareText.h"

#include "loader/KeyIvText.h"
#include "loader/SRecord.h"
#include "loader/SRecordReader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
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
    const RecordCase cases[] = {
        {"S1071234A1B2C3D4FF", true, 0x1234, {0xA1, 0xB2, 0xC3, 0xD4}},
        {"S1071234a1b2c3d4ff", true, 0x1234, {0xA1, 0xB2, 0xC3, 0xD4}},
        {"S2080123450102030405", true, 0x012345, {0x01, 0x02, 0x03, 0x04}},
        // The checksum is not checked, and characters past it are ignored.
        {"S105abcd010200", true, 0xABCD, {0x01, 0x02}},
        {"S105abcd0102FF  trailing", true, 0xABCD, {0x01, 0x02}},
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
    for (const char* line : skipped)
        EXPECT_FALSE(SRecord::Parse(line).has_value()) << line;
}

TEST(SRecordParse, DamagedOnlyWhenAnS1OrS2LineCannotBeReadWhole)
{
    struct Case
    {
        const char* line;
        bool damaged;
    };
    const Case cases[] = {
        {"S1071234A1B2C3D4FF", false},
        {"S1071234A1B2C3D4", true},   // checksum missing: shorter than its count
        {"S1071234A1B2C3", true},     // data cut short
        {"S1071234A1B2C3D4F", true},  // half a checksum
        {"S1071234A1BXC3D4FF", true}, // in the data
        {"S1071Z34A1B2C3D4FF", true}, // in the address
        {"S10G1234A1B2C3D4FF", true}, // in the count
        {"S1071234A1B2C3D4F ", true}, // in the checksum
        {"S1", true},
        {"S10", true},
        {"S2080123450A0B0C0D5E", false},
        {"S208012345 A0B0C0D5E", true},
        // Other record types and other lines are not records at all, so never damaged.
        {"S9030000FC", false},
        {"S00600004844521B", false},
        {"S30A0000123401020304ZZ", false},
        {"hello", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SRecord::Damaged(c.line), c.damaged) << c.line;
        if (c.damaged) {
            EXPECT_FALSE(SRecord::Parse(c.line).has_value()) << c.line;
        }
    }
}

TEST(SRecordParse, LongestRecordFillsItsBuffer)
{
    std::string line = "S1FF0000";
    for (int i = 0; i < 252; ++i)
        line += "AB";
    line += "00";
    auto record = SRecord::Parse(line);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->length, 252u);
    EXPECT_EQ(record->data[251], 0xAB);
}

TEST(SRecordReader, DropsControlAndHighBytesAndEndsLinesAtLineFeed)
{
    const std::string text = "S1\x01\x0D"
                             "05\xC3\xA9"
                             "00\t00\r\nsecond\nthird";
    auto bytes = bytesOf(text);
    SRecordReader reader(bytes);
    EXPECT_EQ(reader.NextLine(), "S1050000");
    EXPECT_EQ(reader.NextLine(), "second");
    EXPECT_EQ(reader.Position(), text.find("third"));
    EXPECT_EQ(reader.NextLine(), "third");
    EXPECT_EQ(reader.Position(), text.size());
    EXPECT_EQ(reader.NextLine(), "");
    reader.Rewind();
    EXPECT_EQ(reader.NextLine(), "S1050000");
}

TEST(SRecordReader, EmptyLineReadsAsNothing)
{
    auto bytes = bytesOf("A\r\n\r\nB\n");
    SRecordReader reader(bytes);
    EXPECT_EQ(reader.NextLine(), "A");
    EXPECT_EQ(reader.NextLine(), "");
    EXPECT_EQ(reader.NextLine(), "B");
}

TEST(SRecordReader, LineOfTheLongestRecordIsReadWholeAndALongerOneIsMarked)
{
    const std::string longest(514, 'y');
    const std::string longer(515, 'x');
    auto bytes = bytesOf(longest + "\r\n" + longer + "\r\nnext\n");
    SRecordReader reader(bytes);
    EXPECT_EQ(reader.NextLine(), longest);
    EXPECT_FALSE(reader.LineTooLong());
    EXPECT_EQ(reader.NextLine().size(), 514u);
    EXPECT_TRUE(reader.LineTooLong());
    // The rest of the long line is not a line of its own.
    EXPECT_EQ(reader.NextLine(), "next");
    EXPECT_FALSE(reader.LineTooLong());
    EXPECT_TRUE(reader.AtEnd());
}

namespace {

// The longest S1 record: count FF, 252 data bytes, 514 characters.
std::string longestS1()
{
    std::string line = "S1FF0000";
    for (int i = 0; i < 252; ++i)
        line += "AB";
    return line + "00";
}

} // namespace

TEST(FirmwareText, RefusesTextsThatWouldProgramNothingPartOrDamage)
{
    const std::string good = "S00600004844521B\r\nS1071000DEADBEEFB7\r\n";
    struct Case
    {
        std::string text;
        FirmwareFault fault;
        size_t line;
    };
    const Case cases[] = {
        {good + "S9031000EC\r\n", FirmwareFault::None, 0},
        // Empty lines at the end are fine, and so are lines after them that are not data.
        {good + "S9031000EC\r\n\r\n\r\n", FirmwareFault::None, 0},
        {good + "\r\nS9031000EC\r\n", FirmwareFault::None, 0},
        {good + "S1071234A1B2C3D4FF", FirmwareFault::None, 0}, // no final line feed
        {longestS1() + "\n", FirmwareFault::None, 0},
        {"", FirmwareFault::NoDataRecord, 0},
        {"\r\n\r\n", FirmwareFault::NoDataRecord, 0},
        {"S00600004844521B\r\nS9030000FC\r\n", FirmwareFault::NoDataRecord, 0},
        {"S1031234FF\r\n", FirmwareFault::NoDataRecord, 0}, // a record without data
        {good + "\r\nS10520003344AA\r\n", FirmwareFault::RecordAfterEmptyLine, 4},
        {good + "\x01\r\nS10520003344AA\r\n", FirmwareFault::RecordAfterEmptyLine, 4},
        {good + "S1071234A1BXC3D4FF\r\n", FirmwareFault::DamagedRecord, 3},
        {"S1071234A1B2C3\r\n" + good, FirmwareFault::DamagedRecord, 1},
        {good + "\r\nS10520003344\r\n", FirmwareFault::DamagedRecord, 4},
        // A high byte inside a record is dropped, so the record comes out short.
        {"S1071234A1B2\xC3\xA9"
         "3D4FF\r\n",
         FirmwareFault::DamagedRecord, 1},
        {good + longestS1() + "A\r\n", FirmwareFault::LineTooLong, 3},
        {std::string(600, 'x') + "\n" + good, FirmwareFault::LineTooLong, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        const auto bytes = bytesOf(c.text);
        const FirmwareCheck check = CheckFirmwareText(bytes);
        EXPECT_EQ(check.fault, c.fault);
        EXPECT_EQ(check.line, c.line);
        EXPECT_EQ(check.Accepted(), c.fault == FirmwareFault::None);
    }
}

TEST(KeyIvText, RewritesInPlaceReadingPositionsAlreadyRewritten)
{
    std::string text = "ABCDEFGHIJKLMNOPQ";
    KeyIvText(text);
    // From position 9 on, the source position 16 - i has already been rewritten to 'Q'.
    EXPECT_EQ(text, "QQQQQQQQQZ[\\]^_`a");
}

TEST(KeyIvText, AdditionWrapsModulo256)
{
    std::string text(17, '\xFF');
    KeyIvText(text);
    EXPECT_EQ(static_cast<unsigned char>(text[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(text[1]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(text[16]), (0xFF + 0 + 16) % 256);
}
