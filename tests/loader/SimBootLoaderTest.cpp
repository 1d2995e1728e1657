/*
 * Drives the simulated boot loader through its serial protocol on a virtual clock. The fixture
 * feeds bytes with receive, drains every queued reply with outputAvailable and readOutput, and
 * moves time only through tick, so each timed behaviour is hit exactly at its threshold. A session
 * has to be opened by a reset frame before any command is answered. start() opens one and erases
 * the flash. The command tests then send addresses and data encoded by a Scrambler that shares the
 * simulator's settings, and check the three-byte status replies and the flash contents.
 */
#include "sim/SimBootLoader.h"

#include "loader/Scrambler.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The first test shows that each reset frame is answered with a different first status byte: 0xE0
// for this one and 0xE1 for the other.
const std::vector<uint8_t> ResetV34{0x7E, 0x77, 0x00, 0xF2, 0x40, 0x7E};
const std::vector<uint8_t> ResetV2{0x7E, 0x77, 0x00, 0x9E, 0x5B, 0x7E};

class BootLoaderSession : public ::testing::Test
{
protected:
    void send(const std::vector<uint8_t>& bytes) { bootLoader.receive(bytes.data(), bytes.size()); }
    // The vector is sized from outputAvailable and filled in one read, so every call empties the
    // queue. Calls whose result is thrown away only clear earlier replies.
    std::vector<uint8_t> output()
    {
        std::vector<uint8_t> bytes(bootLoader.outputAvailable());
        bootLoader.readOutput(bytes.data(), bytes.size());
        return bytes;
    }
    // Answers the reset frame and discards that answer, then sends the erase command 0xE4. The
    // erase reply is queued only once EraseMs have passed on the virtual clock.
    void start()
    {
        send(ResetV34);
        output();
        send({0xE4});
        bootLoader.tick(SimBootLoader::EraseMs);
        ASSERT_EQ(output(), (std::vector<uint8_t>{0xE0, 0, 0}));
    }

    // The scrambler and the simulator are both built from this one settings object, so what a test
    // encodes is what the boot loader decodes. Members are initialised in declaration order, so
    // settings must stay declared first.
    LoaderSettings settings;
    Scrambler scrambler{settings};
    SimBootLoader bootLoader{settings};
};

} // namespace

TEST_F(BootLoaderSession, AnswersEitherResetFrameAndIgnoresCommandsBeforeIt)
{
    // Commands sent before any reset frame get no reply at all, not even a refusal.
    send({0xE4, 0x95, 0x01});
    EXPECT_TRUE(output().empty());
    send(ResetV2);
    EXPECT_EQ(output(), (std::vector<uint8_t>{0xE1, 0x03, 0x00}));
    // After this gap a second reset frame is answered again. Frames that arrive sooner after an
    // answer are not, as the next test shows.
    bootLoader.tick(SimBootLoader::ResetAnswerGapMs);
    send(ResetV34);
    EXPECT_EQ(output(), (std::vector<uint8_t>{0xE0, 0x03, 0x00}));
}

TEST_F(BootLoaderSession, ResetFramesStillInFlightLeaveNoStrayAnswers)
{
    send(ResetV34);
    output();
    bootLoader.tick(5);
    // Two frames and a torn one arrive after the answer, then the erase.
    send(ResetV34);
    send(ResetV34);
    send({0x7E, 0x77, 0x00, 0xE4});
    bootLoader.tick(SimBootLoader::EraseMs);
    EXPECT_EQ(output(), (std::vector<uint8_t>{0xE0, 0, 0}));
    // A count of one shows that the 0xE4 at the end of the torn frame was taken as a single erase.
    EXPECT_EQ(bootLoader.eraseCount(), 1);
}

TEST_F(BootLoaderSession, EraseAnswersOnlyAfterItsTime)
{
    send(ResetV34);
    output();
    // flashWrite places a byte directly in the simulated flash, bypassing the protocol, so the
    // erase has something to clear. An erased byte reads 0xFF.
    bootLoader.flashWrite(0x100, {0x00});
    send({0xE4});
    // At one millisecond short of EraseMs nothing is queued yet. The final tick of 1 completes the
    // erase, which ties the reply to the full duration.
    bootLoader.tick(SimBootLoader::EraseMs - 1);
    EXPECT_EQ(bootLoader.outputAvailable(), 0u);
    bootLoader.tick(1);
    EXPECT_EQ(output(), (std::vector<uint8_t>{0xE0, 0, 0}));
    EXPECT_EQ(bootLoader.flashAt(0x100), 0xFF);
}

TEST_F(BootLoaderSession, ProgramAndReadBackUndoTheScrambling)
{
    start();
    auto [high, low] = scrambler.ScrambleAddress(0xABCD);
    // Program command 0x86: the scrambled high and low address, a count byte one less than the
    // number of data bytes (0x01 for two), then the scrambled data.
    send({0x86, high, low, 0x01, scrambler.ScrambleData(0x12), scrambler.ScrambleData(0x34)});
    EXPECT_EQ(output(), (std::vector<uint8_t>{0xE0, 0, 0}));
    EXPECT_EQ(bootLoader.flashRead(0xABCD, 2), (std::vector<uint8_t>{0x12, 0x34}));
    // Read command 0x95 with count 0x02 returns three data bytes before the status. The third is
    // the still-erased 0xFF at 0xABCF, sent scrambled.
    send({0x95, high, low, 0x02});
    EXPECT_EQ(output(),
              (std::vector<uint8_t>{scrambler.ScrambleData(0x12), scrambler.ScrambleData(0x34),
                                    scrambler.ScrambleData(0xFF), 0xE0, 0, 0}));
}

TEST_F(BootLoaderSession, ProgrammingOverUnerasedBytesIsRefused)
{
    start();
    // 0x0F leaves the byte at 0x2000 unerased, so a later program command at that address is
    // refused.
    bootLoader.flashWrite(0x2000, {0x0F});
    auto [high, low] = scrambler.ScrambleAddress(0x2000);
    send({0x86, high, low, 0x00, scrambler.ScrambleData(0xF0)});
    EXPECT_EQ(output(), (std::vector<uint8_t>{SimBootLoader::StatusRefused, 0, 0}));
}

TEST_F(BootLoaderSession, PageCommandNeedsThePageRegisterAddress)
{
    start();
    // Page command 0x74 takes an address and one scrambled data byte, and is accepted only at
    // 0x0030. The page it sets becomes bits 16 and up of later program addresses, so page 2 with
    // 0x0010 lands at 0x020010.
    auto [wrongHigh, wrongLow] = scrambler.ScrambleAddress(0x0031);
    send({0x74, wrongHigh, wrongLow, scrambler.ScrambleData(2)});
    EXPECT_EQ(output()[0], SimBootLoader::StatusRefused);
    auto [high, low] = scrambler.ScrambleAddress(0x0030);
    send({0x74, high, low, scrambler.ScrambleData(2)});
    EXPECT_EQ(output()[0], 0xE0);
    auto [aHigh, aLow] = scrambler.ScrambleAddress(0x0010);
    send({0x86, aHigh, aLow, 0x00, scrambler.ScrambleData(0x5A)});
    output();
    EXPECT_EQ(bootLoader.flashAt(0x020010), 0x5A);
}

TEST_F(BootLoaderSession, ProgrammingOutsideTheFlashIsRefusedAndTheAddressWrapsInItsPage)
{
    start();
    // Selects the page through the page register and discards that reply, then programs data at
    // address inside the page. It returns only the program command's status.
    const auto program = [this](uint8_t page, uint16_t address, std::vector<uint8_t> data) {
        auto [pHigh, pLow] = scrambler.ScrambleAddress(0x0030);
        send({0x74, pHigh, pLow, scrambler.ScrambleData(page)});
        output();
        auto [high, low] = scrambler.ScrambleAddress(address);
        std::vector<uint8_t> command{0x86, high, low, static_cast<uint8_t>(data.size() - 1)};
        for (uint8_t byte : data)
            command.push_back(scrambler.ScrambleData(byte));
        send(command);
        return output();
    };
    const std::vector<uint8_t> refused{SimBootLoader::StatusRefused, 0, 0};
    // Each of these three commands touches an address that the simulator counts as outside the
    // flash: in the low part of page 0, or in page 4.
    EXPECT_EQ(program(0, 0x0030, {0x01}), refused);
    EXPECT_EQ(program(0, 0x0FFF, {0x01, 0x02}), refused);
    EXPECT_EQ(program(4, 0x0000, {0x01}), refused);
    // Page 0's end wraps to its registers: refused, and nothing of it programmed.
    EXPECT_EQ(program(0, 0xFFFF, {0x01, 0x02}), refused);
    // An empty flash shows that not even the first byte at 0xFFFF was written, so the whole
    // command is checked before any byte is programmed.
    EXPECT_TRUE(bootLoader.flash().empty());
    // Page 1's end wraps to page 1's start, as the boot loader's 16-bit address does.
    EXPECT_EQ(program(1, 0xFFFF, {0x01, 0x02}), (std::vector<uint8_t>{0xE0, 0, 0}));
    EXPECT_EQ(bootLoader.flashAt(0x01FFFF), 0x01);
    EXPECT_EQ(bootLoader.flashAt(0x010000), 0x02);
    // 0x020000 is still erased, so the second byte wrapped inside page 1 and did not carry into
    // page 2.
    EXPECT_EQ(bootLoader.flashAt(0x020000), 0xFF);
}

TEST_F(BootLoaderSession, IncompleteCommandIsDroppedSoTheNextOneIsUnderstood)
{
    start();
    auto [high, low] = scrambler.ScrambleAddress(0x3000);
    // Count 0x07 announces eight data bytes, but only one arrives. After PartialCommandMs of
    // silence the fragment is dropped; otherwise the next command's bytes would be read as its
    // missing data.
    send({0x86, high, low, 0x07, 0x01});
    bootLoader.tick(SimBootLoader::PartialCommandMs);
    send({0x86, high, low, 0x00, scrambler.ScrambleData(0x42)});
    EXPECT_EQ(output(), (std::vector<uint8_t>{0xE0, 0, 0}));
    EXPECT_EQ(bootLoader.flashAt(0x3000), 0x42);
}

TEST_F(BootLoaderSession, ReturnsToTheApplicationAfterAQuietSpellAndRestartsOnNewInput)
{
    // With no session yet and no time passed, the boot loader does not ask for the application.
    EXPECT_FALSE(bootLoader.wantsApplication());
    start();
    // The quiet spell is measured from the end of start(). At exactly IdleReturnMs,
    // wantsApplication turns true.
    bootLoader.tick(SimBootLoader::IdleReturnMs - 1);
    EXPECT_FALSE(bootLoader.wantsApplication());
    bootLoader.tick(1);
    EXPECT_TRUE(bootLoader.wantsApplication());
    // A fresh session: commands are ignored until a reset frame is answered again.
    send({0xE4});
    bootLoader.tick(SimBootLoader::EraseMs);
    EXPECT_TRUE(output().empty());
    // Even ignored input clears wantsApplication.
    EXPECT_FALSE(bootLoader.wantsApplication());
}

TEST_F(BootLoaderSession, HandsBackAfterAQuietSpellEvenWhenNoResetFrameReachedIt)
{
    // The application took the only reset frame: the boot loader starts and hears nothing.
    for (int session = 0; session < 2; ++session) {
        // The second pass checks that restart() puts the idle timer back to its starting state, so
        // the hand-back happens again.
        SCOPED_TRACE(session);
        bootLoader.tick(SimBootLoader::IdleReturnMs - 1);
        EXPECT_FALSE(bootLoader.wantsApplication());
        bootLoader.tick(1);
        EXPECT_TRUE(bootLoader.wantsApplication());
        bootLoader.restart(); // the next reset frame the application receives
    }
}

TEST_F(BootLoaderSession, FlashDumpIsReadableAsS2Records)
{
    // The 0xFF byte counts as erased and is left out of the dump. The other three bytes therefore
    // form two S2 records, at 0x01FFFE and at 0x020001, and an S9 record with address 0 ends the
    // dump.
    bootLoader.flashWrite(0x01FFFE, {0x01, 0x02, 0xFF, 0x03});
    EXPECT_EQ(bootLoader.flashDumpText(), "S20601FFFE0102F8\n"
                                          "S20502000103F4\n"
                                          "S9030000FC\n");
}
