#include "model/EcuImage.h"

#include <algorithm>
#include <cstring>

namespace {

EcuImage::ByteMask nodeMask(NodePath node)
{
    EcuImage::ByteMask mask;
    CONTROLLER_DATA::MarkNode(node, mask);
    return mask;
}

} // namespace

EcuImage::EcuImage(CONTROLLER_DATA& data) : m_data(data)
{
    std::memcpy(m_wanted.data(), m_data.Bytes(), m_wanted.size());
}

std::optional<Change> EcuImage::Edit(NodePath node, ChangeSource source)
{
    const ByteMask mask = nodeMask(node);
    const uint8_t* block = m_data.Bytes();
    Change change;
    change.node = node;
    change.source = source;
    for (size_t b = 0; b < mask.size(); ++b) {
        if (!mask.test(b) || block[b] == m_wanted[b])
            continue;
        change.offsets.push_back(uint16_t(b));
        change.before.push_back(m_wanted[b]);
        change.after.push_back(block[b]);
        m_wanted[b] = block[b];
        m_owed.set(b);
    }
    if (change.offsets.empty())
        return std::nullopt;
    change.operation = m_joinedOperation != 0 ? m_joinedOperation : m_nextOperation++;
    if (m_joining)
        m_joinedOperation = change.operation;
    // A new change of a window drops what that window could have made again.
    std::erase_if(m_changes, [source](const Change& c) { return c.source == source && c.undone; });
    if (m_changes.size() == Capacity)
        m_changes.erase(m_changes.begin());
    m_changes.push_back(change);
    return change;
}

Change* EcuImage::newest(ChangeSource source, bool undone)
{
    if (undone) {
        // A window's undone changes follow its last one in effect: the oldest of them was
        // taken back last.
        for (Change& c : m_changes)
            if (c.source == source && c.undone)
                return &c;
        return nullptr;
    }
    for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it)
        if (it->source == source && !it->undone)
            return &*it;
    return nullptr;
}

const Change* EcuImage::NextUndo(ChangeSource source) const
{
    return const_cast<EcuImage*>(this)->newest(source, false);
}

const Change* EcuImage::NextRedo(ChangeSource source) const
{
    return const_cast<EcuImage*>(this)->newest(source, true);
}

std::vector<ChangedValue> EcuImage::Overwrites(const Change& change, bool undo) const
{
    std::vector<uint16_t> moved;
    Bytes then = m_wanted;
    for (const Change& part : m_changes) {
        if (part.operation != change.operation || part.undone != !undo)
            continue;
        const std::vector<uint8_t>& expected = undo ? part.after : part.before;
        const std::vector<uint8_t>& target = undo ? part.before : part.after;
        for (size_t i = 0; i < part.offsets.size(); ++i) {
            const uint16_t at = part.offsets[i];
            // A read puts the ECU's bytes into the wanted ones wherever nothing is owed, so
            // the wanted bytes tell both a later change and what the ECU did on its own.
            if (m_wanted[at] == expected[i])
                continue;
            moved.push_back(at);
            then[at] = target[i];
        }
    }
    std::sort(moved.begin(), moved.end());
    return DescribeBytes(m_wanted.data(), then.data(), moved);
}

void EcuImage::applyBytes(const Change& change, const std::vector<uint8_t>& bytes, bool undo)
{
    uint8_t* block = m_data.Bytes();
    for (size_t i = 0; i < change.offsets.size(); ++i) {
        const uint16_t at = change.offsets[i];
        m_wanted[at] = bytes[i];
        block[at] = bytes[i];
        if (m_known.test(at)) {
            m_owed.set(at, m_confirmed[at] != bytes[i]);
            continue;
        }
        // Not read in this connection. A change taken back before it ever reached the ECU
        // leaves the byte to the ECU (the read fills it in) unless another change in effect
        // still wants it: the program's default never goes out in its place.
        bool wanted = !undo || change.acknowledged;
        for (const Change& other : m_changes)
            if (&other != &change && !other.undone &&
                std::binary_search(other.offsets.begin(), other.offsets.end(), at))
                wanted = true;
        m_owed.set(at, wanted);
    }
}

std::optional<Change> EcuImage::takeBack(ChangeSource source, bool undo)
{
    const Change* newestPart = newest(source, !undo);
    if (!newestPart)
        return std::nullopt;
    // Every part of the operation (a load writes both groups) goes back together.
    Change whole = *newestPart;
    whole.offsets.clear();
    whole.before.clear();
    whole.after.clear();
    for (Change& part : m_changes) {
        if (part.operation != whole.operation || part.undone != !undo)
            continue;
        part.undone = undo;
        applyBytes(part, undo ? part.before : part.after, undo);
        part.acknowledged = false;
        whole.offsets.insert(whole.offsets.end(), part.offsets.begin(), part.offsets.end());
        whole.before.insert(whole.before.end(), part.before.begin(), part.before.end());
        whole.after.insert(whole.after.end(), part.after.begin(), part.after.end());
    }
    whole.undone = undo;
    return whole;
}

std::optional<Change> EcuImage::Undo(ChangeSource source)
{
    return takeBack(source, true);
}

std::optional<Change> EcuImage::Redo(ChangeSource source)
{
    return takeBack(source, false);
}

void EcuImage::Sending(NodePath node)
{
    const ByteMask mask = nodeMask(node);
    const uint8_t* block = m_data.Bytes();
    for (size_t b = 0; b < mask.size(); ++b)
        if (mask.test(b))
            m_sent[b] = block[b];
}

Change EcuImage::Acknowledged(NodePath node)
{
    const ByteMask mask = nodeMask(node);
    Change confirmed;
    confirmed.node = node;
    for (size_t b = 0; b < mask.size(); ++b) {
        if (!mask.test(b))
            continue;
        if (!m_known.test(b) || m_confirmed[b] != m_sent[b]) {
            confirmed.offsets.push_back(uint16_t(b));
            confirmed.before.push_back(m_confirmed[b]);
            confirmed.after.push_back(m_sent[b]);
        }
        m_confirmed[b] = m_sent[b];
        m_known.set(b);
        // Changed again (or taken back) while this write was on its way: still owed.
        m_owed.set(b, m_wanted[b] != m_sent[b]);
    }
    for (Change& c : m_changes) {
        if (c.acknowledged || !(c.node == node))
            continue;
        const std::vector<uint8_t>& stands = c.undone ? c.before : c.after;
        bool all = true;
        for (size_t i = 0; i < c.offsets.size() && all; ++i)
            all = m_confirmed[c.offsets[i]] == stands[i];
        c.acknowledged = all;
    }
    return confirmed;
}

void EcuImage::Parsed(NodePath node)
{
    const ByteMask mask = nodeMask(node);
    uint8_t* block = m_data.Bytes();
    for (size_t b = 0; b < mask.size(); ++b) {
        if (!mask.test(b))
            continue;
        m_confirmed[b] = block[b];
        m_known.set(b);
        if (m_owed.test(b))
            block[b] = m_wanted[b];
        else
            m_wanted[b] = block[b];
    }
    if (node.b == 0 && node.c == 0 && node.a < m_groupsRead.size())
        m_groupsRead.set(node.a);
}

void EcuImage::LinkLost()
{
    // Nothing may be written to a group until it is read again; the confirmed bytes stay as
    // the ECU last said them, for the kept-changes question.
    m_groupsRead.reset();
}

void EcuImage::Discard()
{
    uint8_t* block = m_data.Bytes();
    for (size_t b = 0; b < m_owed.size(); ++b) {
        if (!m_owed.test(b))
            continue;
        if (m_known.test(b))
            block[b] = m_wanted[b] = m_confirmed[b];
    }
    m_owed.reset();
    m_changes.clear();
}

void EcuImage::Clear()
{
    m_owed.reset();
    m_changes.clear();
    std::memcpy(m_wanted.data(), m_data.Bytes(), m_wanted.size());
}

bool EcuImage::NodeOwed(NodePath node) const
{
    return (nodeMask(node) & m_owed).any();
}

std::vector<ChangedValue> EcuImage::DescribeOwed() const
{
    std::vector<uint16_t> offsets;
    std::vector<bool> known;
    for (size_t b = 0; b < m_owed.size(); ++b)
        if (m_owed.test(b)) {
            offsets.push_back(uint16_t(b));
            known.push_back(m_known.test(b));
        }
    return DescribeBytes(m_confirmed.data(), m_wanted.data(), offsets, &known);
}
