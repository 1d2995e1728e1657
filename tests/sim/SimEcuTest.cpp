/*
 * Exercises the link layer of a simulated ECU with frames built by requestBytes, and with replies
 * decoded by readNode, writeNode and talk. It covers node sizes and byte order, length checks on
 * writes, framing that survives line garbage and escapes, and the version mismatch answer. It also
 * covers locking by password or challenge, store and restart, and deleting the error list. Further
 * tests check the options that drop, delay, corrupt or pace replies, determinism by seed, and the
 * boot loader entered by a reset frame.
 */
#include "SimTestSupport.h"
#include "sim/SimBootLoader.h"

#include <gtest/gtest.h>

namespace {

constexpr uint8_t Read = COMMUNICATION::CodeRead;
constexpr uint8_t Write = COMMUNICATION::CodeWrite;

TEST(SimEcuLink, ReadRepliesCarryThePathAndTheNodesBytesInWalkOrder)
{
    SimEcu ecu;
    // Covers groups, members and sub-members; each reply must echo its path and be exactly
    // NodeSize bytes long.
    const NodePath paths[] = {{1, 0, 0}, {1, 1, 2}, {2, 0, 0}, {2, 2, 0}, {3, 0, 0}, {3, 4, 7},
                              {4, 1, 0}, {4, 0, 0}, {5, 0, 0}, {7, 0, 0}, {10, 0, 0}};
    for (NodePath path : paths) {
        SCOPED_TRACE(path.text());
        const Reply r = readNode(ecu, path);
        ASSERT_EQ(r.result, ReceiveResult::ReadData);
        EXPECT_EQ(r.path, path);
        ASSERT_EQ(r.payload.size(), static_cast<size_t>(CONTROLLER_DATA::NodeSize(path)));
        // Node 3 moves between the reply and now; everything else must match byte for byte.
        if (path.a != 3 && path.a != 7) {
            const int n = ecu.data().SerializeNode(path);
            EXPECT_EQ(r.payload, std::vector<uint8_t>(ecu.data().SerializeBuffer(),
                                                      ecu.data().SerializeBuffer() + n));
        }
    }
}

TEST(SimEcuLink, IdentityReflectsTheOptions)
{
    SimEcuOptions options;
    options.channels = 8;
    options.firmwareVersion = 10599;
    SimEcu ecu(options);
    const CONTROLLER_DATA pc = readInto(ecu, {5, 0, 0});
    EXPECT_EQ(pc.Block().ECU_Channel_Count, 8);
    EXPECT_EQ(pc.Block().ECU_Firmware_Version, 10599u);
    // The date is a terminated text the identity screen can cut.
    EXPECT_GT(std::strlen(pc.Block().ECU_Date), 3u);
    // A length below the array size proves the terminator lies inside ECU_Date.
    EXPECT_LT(std::strlen(pc.Block().ECU_Date), sizeof pc.Block().ECU_Date);
}

// The service history knows an ECU by its serial number: the two models, and a number
// given on purpose, must each be an ECU of its own.
TEST(SimEcuLink, EachModelAndAGivenNumberIsAnEcuOfItsOwn)
{
    auto serialOf = [](int channels, int32_t serial) {
        SimEcuOptions options;
        options.channels = channels;
        options.serialNumber = serial;
        SimEcu ecu(options);
        return readInto(ecu, {5, 0, 0}).Block().ECU_Serial_Number;
    };
    // With serial 0 the model picks the number, 700001 for 4 channels and 800001 for 8; any other
    // given number is kept.
    EXPECT_NE(serialOf(4, 0), serialOf(8, 0));
    EXPECT_EQ(serialOf(4, 0), 700001);
    EXPECT_EQ(serialOf(8, 0), 800001);
    EXPECT_EQ(serialOf(8, 123456), 123456);
}

TEST(SimEcuLink, WriteIsAcknowledgedAndReadBack)
{
    SimEcu ecu;
    // The bytes 0xD0, 0x07 are 2000 in little-endian order.
    EXPECT_EQ(writeNode(ecu, {1, 1, 2}, {0xD0, 0x07}).result, ReceiveResult::WriteAcknowledged);
    const Reply r = readNode(ecu, {1, 1, 0});
    // Node 1.1.0 is 10 bytes, and 1.1.1 fills only its first byte, as its one-byte readback
    // further down shows, so 1.1.2 begins at offset 1.
    ASSERT_EQ(r.payload.size(), 10u);
    EXPECT_EQ(le16(r.payload, 1), 2000);
}

// A short write once changed the first bytes of its node and was acknowledged, so a client
// that sent one passed every test.
TEST(SimEcuLink, WriteOfAnotherLengthThanItsNodeIsRefusedUnanswered)
{
    SimEcu ecu;
    std::vector<std::string> notices;
    ecu.setNoticeSink([&](std::string_view text) { notices.emplace_back(text); });
    ASSERT_EQ(writeNode(ecu, {1, 1, 2}, {0xD0, 0x07}).result, ReceiveResult::WriteAcknowledged);
    const std::vector<uint8_t> before = readNode(ecu, {1, 1, 0}).payload;
    // Node 1.1.2 holds 2 bytes and 1.1.0 holds 10, so writes of 1, 3, 9 and 0 bytes are each
    // refused. Invalid means no reply came, and the node keeps its bytes.
    EXPECT_EQ(writeNode(ecu, {1, 1, 2}, {0x01}).result, ReceiveResult::Invalid);
    EXPECT_EQ(writeNode(ecu, {1, 1, 2}, {0x01, 0x02, 0x03}).result, ReceiveResult::Invalid);
    EXPECT_EQ(writeNode(ecu, {1, 1, 0}, std::vector<uint8_t>(9, 0x01)).result,
              ReceiveResult::Invalid);
    EXPECT_EQ(writeNode(ecu, {1, 1, 0}, {}).result, ReceiveResult::Invalid);
    EXPECT_EQ(readNode(ecu, {1, 1, 0}).payload, before);
    // One refusal is counted and one notice sent per bad write; the notice names the length
    // written, the node and the length the node holds.
    EXPECT_EQ(ecu.refusedWrites(), 4);
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0], "refused a write of 1 bytes to node 1.1.2, which holds 2");
    // A locked ECU takes no short password either, not even to refuse it.
    ecu.setLocked(true);
    // Locked and given 2 bytes for the 8-byte password node, the ECU stays silent instead of
    // answering PasswordRequired, and counts a fifth refusal.
    EXPECT_EQ(writeNode(ecu, {5, 9, 0}, {'1', '2'}).result, ReceiveResult::Invalid);
    EXPECT_EQ(ecu.refusedWrites(), 5);
}

TEST(SimEcuLink, WritesDoNotOverwriteWhatOnlyTheEcuReports)
{
    SimEcu ecu;
    const CONTROLLER_DATA before = readInto(ecu, {5, 0, 0});
    // Since writes of the wrong length are refused, these acknowledgements show that 168 and 202
    // are the full sizes of 5.0.0 and 4.0.0. The serial, the firmware version and the error list
    // must survive the writes unchanged.
    std::vector<uint8_t> junk(168, 0x55);
    EXPECT_EQ(writeNode(ecu, {5, 0, 0}, junk).result, ReceiveResult::WriteAcknowledged);
    EXPECT_EQ(writeNode(ecu, {4, 0, 0}, std::vector<uint8_t>(202, 9)).result,
              ReceiveResult::WriteAcknowledged);
    const CONTROLLER_DATA after = readInto(ecu, {5, 0, 0});
    EXPECT_EQ(after.Block().ECU_Serial_Number, before.Block().ECU_Serial_Number);
    EXPECT_EQ(after.Block().ECU_Firmware_Version, before.Block().ECU_Firmware_Version);
    EXPECT_EQ(readInto(ecu, {4, 1, 0}).Block().ERROR_List[0], 0);
}

TEST(SimEcuLink, BadFramesGetNoReplyAndDoNotDisturbTheNext)
{
    SimEcu ecu;
    auto corrupted = requestBytes(Read, {5, 0, 0});
    // Flips the low bit of the byte before the closing byte, leaving the framing itself intact.
    corrupted[corrupted.size() - 2] ^= 0x01;
    EXPECT_EQ(talk(ecu, corrupted).result, ReceiveResult::Invalid);

    // Line garbage, a bad escape and half a frame, then a good request in the same stream.
    std::vector<uint8_t> stream = {0x00, 0xFF, 0x7E, 0x12, 0x7D, 0x11, 0x7E, 0x7E, 0x12, 0x00};
    const auto good = requestBytes(Read, {1, 0, 0});
    stream.insert(stream.end(), good.begin(), good.end());
    const Reply r = talk(ecu, stream);
    EXPECT_EQ(r.result, ReceiveResult::ReadData);
    EXPECT_EQ(r.path, (NodePath{1, 0, 0}));
    // At least the corrupted garbage and the cut frame count as invalid.
    EXPECT_GE(ecu.invalidFrames(), 2);
}

TEST(SimEcuLink, RequestSplitOverCallsAndBackToBackRequestsEachGetOneReply)
{
    SimEcu ecu;
    auto a = requestBytes(Read, {1, 0, 0});
    auto b = requestBytes(Write, {1, 1, 1}, {6});
    // The read arrives byte by byte and the write in one call; after one 50 ms tick each gets
    // exactly one reply, in order.
    for (uint8_t byte : a)
        ecu.receive(&byte, 1);
    ecu.receive(b.data(), b.size());
    ecu.tick(50);
    COMMUNICATION link;
    std::vector<ReceiveResult> results;
    for (const auto& f : splitFrames(drain(ecu)))
        results.push_back(link.ReceiveFrame(f.data(), f.size()));
    EXPECT_EQ(results, (std::vector{ReceiveResult::ReadData, ReceiveResult::WriteAcknowledged}));
}

TEST(SimEcuLink, EscapedBytesInRequestsAndRepliesSurvive)
{
    SimEcu ecu;
    // 0x7E and 0x7D in the payload must come back as written.
    EXPECT_EQ(writeNode(ecu, {1, 1, 2}, {0x7E, 0x7D}).result, ReceiveResult::WriteAcknowledged);
    // Both bytes need escaping in the frame, and read back little-endian as 0x7D7E.
    EXPECT_EQ(le16(readNode(ecu, {1, 1, 2}).payload, 0), 0x7D7E);
}

TEST(SimEcuLink, UnknownNodeGetsAnEmptyReplyRatherThanSilence)
{
    SimEcu ecu;
    const Reply r = readNode(ecu, {1, 9, 0});
    EXPECT_EQ(r.result, ReceiveResult::ReadData);
    EXPECT_TRUE(r.payload.empty());
    // All ten groups together do not fit a reply; the ECU must not overrun its buffer.
    EXPECT_TRUE(readNode(ecu, {0, 0, 0}).payload.empty());
    // A write to an unknown group is still acknowledged rather than refused.
    EXPECT_EQ(writeNode(ecu, {12, 0, 0}, {1}).result, ReceiveResult::WriteAcknowledged);
}

TEST(SimEcuLink, VersionMismatchAnswers103ToEverything)
{
    SimEcuOptions options;
    options.versionMismatch = true;
    SimEcu ecu(options);
    // While the option is set, every request, read or write, gets WrongVersion.
    EXPECT_EQ(readNode(ecu, {5, 0, 0}).result, ReceiveResult::WrongVersion);
    EXPECT_EQ(writeNode(ecu, {1, 1, 1}, {4}).result, ReceiveResult::WrongVersion);
}

// Each test gets a new ECU, locked with a known password.
class LockedEcu : public ::testing::Test
{
protected:
    static SimEcuOptions lockedOptions()
    {
        SimEcuOptions options;
        options.locked = true;
        options.password = "S3cret!x";
        return options;
    }
    SimEcu ecu{lockedOptions()};
};

TEST_F(LockedEcu, AnswersPasswordRequiredUntilTheRightPasswordArrives)
{
    EXPECT_EQ(readNode(ecu, {3, 0, 0}).result, ReceiveResult::PasswordRequired);
    EXPECT_EQ(writeNode(ecu, {1, 1, 1}, {6}).result, ReceiveResult::PasswordRequired);
    // Wrong, too short, and a prefix of the right one are all refused.
    for (const char* wrong : {"12345678", "", "S3cret!"})
        EXPECT_EQ(writeNode(ecu, {5, 9, 0}, text8(wrong)).result, ReceiveResult::PasswordRequired)
            << wrong;
    EXPECT_TRUE(ecu.isLocked());
    EXPECT_EQ(writeNode(ecu, {5, 9, 0}, text8("S3cret!x")).result,
              ReceiveResult::WriteAcknowledged);
    EXPECT_EQ(readNode(ecu, {3, 0, 0}).result, ReceiveResult::ReadData);
    // The refused attempts left the unauthorised-access code, once.
    const CONTROLLER_DATA pc = readInto(ecu, {4, 1, 0});
    // The three refused passwords leave code 200 in the first slot only, and the list ends right
    // after it.
    EXPECT_EQ(pc.Block().ERROR_List[0], 200);
    EXPECT_EQ(pc.Block().ERROR_List[1], 0);
}

TEST_F(LockedEcu, KeyRequestGivesAChallengeWhoseAnswerUnlocks)
{
    EXPECT_EQ(readNode(ecu, {5, 9, 0}).result, ReceiveResult::PasswordRequired);
    // Writing 1 to 5.11.0 asks for a key; the challenge can then be read from the password node as
    // eight letters or digits.
    EXPECT_EQ(writeNode(ecu, {5, 11, 0}, {1}).result, ReceiveResult::WriteAcknowledged);
    const Reply challenge = readNode(ecu, {5, 9, 0});
    ASSERT_EQ(challenge.result, ReceiveResult::ReadData);
    ASSERT_EQ(challenge.payload.size(), 8u);
    for (uint8_t ch : challenge.payload)
        EXPECT_TRUE(std::isalnum(ch)) << int(ch);
    // The challenge is not the password, and is not itself accepted.
    EXPECT_NE(challenge.payload, text8("S3cret!x"));
    EXPECT_EQ(writeNode(ecu, {5, 9, 0}, challenge.payload).result, ReceiveResult::PasswordRequired);
    // Everything else stays locked while the challenge is out.
    EXPECT_EQ(readNode(ecu, {5, 0, 0}).result, ReceiveResult::PasswordRequired);

    // challengeAnswer gives the reply the simulator expects, 8 characters, which unlocks the ECU
    // as the password would.
    const std::string answer = ecu.challengeAnswer();
    ASSERT_EQ(answer.size(), 8u);
    EXPECT_EQ(writeNode(ecu, {5, 9, 0}, text8(answer)).result, ReceiveResult::WriteAcknowledged);
    EXPECT_FALSE(ecu.isLocked());
}

TEST_F(LockedEcu, PasswordFieldNeverReadsBackThePassword)
{
    writeNode(ecu, {5, 9, 0}, text8("S3cret!x"));
    // Even once unlocked, both the password node and the password field of 5.0.0 read as eight
    // zero bytes.
    EXPECT_EQ(readNode(ecu, {5, 9, 0}).payload, std::vector<uint8_t>(8, 0));
    const CONTROLLER_DATA pc = readInto(ecu, {5, 0, 0});
    EXPECT_EQ(std::vector<uint8_t>(pc.Block().ECU_Password, pc.Block().ECU_Password + 8),
              std::vector<uint8_t>(8, 0));
}

TEST_F(LockedEcu, StoreWithNewPasswordRestartsSilentlyThenLocksWithTheNewOne)
{
    ASSERT_EQ(writeNode(ecu, {5, 9, 0}, text8("S3cret!x")).result,
              ReceiveResult::WriteAcknowledged);
    const uint16_t starts = readInto(ecu, {5, 0, 0}).Block().ECU_Startup_Counter;
    writeNode(ecu, {1, 1, 2}, {0xD0, 0x07}); // 2000 cm3, stored below
    // 5.10.0 takes the new password, and setting 5.14.0 to 1 stores it along with the
    // displacement, then restarts.
    writeNode(ecu, {5, 10, 0}, text8("NEWPASS8"));
    EXPECT_EQ(writeNode(ecu, {5, 14, 0}, {1}).result, ReceiveResult::WriteAcknowledged);

    // Silent while it restarts: no reply, however often it is asked.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(readNode(ecu, {3, 0, 0}).result, ReceiveResult::Invalid);
    EXPECT_TRUE(ecu.isRestarting());
    ecu.tick(ecu.options().restartMs);
    EXPECT_FALSE(ecu.isRestarting());

    // After the restart the ECU is locked again. The old password is refused and the new one
    // unlocks; the stored displacement is back and one more start is counted.
    EXPECT_EQ(readNode(ecu, {3, 0, 0}).result, ReceiveResult::PasswordRequired);
    EXPECT_EQ(writeNode(ecu, {5, 9, 0}, text8("S3cret!x")).result, ReceiveResult::PasswordRequired);
    EXPECT_EQ(writeNode(ecu, {5, 9, 0}, text8("NEWPASS8")).result,
              ReceiveResult::WriteAcknowledged);
    EXPECT_EQ(le16(readNode(ecu, {1, 1, 2}).payload, 0), 2000);
    EXPECT_EQ(readInto(ecu, {5, 0, 0}).Block().ECU_Startup_Counter, starts + 1);
}

TEST(SimEcuStore, SettingsNotStoredAreLostAtRestartStoredOnesKept)
{
    SimEcu ecu;
    writeNode(ecu, {1, 1, 1}, {6});
    writeNode(ecu, {5, 14, 0}, {1});
    ecu.tick(ecu.options().restartMs + 10);
    writeNode(ecu, {1, 1, 2}, {0xD0, 0x07});
    writeNode(ecu, {5, 14, 0}, {2}); // factory reset: back to defaults, then restart
    ecu.tick(ecu.options().restartMs + 10);
    const CONTROLLER_DATA pc = readInto(ecu, {1, 1, 0});
    // The factory reset brings back the defaults, 4 cylinders and 1600 cm3, over both the stored 6
    // cylinders and the unstored 2000.
    EXPECT_EQ(pc.Block().ENGINE_No_Cylinders, 4);
    EXPECT_EQ(pc.Block().ENGINE_Dispacement, 1600);
    // No password was ever set, so the restarts leave it open.
    EXPECT_FALSE(ecu.isLocked());
}

TEST(SimEcuStore, StoreWithoutRestartTimeEndsAtOnceAndKeepsTheAck)
{
    SimEcuOptions options;
    // With no restart time the store ends within the write, so the very next read is answered.
    options.restartMs = 0;
    SimEcu ecu(options);
    EXPECT_EQ(writeNode(ecu, {5, 14, 0}, {1}).result, ReceiveResult::WriteAcknowledged);
    EXPECT_EQ(readNode(ecu, {3, 0, 0}).result, ReceiveResult::ReadData);
}

TEST(SimEcuErrors, ListedCodesAreReadAndClearedByDeleteRequest)
{
    SimEcuOptions options;
    options.errorCodes = {3, 17, 105};
    SimEcu ecu(options);
    const CONTROLLER_DATA pc = readInto(ecu, {4, 1, 0});
    // The given codes fill the front of the list, followed by a zero.
    EXPECT_EQ(std::vector<uint8_t>(pc.Block().ERROR_List, pc.Block().ERROR_List + 4),
              (std::vector<uint8_t>{3, 17, 105, 0}));
    // Writing 0 to the delete request does nothing; 1 clears.
    writeNode(ecu, {4, 2, 0}, {0});
    EXPECT_EQ(readInto(ecu, {4, 1, 0}).Block().ERROR_List[0], 3);
    writeNode(ecu, {4, 2, 0}, {1});
    const CONTROLLER_DATA cleared = readInto(ecu, {4, 0, 0});
    EXPECT_EQ(cleared.Block().ERROR_List[0], 0);
    // The delete request itself reads back as 0 afterwards.
    EXPECT_EQ(cleared.Block().ERROR_Delete, 0);
}

TEST(SimEcuFaults, DroppedRepliesNeverArriveButTheWriteStillTakesEffect)
{
    SimEcu ecu;
    ecu.setDropProbability(1.0);
    // Every reply is dropped, so both exchanges end Invalid; the readback once dropping stops
    // shows the write of 6 was applied.
    EXPECT_EQ(writeNode(ecu, {1, 1, 1}, {6}).result, ReceiveResult::Invalid);
    EXPECT_EQ(readNode(ecu, {1, 1, 1}).result, ReceiveResult::Invalid);
    ecu.setDropProbability(0.0);
    EXPECT_EQ(readNode(ecu, {1, 1, 1}).payload, std::vector<uint8_t>{6});
}

TEST(SimEcuFaults, LateRepliesArriveAfterTheirDelay)
{
    SimEcu ecu;
    ecu.setLateReplies(1.0, 400);
    const auto request = requestBytes(Read, {5, 0, 0});
    ecu.receive(request.data(), request.size());
    ecu.tick(300);
    // At 300 ms of a 400 ms delay nothing is out yet; after 410 ms the reply for 5.0.0, over 170
    // bytes, has arrived.
    EXPECT_EQ(ecu.outputAvailable(), 0u);
    ecu.tick(110);
    EXPECT_GT(ecu.outputAvailable(), 170u);
}

TEST(SimEcuFaults, NoiseCorruptsSomeRepliesDeterministically)
{
    auto run = [](uint64_t seed) {
        SimEcuOptions options;
        options.noise = 0.01;
        options.seed = seed;
        SimEcu ecu(options);
        int good = 0;
        for (int i = 0; i < 100; ++i)
            good += readNode(ecu, {1, 0, 0}).result == ReceiveResult::ReadData;
        return good;
    };
    // At 1 % a clean exchange of about 94 bytes has a chance of 0.99^94, near 0.39, so about 39 of
    // 100 reads succeed; the bounds leave wide room either side.
    const int good = run(7);
    // About 47 bytes each way per exchange at 1 %: most get through, a fair share does not.
    EXPECT_GT(good, 20);
    EXPECT_LT(good, 95);
    // The same seed must give the same count.
    EXPECT_EQ(run(7), good);
}

TEST(SimEcuFaults, PacingReleasesBytesAt9600Baud)
{
    SimEcuOptions options;
    options.pacing = true;
    SimEcu ecu(options);
    const auto request = requestBytes(Read, {5, 0, 0});
    ecu.receive(request.data(), request.size());
    // The request's own 9 bytes take about 9.4 ms on the line before the ECU sees them.
    ecu.tick(9);
    ecu.tick(options.replyDelayMs);
    // The reply delay runs on from there, so nothing is out yet.
    EXPECT_EQ(ecu.outputAvailable(), 0u);
    ecu.tick(1 + 20);
    const size_t early = ecu.outputAvailable();
    // 21 ms more, at about 1.04 ms per byte (ten bits at 9600 baud), lets about 20 bytes out.
    EXPECT_GE(early, 18u);
    EXPECT_LE(early, 20u);
    ecu.tick(200);
    EXPECT_GE(ecu.outputAvailable(), 177u); // 168 payload bytes and the frame around them
}

TEST(SimEcuDeterminism, SameSeedSameScriptGivesTheSameBytes)
{
    auto run = [](uint64_t seed) {
        SimEcuOptions options;
        options.seed = seed;
        options.noise = 0.005;
        SimEcu ecu(options);
        std::vector<uint8_t> all;
        for (int i = 0; i < 200; ++i) {
            const auto request =
                requestBytes(Read, i % 7 == 0 ? NodePath{7, 0, 0} : NodePath{3, 0, 0});
            ecu.receive(request.data(), request.size());
            ecu.tick(150);
            const auto out = drain(ecu);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    };
    const auto first = run(42);
    EXPECT_EQ(run(42), first);
    // A different seed must change at least one byte.
    EXPECT_NE(run(43), first);
}

TEST(SimEcuBootLoader, ResetFrameSwitchesToTheBootLoaderWhichLaterHandsBack)
{
    SimEcu ecu;
    const std::vector<uint8_t> reset = {0x7E, 0x77, 0x00, 0xF2, 0x40, 0x7E};
    ecu.receive(reset.data(), reset.size());
    // One 5 ms tick after the reset frame is enough for the switch.
    ecu.tick(5);
    ASSERT_TRUE(ecu.inBootLoader());
    ASSERT_NE(ecu.bootLoader(), nullptr);
    // The loader keeps sending the reset frame; the boot loader answers with E0 or E1.
    std::vector<uint8_t> answer;
    // Resends the reset frame every 5 ms, up to 100 times, until the boot loader puts out
    // anything.
    for (int i = 0; i < 100 && answer.empty(); ++i) {
        ecu.receive(reset.data(), reset.size());
        ecu.tick(5);
        answer = drain(ecu);
    }
    ASSERT_FALSE(answer.empty());
    EXPECT_TRUE(answer[0] == 0xE0 || answer[0] == 0xE1);
    // While the boot loader runs, link requests get no link reply.
    EXPECT_NE(readNode(ecu, {5, 0, 0}).result, ReceiveResult::ReadData);

    // After a further IdleReturnMs and 100 ms, the ECU hands back to the link and answers reads
    // again.
    ecu.tick(SimBootLoader::IdleReturnMs + 100);
    EXPECT_FALSE(ecu.inBootLoader());
    EXPECT_EQ(readNode(ecu, {5, 0, 0}).result, ReceiveResult::ReadData);
}

TEST(SimEcuBootLoader, OlderResetFrameIsRecognisedToo)
{
    SimEcu ecu;
    const std::vector<uint8_t> reset = {0x7E, 0x77, 0x00, 0x9E, 0x5B, 0x7E};
    ecu.receive(reset.data(), reset.size());
    // This frame is recognised at once, before any tick.
    EXPECT_TRUE(ecu.inBootLoader());
}

} // namespace
