#pragma once

#include "link/Communication.h"
#include "link/LinkStats.h"

#include <cstddef>
#include <cstdint>

// What a link test concluded, and so what the installer should check.
enum class LinkVerdict
{
    Healthy,
    PortMissing, // the port cannot be opened: it does not exist or access is refused
    PortBusy,    // another program holds the port
    NotSerial,   // the name is no serial port (/dev/null, a file)
    PortLost,    // the port went away during the test (an adapter pulled out)
    Silent,      // not one reply
    Damaged,     // replies come, but damaged
    Late,        // replies come late or in bursts
    Missing,     // some replies never come
};

// The figures a verdict is drawn from.
struct LinkTestFigures
{
    bool portOpened = true;
    bool portHeld = false;  // the system names another program holding the port
    bool notSerial = false; // the name is a device or file but no serial port
    bool portLost = false;  // the port went away after it was opened
    int exchanges = 0;
    int accepted = 0;
    int damaged = 0;
    int missing = 0;
    // Replies whose round trip, less the time their own bytes take on the line, passed
    // LinkStats::SlowExcessMs.
    int late = 0;
    int roundTripMedianMs = -1;
    int roundTripP95Ms = -1;
};

// Shares of the exchanges above which a fault, not chance, is the likely cause; a single
// event is never enough. Late replies get the widest margin: a busy PC delays a few too.
struct LinkVerdictLimits
{
    static constexpr double Damaged = 0.02;
    static constexpr double Late = 0.03;
    static constexpr double Missing = 0.02;
    static constexpr int Events = 2;
};

LinkVerdict JudgeLink(const LinkTestFigures& figures);
// 0 healthy, 1 not healthy (a port that went away too), 2 the port could not be opened.
int LinkVerdictExitCode(LinkVerdict verdict);

// One link test: a fixed number of reads of the poll node at the frame interval, stop and
// wait, each reply awaited up to ReplyTimeoutMs so a late reply is measured, not lost. The
// caller moves the bytes and the time: `OnTick` every IntervalMs says what to do.
class LinkTest
{
public:
    static constexpr int IntervalMs = 150;
    // About thirty seconds at the frame interval.
    static constexpr int DefaultExchanges = 200;
    static constexpr int ReplyTimeoutMs = 1000;
    // Not a byte back after this many exchanges: the verdict is plain, the test ends.
    static constexpr int SilentExchanges = 10;

    struct Action
    {
        enum Kind
        {
            Wait,
            Write,
            Finished,
        } kind = Wait;
        const uint8_t* bytes = nullptr;
        size_t count = 0;
    };

    explicit LinkTest(int exchanges = DefaultExchanges);
    void SetReplyTailMs(int ms) { m_stats.SetReplyTailMs(ms); }

    // `reading`: a reply is coming in now and must be let finish.
    Action OnTick(int64_t nowMs, bool reading);
    void OnFrameWritten(int64_t nowMs);
    // The bytes read after the first flag following the frame.
    void OnReply(const uint8_t* bytes, size_t count, int64_t nowMs);

    bool Finished() const { return m_finished; }
    int Exchanges() const { return m_exchanges; }
    int ExchangesDone() const { return m_done; }
    LinkTestFigures Figures(int64_t nowMs) const;

private:
    COMMUNICATION m_link;
    LinkStats m_stats;
    int m_exchanges;
    int m_done = 0;
    int64_t m_writtenMs = -1;
    bool m_awaiting = false;
    bool m_finished = false;
};
