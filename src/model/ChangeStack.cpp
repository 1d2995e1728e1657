/*
 * Keeps a linear undo history: m_changes holds recorded changes and m_applied counts those in
 * effect. Undo steps it down and writes before bytes; Redo steps it up and writes after bytes.
 */
#include "model/ChangeStack.h"

#include "model/Controller_data.h"

#include <bitset>

void ChangeStack::Record(NodePath node, const uint8_t* before, const uint8_t* after)
{
    // MarkNode gives every byte the node covers, so all of them are stored, not only those that
    // differ.
    std::bitset<CONTROLLER_DATA::BlockSize> marked;
    CONTROLLER_DATA::MarkNode(node, marked);
    Change change{node, {}, {}, {}};
    bool differs = false;
    for (size_t i = 0; i < marked.size(); ++i)
        if (marked.test(i)) {
            change.offsets.push_back(uint16_t(i));
            change.before.push_back(before[i]);
            change.after.push_back(after[i]);
            differs = differs || before[i] != after[i];
        }
    if (!differs)
        return;
    // Truncating to m_applied drops the redoable changes; at Capacity the oldest is erased before
    // the push, so at most 500 are kept.
    m_changes.resize(m_applied);
    if (m_changes.size() == Capacity)
        m_changes.erase(m_changes.begin());
    m_changes.push_back(std::move(change));
    m_applied = m_changes.size();
}

std::optional<NodePath> ChangeStack::Undo(uint8_t* block)
{
    if (m_applied == 0)
        return std::nullopt;
    const Change& change = m_changes[--m_applied];
    for (size_t i = 0; i < change.offsets.size(); ++i)
        block[change.offsets[i]] = change.before[i];
    return change.node;
}

std::optional<NodePath> ChangeStack::Redo(uint8_t* block)
{
    if (m_applied == m_changes.size())
        return std::nullopt;
    const Change& change = m_changes[m_applied++];
    for (size_t i = 0; i < change.offsets.size(); ++i)
        block[change.offsets[i]] = change.after[i];
    return change.node;
}

void ChangeStack::Clear()
{
    m_changes.clear();
    m_applied = 0;
}
