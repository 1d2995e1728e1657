#include "link/LinkSession.h"
#include "link/LinkStats.h"
#include "link/LinkTest.h"
#include "model/Controller_data.h"
#include "sim/SimEcu.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int GapMs = 30; // the port's reading ends this long after the last byte

// The simulated ECU's output gathered as the port gathers it: from the first byte until
// the line has been quiet for the gap. Time moves a millisecond at a time.
class Line
{
public:
    explicit Line(SimEcuOptions options) : ecu(options) {}

    void write(const uint8_t* bytes, size_t count) { ecu.receive(bytes, count), m_bytes.clear(); }
    // One millisecond; true when a read has just ended, with its bytes in `reply`.
    bool step()
    {
        ecu.tick(1);
        uint8_t chunk[512];
        if (const size_t n = ecu.readOutput(chunk, sizeof chunk); n > 0) {
            m_bytes.insert(m_bytes.end(), chunk, chunk + n);
            m_lastByteMs = ecu.nowMs();
            return false;
        }
        if (m_bytes.empty() || ecu.nowMs() - m_lastByteMs < GapMs)
            return false;
        reply.swap(m_bytes);
        m_bytes.clear();
        return true;
    }
    bool reading() const { return !m_bytes.empty(); }
    int64_t now() const { return ecu.nowMs(); }

    SimEcu ecu;
    std::vector<uint8_t> reply;

private:
    std::vector<uint8_t> m_bytes;
    int64_t m_lastByteMs = 0;
};

// The program's link session on that line: a frame every 150 ms, the first read after it
// handed to the session, the counters fed from the line's clock.
struct SessionOnLine
{
    explicit SessionOnLine(SimEcuOptions options) : line(options), session(link, data)
    {
        session.SetClock([this] { return line.now(); });
        session.Stats().SetReplyTailMs(GapMs);
    }

    void run(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            const LinkSession::Tick tick = session.OnTick();
            if (tick.giveUp) {
                session.Reset();
            } else {
                line.write(tick.frame->Frame.data(), tick.frame->FrameLength);
                session.OnFrameWritten();
            }
            // The tick waits for a read under way, as the connection's does.
            for (int ms = 0; ms < 150 || line.reading(); ++ms)
                if (line.step() && session.OnFlagEvent())
                    session.OnReplyBytes(line.reply.data(), line.reply.size());
        }
    }

    Line line;
    COMMUNICATION link;
    CONTROLLER_DATA data;
    LinkSession session;
};

SimEcuOptions lineWith(double noise, double drop, double late, int lateMs)
{
    SimEcuOptions options;
    options.faults = false;
    options.pacing = true;
    options.noise = noise;
    options.dropProbability = drop;
    options.lateProbability = late;
    options.lateDelayMs = lateMs;
    options.seed = 11;
    return options;
}

struct LineCase
{
    std::string name;
    SimEcuOptions options;
    bool damaged, missing, slow;
    LinkHealth health;
};

// Each fault of the line shows in its own counter, every transmission is settled as
// accepted, damaged or missing, and the health follows.
TEST(LinkStatsOnTheSimulatedLine, EachFaultOfTheLineShowsInItsOwnCounter)
{
    const std::vector<LineCase> cases{
        {"clean", lineWith(0, 0, 0, 0), false, false, false, LinkHealth::Good},
        {"noise", lineWith(0.01, 0, 0, 0), true, true, false, LinkHealth::Poor},
        {"drop", lineWith(0, 0.2, 0, 0), false, true, false, LinkHealth::Poor},
        // Late, but begun within the tick: the tick waits for it.
        {"late", lineWith(0, 0, 0.3, 120), false, false, true, LinkHealth::Poor},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionOnLine run(c.options);
        run.run(400);
        const LinkStats::Figures f = run.session.Stats().figures(run.line.now());
        const LinkStats::Totals& t = f.totals;
        EXPECT_EQ(t.framesSent, 400u);
        // Only the last frame may still be unsettled (missing shows at the next frame).
        const uint64_t settled = t.repliesAccepted + t.repliesDamaged + t.repliesMissing;
        EXPECT_GE(settled, t.framesSent - 1);
        EXPECT_LE(settled, t.framesSent);
        EXPECT_EQ(t.damagedCheckValue + t.damagedEscape + t.damagedLength, t.repliesDamaged);
        EXPECT_EQ(t.repliesDamaged > 0, c.damaged);
        EXPECT_EQ(t.repliesMissing > 0, c.missing);
        EXPECT_EQ(t.linksGivenUp, 0u);
        // A frame goes again exactly when the one before it got no good reply.
        EXPECT_NEAR(double(t.retransmissions), double(t.repliesDamaged + t.repliesMissing), 1.0);
        EXPECT_EQ(run.line.ecu.lineCounts().droppedReplies > 0, c.options.dropProbability > 0);
        EXPECT_EQ(f.roundTrips, LinkStats::RoundTripRing);
        // At 9600 baud the reply's own bytes take most of a healthy round trip.
        EXPECT_GT(f.roundTripMedianMs, 3);
        EXPECT_LT(f.roundTripMedianMs, 60);
        EXPECT_EQ(t.repliesSlow > 0, c.slow);
        EXPECT_EQ(f.roundTripP95Ms > 150, c.slow) << f.roundTripP95Ms;
        EXPECT_NEAR(f.repliesPerSecond, double(t.repliesAccepted) * 1000.0 / double(run.line.now()),
                    0.3);
        EXPECT_EQ(LinkStats::healthOf(f), c.health)
            << "damaged " << f.damagedShare << " missing " << f.missingShare;
    }
}

TEST(LinkStatsOnTheSimulatedLine, ASilentEcuIsGivenUpAndTheLinkShowsNone)
{
    SessionOnLine run(lineWith(0, 0, 0, 0));
    run.run(20);
    ASSERT_EQ(run.session.Stats().health(run.line.now()), LinkHealth::Good);
    run.line.ecu.setDropProbability(1.0);
    run.run(9);
    // Nine ticks (1.35 s) without a reply: not yet gone.
    EXPECT_EQ(run.session.Stats().health(run.line.now()), LinkHealth::Poor);
    run.run(2);
    EXPECT_EQ(run.session.Stats().health(run.line.now()), LinkHealth::None);
    run.run(1);
    EXPECT_EQ(run.session.Stats().totals().linksGivenUp, 1u);
}

// ---- The counters themselves ---------------------------------------------------------------

TEST(LinkStats, SharesAndRateCoverTheLastMinuteOnly)
{
    LinkStats stats;
    // A bad minute: every reply damaged.
    for (int64_t t = 0; t < 60000; t += 150) {
        stats.FrameWritten(t, false);
        stats.ReplyDamaged(t + 40, ReceiveFault::CheckValue);
    }
    EXPECT_NEAR(stats.figures(60000).damagedShare, 1.0, 0.02);
    // Then a good minute: the bad one no longer counts.
    for (int64_t t = 60000; t < 120000; t += 150) {
        stats.FrameWritten(t, false);
        stats.ReplyAccepted(t + 40, 40);
    }
    const LinkStats::Figures f = stats.figures(120000);
    EXPECT_EQ(f.damagedShare, 0.0);
    EXPECT_NEAR(f.repliesPerSecond, 1000.0 / 150, 0.1);
    EXPECT_EQ(f.totals.repliesDamaged, 400u) << "the totals keep everything";
    EXPECT_EQ(LinkStats::healthOf(f), LinkHealth::Good);
}

TEST(LinkStats, RoundTripsComeFromTheLastRingfulLessTheReadingTail)
{
    LinkStats stats;
    stats.SetReplyTailMs(30);
    // Slow exchanges first, pushed out of the ring by the later ones.
    int64_t t = 0;
    for (int i = 0; i < 100; ++i, t += 1000) {
        stats.FrameWritten(t, false);
        stats.ReplyAccepted(t + 30 + 500, 20);
    }
    for (int i = 0; i < LinkStats::RoundTripRing; ++i, t += 150) {
        stats.FrameWritten(t, false);
        // One in ten slow: above the 95th percentile's rank.
        stats.ReplyAccepted(t + 30 + (i % 10 == 9 ? 80 : 10), 5);
        // A second reply to the same frame measures nothing.
        stats.ReplyAccepted(t + 30 + 120, 5);
    }
    const LinkStats::Figures f = stats.figures(t);
    EXPECT_EQ(f.roundTrips, LinkStats::RoundTripRing);
    EXPECT_EQ(f.roundTripMedianMs, 10);
    EXPECT_EQ(f.roundTripP95Ms, 80);
}

TEST(LinkStats, TheLinkIsGoneWithinTwoSecondsOfTheLastGoodReply)
{
    LinkStats stats;
    EXPECT_EQ(stats.health(0), LinkHealth::None) << "nothing heard yet";
    stats.FrameWritten(1000, false);
    stats.ReplyAccepted(1010, 40);
    EXPECT_EQ(stats.health(1010 + LinkStats::NoReplyAfterMs), LinkHealth::Good);
    EXPECT_EQ(stats.health(1011 + LinkStats::NoReplyAfterMs), LinkHealth::None);
}

// ---- The link test ---------------------------------------------------------------------------

// A link test run on the simulated line, as the port driver runs it: a tick every 150 ms,
// the reading let finish, each reply handed over when its read ends.
LinkTestFigures runLinkTest(SimEcuOptions options, int exchanges = 200)
{
    Line line(options);
    LinkTest test(exchanges);
    test.SetReplyTailMs(GapMs);
    for (int64_t ms = 0; !test.Finished() && ms < 10LL * 60 * 1000; ++ms) {
        if (ms % LinkTest::IntervalMs == 0) {
            const LinkTest::Action action = test.OnTick(line.now(), line.reading());
            if (action.kind == LinkTest::Action::Write) {
                line.write(action.bytes, action.count);
                test.OnFrameWritten(line.now());
            }
        }
        if (line.step())
            test.OnReply(line.reply.data(), line.reply.size(), line.now());
    }
    EXPECT_TRUE(test.Finished());
    return test.Figures(line.now());
}

TEST(LinkTest, EachLineGetsTheVerdictThatNamesItsCause)
{
    const struct
    {
        std::string name;
        SimEcuOptions options;
        LinkVerdict verdict;
    } cases[] = {
        {"healthy", lineWith(0, 0, 0, 0), LinkVerdict::Healthy},
        {"silent", lineWith(0, 1.0, 0, 0), LinkVerdict::Silent},
        {"noisy", lineWith(0.005, 0, 0, 0), LinkVerdict::Damaged},
        {"dropping", lineWith(0, 0.1, 0, 0), LinkVerdict::Missing},
        // Later than a frame tick, but within the test's wait: measured, not missing.
        {"late", lineWith(0, 0, 0.1, 400), LinkVerdict::Late},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LinkTestFigures f = runLinkTest(c.options);
        // A silent line ends the test early: its verdict is plain by then.
        EXPECT_EQ(f.exchanges, c.verdict == LinkVerdict::Silent ? LinkTest::SilentExchanges : 200);
        EXPECT_EQ(f.accepted + f.damaged + f.missing, f.exchanges);
        EXPECT_EQ(JudgeLink(f), c.verdict)
            << "accepted " << f.accepted << " damaged " << f.damaged << " missing " << f.missing
            << " late " << f.late << " p95 " << f.roundTripP95Ms;
    }
}

TEST(LinkTest, VerdictsAndExitCodesForWhatTheLineCannotShow)
{
    LinkTestFigures busy;
    busy.portOpened = false;
    busy.portHeld = true;
    LinkTestFigures absent;
    absent.portOpened = false;
    // /dev/null is held by some program too: that it is no serial port is what counts.
    LinkTestFigures device = busy;
    device.notSerial = true;
    // Healthy until the adapter was pulled out: the loss is the verdict, not the figures.
    LinkTestFigures pulled;
    pulled.exchanges = 40;
    pulled.accepted = 40;
    pulled.portLost = true;
    // Replies all damaged: bytes come, so the port and the power are right.
    LinkTestFigures garbage;
    garbage.exchanges = 10;
    garbage.damaged = 10;
    // One glitch is chance, not a fault, even in a short test.
    LinkTestFigures glitch;
    glitch.exchanges = 20;
    glitch.accepted = 19;
    glitch.missing = 1;
    const struct
    {
        LinkTestFigures figures;
        LinkVerdict verdict;
        int exitCode;
    } cases[] = {
        {busy, LinkVerdict::PortBusy, 2},
        {absent, LinkVerdict::PortMissing, 2},
        {device, LinkVerdict::NotSerial, 2},
        {pulled, LinkVerdict::PortLost, 1},
        {garbage, LinkVerdict::Damaged, 1},
        {glitch, LinkVerdict::Healthy, 0},
        {LinkTestFigures{}, LinkVerdict::Silent, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JudgeLink(c.figures), c.verdict);
        EXPECT_EQ(LinkVerdictExitCode(JudgeLink(c.figures)), c.exitCode);
    }
}

} // namespace
