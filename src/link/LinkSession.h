#pragma once

#include "link/Communication.h"
#include "link/LinkStats.h"
#include "link/Outbox.h"
#include "model/EcuImage.h"
#include "model/NodePath.h"
#include "model/Nodes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class CONTROLLER_DATA;

// The PC side of one conversation with the ECU, by stop-and-wait: what to write at each
// frame tick, what a reply means, when the link is given up and which nodes the download
// reads. Plain calls in, plain results out: the caller owns the port and the timers.
class LinkSession
{
public:
    static constexpr int MaxUnansweredTransmissions = 10;
    static constexpr int DownloadStartTick = 5;
    static constexpr int DownloadSteps = 5;
    // A reply of this many bytes or fewer cannot be a frame.
    static constexpr int ShortestReply = 4;
    static constexpr std::array<NodePath, 4> DownloadNodes{Nodes::Configuration, Nodes::Calibration,
                                                           Nodes::ErrorList, Nodes::Identity};

    struct Tick
    {
        // Too many transmissions went unanswered: reset the link, write nothing.
        bool giveUp = false;
        // The frame to write (the head of the queue) when not giving up.
        const FRAME_RECORD* frame = nullptr;
        // The connection has lasted long enough for the configuration download to start.
        bool startDownload = false;
    };

    enum class ReplyKind
    {
        Ignored,
        WriteAcknowledged,
        ReadData,
        PasswordRequired,
        WrongVersion,
    };

    struct Reply
    {
        ReplyKind kind = ReplyKind::Ignored;
        // For ReadData: the reply id of the node that was read (5.9.0 gives 590).
        int replyId = 0;
        // The node read, or the node whose write was acknowledged.
        NodePath path{};
        // A read reply that answered the request at the head (not a late one).
        bool answered = false;
    };

    struct DownloadStep
    {
        bool finished = false;
        NodePath node{};
        int percent = 0;
    };

    LinkSession(COMMUNICATION& link, CONTROLLER_DATA& data);

    // What screens ask for. A change is kept by node until the ECU acknowledges it; a command
    // keeps the bytes it had when given; all go in the order they were asked for.
    bool Change(NodePath path, ChangeSource source = ChangeSource::Other);
    // The newest change of `source` taken back, or made again, sent as a change; the change,
    // or nothing.
    std::optional<::Change> Undo(ChangeSource source);
    std::optional<::Change> Redo(ChangeSource source);
    bool Command(NodePath path);
    bool Read(NodePath path);
    // Ahead of everything queued, even of changes kept over a lost link: a password, and the
    // read of the challenge right behind the request for it.
    void CommandFirst(NodePath path);
    void CommandThenReadFirst(NodePath command, NodePath read);
    Outbox& Pending() { return m_outbox; }
    const Outbox& Pending() const { return m_outbox; }
    // What the ECU holds and what the installer wants.
    EcuImage& Image() { return m_image; }
    const EcuImage& Image() const { return m_image; }
    // The installer chose what happens to changes kept over a lost link.
    void SendHeld();
    void DiscardHeld();

    // The frame tick. Queues a read of the poll node when nothing else is waiting.
    Tick OnTick();
    // The frame of the last tick was handed to the line; the next flag event is its reply.
    void OnFrameWritten()
    {
        m_flagEvents = 0;
        m_stats.FrameWritten(now(), m_noReply > 1);
    }
    // A reply being read was cut off (the port closed): flags until the next frame are stray.
    void OnReadAbandoned() { m_flagEvents = 1; }
    // A flag character came in; true only for the first one after a transmission.
    bool OnFlagEvent() { return m_flagEvents++ == 0; }
    // Interprets the bytes read after a flag event; a data reply goes into the block.
    Reply OnReplyBytes(const uint8_t* bytes, size_t count);
    // The download timer's step: the next node for the caller to read, or the end.
    DownloadStep OnDownloadTick();
    // Forgets the conversation: not connected, queue cleared, nothing awaited.
    void Reset();
    // The ECU turned to a password exchange: not connected until it answers again.
    void Disconnect() { m_connected = false; }
    // A new connection attempt: the download waits for its fifth tick again. (What was read
    // stays read unless the link was given up: `Reset` forgets it.)
    void Restart() { m_connectionTicks = 0; }
    // The program is closing: everything back to its initial state.
    void Clear();

    bool Connected() const { return m_connected; }
    int NoReplyCount() const { return m_noReply; }
    int ConnectionTicks() const { return m_connectionTicks; }
    int DownloadStepNumber() const { return m_downloadStep; }

    // The counters of the link; their times come from `clock` (milliseconds).
    void SetClock(std::function<int64_t()> clock) { m_clock = std::move(clock); }
    LinkStats& Stats() { return m_stats; }
    const LinkStats& Stats() const { return m_stats; }
    int64_t now() const { return m_clock ? m_clock() : 0; }

private:
    // The frame at the head of the queue is of this kind.
    bool headIs(uint8_t code) const;

    COMMUNICATION& m_link;
    CONTROLLER_DATA& m_data;
    EcuImage m_image;
    Outbox m_outbox;
    bool m_connected = false;
    int m_noReply = 0;
    int m_flagEvents = 0;
    int m_connectionTicks = 0;
    int m_downloadStep = 0;
    LinkStats m_stats;
    std::function<int64_t()> m_clock;
};
