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

TEST(SRecordParse, FieldsOfS1AndS2InAnyCaseAndJunkAsZero)
{
    const RecordCase cases[] = {
        {"S1071234A1B2C3D4FF", true, 0x1234, {0xA1, 0xB2, 0xC3, 0xD4}},
        {"S1071234a1b2c3d4ff", true, 0x1234, {0xA1, 0xB2, 0xC3, 0xD4}},
        {"S2080123450102030405", true, 0x012345, {0x01, 0x02, 0x03, 0x04}},
        // Any non-hex character counts as the digit 0, in every field.
        {"S1061x3GZZ77Q0ZZ", true, 0x1030, {0x00, 0x77, 0x00}},
        // Count taken from a junk field: "0G" is 00, so no data.
        {"S10G12340102030405", false, 0, {}},
        // The checksum is not checked.
        {"S105abcd0102zz", true, 0xABCD, {0x01, 0x02}},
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
        "S1071234A1B2C3",                     // shorter than 4 + 2 x count
        "S1031234",                           // eight characters only
        "S1031234FF",                         // count 3: no data bytes
        "S2040123450B",                       // count 4 of an S2: no data bytes
        "S2030123450B",                       // count below the address: negative length
        "s1071234A1B2C3D4FF",                 // lowercase record type
        " S1071234A1B2C3D4FF",
    };
    for (const char* line : skipped)
        EXPECT_FALSE(SRecord::Parse(line).has_value()) << line;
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

TEST(SRecordReader, LineLongerThanLimitContinuesAsNextLine)
{
    const std::string longLine(600, 'x');
    auto bytes = bytesOf(longLine + "\nnext\n");
    SRecordReader reader(bytes);
    EXPECT_EQ(reader.NextLine().size(), 512u);
    EXPECT_EQ(reader.NextLine(), std::string(88, 'x'));
    EXPECT_EQ(reader.NextLine(), "next");
}

TEST(SRecordReader, LineOfExactlyTheLimitKeepsItsLineBreak)
{
    const std::string line(512, 'y');
    auto bytes = bytesOf(line + "\r\nnext\n");
    SRecordReader reader(bytes);
    EXPECT_EQ(reader.NextLine().size(), 512u);
    EXPECT_EQ(reader.NextLine(), "next") << "an exact-limit line must not leave an empty line";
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
