#pragma once

#include "model/NodePath.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The installer's changes of this connection, in order, so that each can be taken back and
// made again. A change is a node written to the ECU with the block bytes it covered before
// and after. Taking one back puts its old bytes into the block and names the node to send:
// the caller sends it through the ordinary change path, so an undo obeys every rule a change
// does and is not itself recorded as a new change.
class ChangeStack
{
public:
    struct Change
    {
        NodePath node;
        std::vector<uint16_t> offsets; // block offsets the node covers
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
    };

    // Oldest changes are forgotten beyond this many.
    static constexpr size_t Capacity = 500;

    // A change of `node` from the block `before` to the block `after` (whole blocks). A change
    // that alters none of the node's bytes is not recorded; a change after an undo drops the
    // changes that could have been redone.
    void Record(NodePath node, const uint8_t* before, const uint8_t* after);

    // Writes the newest change's old bytes into `block`; the node to send, or nothing when
    // there is nothing to undo.
    std::optional<NodePath> Undo(uint8_t* block);
    // Writes the newest undone change's new bytes into `block`.
    std::optional<NodePath> Redo(uint8_t* block);

    size_t UndoCount() const { return m_applied; }
    size_t RedoCount() const { return m_changes.size() - m_applied; }
    // Every change still in effect, oldest first (those beyond UndoCount() were undone).
    const std::vector<Change>& Changes() const { return m_changes; }
    void Clear();

private:
    std::vector<Change> m_changes;
    size_t m_applied = 0;
};
