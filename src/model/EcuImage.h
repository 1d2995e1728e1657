#pragma once

#include "model/Change.h"
#include "model/Controller_data.h"
#include "model/NodePath.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <vector>

// What the ECU holds and what the installer wants, byte by byte: the bytes the ECU confirmed
// (by a read reply or an acknowledgement, and whether they are known in this connection),
// the bytes the installer wants, which of those the ECU still owes, and the changes of this
// connection. Every edit passes `Edit` and becomes one `Change`; a reply updates the
// confirmed bytes only. The block (`CONTROLLER_DATA`) is the screens' view of the wanted
// bytes: windows write into it and call `Edit`, and the image puts the wanted bytes back into
// it wherever a reply or an undo moves them.
class EcuImage
{
public:
    using ByteMask = std::bitset<CONTROLLER_DATA::BlockSize>;
    using Bytes = std::array<uint8_t, CONTROLLER_DATA::BlockSize>;
    // Oldest changes are forgotten beyond this many.
    static constexpr size_t Capacity = 500;

    explicit EcuImage(CONTROLLER_DATA& data);

    // The screen changed the node in the block: the bytes that differ from the wanted ones
    // become one change, owed to the ECU. Nothing when no byte differs.
    std::optional<Change> Edit(NodePath node, ChangeSource source);

    // What undo (redo) of `source` would take back (make again), without doing it; null when
    // there is none.
    const Change* NextUndo(ChangeSource source) const;
    const Change* NextRedo(ChangeSource source) const;
    // The settings and cells whose bytes are no longer what `change` left (undo) or found
    // (redo): the ECU's confirmed bytes (an autocalibration, a read after a reconnect) or
    // a later change. The installer is asked before they are overwritten.
    std::vector<ChangedValue> Overwrites(const Change& change, bool undo) const;
    // Takes back (makes again) the newest change of `source`: only its own offsets. The change
    // taken back, or nothing.
    std::optional<Change> Undo(ChangeSource source);
    std::optional<Change> Redo(ChangeSource source);
    // Edits between these are one operation (a whole configuration written): one undo takes
    // all of them back.
    void BeginOperation() { m_joining = true; }
    void EndOperation()
    {
        m_joining = false;
        m_joinedOperation = 0;
    }
    // Every change of this connection, oldest first (undone ones marked).
    const std::vector<Change>& Changes() const { return m_changes; }

    // A write of the node is about to go: what it carries (the block's node bytes).
    void Sending(NodePath node);
    // The ECU acknowledged the write of the node: its bytes are confirmed. The confirmed
    // bytes that changed, as one change record (empty offsets when none did).
    Change Acknowledged(NodePath node);
    // A read reply was parsed into the block: the ECU's bytes are confirmed, and bytes still
    // owed to the ECU are put back.
    void Parsed(NodePath node);

    // The link was lost: no group counts as read until it is read again.
    void LinkLost();
    // The owed bytes are dropped: the block takes back the ECU's values where known, and
    // the changes can no longer be taken back.
    void Discard();
    // Another ECU, or the changes no longer matter: the changes are forgotten.
    void ForgetChanges() { m_changes.clear(); }
    // Forgets what is owed and the changes, the block as it is (the program is closing).
    void Clear();

    bool GroupRead(uint8_t group) const
    {
        return group < m_groupsRead.size() && m_groupsRead.test(group);
    }
    // Whether the node still owes the ECU any byte.
    bool NodeOwed(NodePath node) const;
    const ByteMask& Owed() const { return m_owed; }
    const ByteMask& Known() const { return m_known; }
    const Bytes& Confirmed() const { return m_confirmed; }
    const Bytes& Wanted() const { return m_wanted; }
    // Every owed setting and map cell, the ECU's value beside the wanted one; a value set
    // back to what the ECU holds is no change and is left out.
    std::vector<ChangedValue> DescribeOwed() const;

private:
    Change* newest(ChangeSource source, bool undone);
    std::optional<Change> takeBack(ChangeSource source, bool undo);
    void applyBytes(const Change& change, const std::vector<uint8_t>& bytes, bool undo);

    CONTROLLER_DATA& m_data;
    Bytes m_confirmed{};
    Bytes m_wanted{};
    // What the write on its way carries.
    Bytes m_sent{};
    ByteMask m_known;
    ByteMask m_owed;
    std::bitset<11> m_groupsRead;
    std::vector<Change> m_changes;
    uint32_t m_nextOperation = 1;
    bool m_joining = false;
    uint32_t m_joinedOperation = 0;
};
