#pragma once

#include "model/Change.h"
#include "model/Controller_data.h"
#include "model/EcuImage.h"
#include "model/NodePath.h"
#include "model/Nodes.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

class COMMUNICATION;

// What the PC still owes the ECU, in the order it was asked for: changes by node (merged, and
// built from the block when their turn comes, so the ECU gets the latest value once),
// commands (their bytes taken when given: a command means what it meant then) and reads.
// Which bytes are owed, what the ECU confirmed and the changes to undo are the image's
// (model/EcuImage): the box tells it what was sent, acknowledged and read. Entries move into
// the link's frame queue in order as it has room. Fixed storage.
class Outbox
{
public:
    static constexpr int Capacity = 64;
    static constexpr int CommandBytes = CONTROLLER_DATA::SerializeBufferSize;

    enum class Kind : uint8_t
    {
        Change,
        Command,
        Read,
    };

    struct Entry
    {
        Kind kind = Kind::Read;
        NodePath path{};
        // In the link's frame queue.
        bool queued = false;
        // Written to the line at least once: a later change goes behind it, not into it.
        bool sent = false;
        // Goes even while the box is held (the end of a test, a password for a locked ECU).
        bool urgent = false;
        uint16_t length = 0;
        std::array<uint8_t, CommandBytes> bytes{};
    };

    // Writes to these nodes are actions (tests, error deletion, store, passwords, switching,
    // autocalibration control), not settings: they keep their bytes and are never merged.
    static bool IsCommand(NodePath path);
    static constexpr uint8_t NoTest = Codes::NoTest;

    Outbox(CONTROLLER_DATA& data, EcuImage& image);

    // The installer changed the node in the block: the image records the change (made in
    // `source`) and the node is owed. False only when nothing could hold it.
    bool Change(NodePath path, ChangeSource source = ChangeSource::Other);
    // Takes back (makes again) the newest change of `source`: its own bytes go back into the
    // block and the node is owed to the ECU like any change, under the same rules; a change
    // taken back before it reached the ECU leaves nothing owed and sends nothing. The change,
    // or nothing when there was nothing to take back.
    std::optional<::Change> Undo(ChangeSource source);
    std::optional<::Change> Redo(ChangeSource source);
    // Takes the node's bytes now. False when full.
    bool Command(NodePath path);
    // A read; one still waiting for the same node is not repeated.
    bool Read(NodePath path);
    // Ahead of everything else, even while held: what the ECU must hear before anything
    // queued (a password). The frame queue is given back: call `Pump` after.
    void CommandFirst(NodePath path);
    void ReadFirst(NodePath path);
    // The frame queue was cleared: reads go, writes wait to be queued again.
    void Unqueue();
    // Entries the box moved into the frame queue but the queue no longer holds were taken by
    // its owner directly: they are done.
    void Resync(const COMMUNICATION& link);

    // Moves what may go now into the frame queue, in order, while it has room. While held,
    // only reads and the end of a test go; a change to a group that has not been read in
    // this connection waits for that read, and nothing written after it passes it.
    void Pump(COMMUNICATION& link);
    // The frame at the head of the queue is about to be written: a change not yet sent is
    // built again from the block. Returns true when the head belongs to this box.
    bool PrepareHead(COMMUNICATION& link);
    // The head frame was answered (a write acknowledged or a read replied to) and leaves the
    // queue. False when the head was not one of ours (a poll).
    bool Completed(uint8_t code, NodePath path);
    // The ECU refused the head frame (it wants its password): a read or a refused password
    // is dropped, any other write waits to go again.
    void HeadRefused(uint8_t code, NodePath path);
    // A read reply was parsed into the block: the image confirms the ECU's bytes and puts
    // back those still owed.
    void AfterParse(NodePath path);
    // The bytes of the last write the ECU acknowledged, as the image holds them now (for a
    // change: the confirmed bytes of its node; for a command: what it carried).
    const uint8_t* AcknowledgedBytes() const { return m_acknowledged.data(); }
    size_t AcknowledgedLength() const { return m_acknowledgedLength; }
    // What the last acknowledgement changed in the ECU's confirmed bytes (no offsets: nothing).
    const ::Change& AcknowledgedChange() const { return m_acknowledgedChange; }

    // The link was given up: reads are dropped (the download reads again); changes and
    // commands wait for the installer (held); a running test is ended first thing.
    void LinkLost();
    bool Held() const { return m_held; }
    void Release() { m_held = false; }
    // Drops every change and command (not the end of a test); the block takes back the
    // ECU's values where they are known.
    void Discard();
    // Forgets everything owed, the block as it is (the program is closing).
    void Clear();

    bool GroupRead(uint8_t group) const { return m_image.GroupRead(group); }
    int Count() const { return m_count; }
    const Entry& At(int i) const { return m_entries[index(i)]; }
    // Changes and commands that have not reached the ECU yet.
    int PendingWrites() const;
    // An end of test waits for its acknowledgement.
    bool TestEnding() const;
    // The ECU acknowledged a test that has not been ended.
    bool TestRunning() const { return m_testRunning; }

private:
    size_t index(int i) const { return size_t((m_head + i) % Capacity); }
    Entry& entry(int i) { return m_entries[index(i)]; }
    Entry* push(Kind kind, NodePath path);
    void pushFront(const Entry& e);
    Entry command(NodePath path);
    void remove(int i);
    int firstQueued() const;
    bool mayWrite(const Entry& e) const;
    bool isEndTest(const Entry& e) const;
    void dropUnsent(NodePath path);
    void oweParts(uint32_t operation);
    bool queueChange(NodePath path);

    CONTROLLER_DATA& m_data;
    EcuImage& m_image;
    std::array<Entry, Capacity> m_entries{};
    int m_head = 0;
    int m_count = 0;
    bool m_held = false;
    bool m_testRunning = false;
    std::array<uint8_t, CommandBytes> m_acknowledged{};
    size_t m_acknowledgedLength = 0;
    ::Change m_acknowledgedChange;
    // Builds a node's payload from the confirmed bytes.
    CONTROLLER_DATA m_scratch;
};
