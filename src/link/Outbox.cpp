/*
 * Keeps the ordered list of writes and reads the screens ask for, in a fixed ring of entries, and
 * feeds it into the link's frame queue. Pump hands entries to COMMUNICATION in order. PrepareHead
 * refreshes a change's bytes just before its first transmission. When the reply comes, Completed
 * or HeadRefused settles the matching first queued entry. Changes are serialized from the current
 * data each time they go out, while commands keep the bytes they had when given. EcuImage is told
 * of every edit, send, acknowledgement and loss, and LinkLost holds non-urgent writes until the
 * hold is lifted.
 */
#include "link/Outbox.h"

#include "link/Communication.h"
#include "model/Nodes.h"

#include <cstring>

Outbox::Outbox(CONTROLLER_DATA& data, EcuImage& image) : m_data(data), m_image(image) {}

bool Outbox::IsCommand(NodePath path)
{
    return path.a == 3 || path.a == 4 || path.a == 5 || (path.a == 2 && path.b == 4);
}

bool Outbox::isEndTest(const Entry& e) const
{
    // An end of test is a command to the test element whose first byte is NoTest.
    return e.kind == Kind::Command && e.path == Nodes::TestElement && e.length >= 1 &&
           e.bytes[0] == NoTest;
}

Outbox::Entry* Outbox::push(Kind kind, NodePath path)
{
    // A full ring refuses the entry, and callers turn the null into false.
    if (m_count == Capacity)
        return nullptr;
    Entry& e = m_entries[index(m_count)];
    e = Entry{};
    e.kind = kind;
    e.path = path;
    ++m_count;
    return &e;
}

void Outbox::pushFront(const Entry& e)
{
    // On a full ring the last entry is dropped to make room, so an urgent entry always gets in at
    // the front.
    if (m_count == Capacity)
        --m_count;
    m_head = (m_head + Capacity - 1) % Capacity;
    m_entries[size_t(m_head)] = e;
    ++m_count;
}

void Outbox::remove(int i)
{
    // Removing the head just advances it. Any other entry is closed up by shifting the later ones
    // down, which keeps their order.
    if (i == 0) {
        m_head = (m_head + 1) % Capacity;
    } else {
        for (int j = i; j + 1 < m_count; ++j)
            entry(j) = entry(j + 1);
    }
    --m_count;
}

bool Outbox::Change(NodePath path, ChangeSource source)
{
    // A path that names nothing goes out as it always has, empty, once: the walk says why.
    if (CONTROLLER_DATA::NodeSize(path) == 0)
        return Command(path);
    // The edit goes into the image first. The queue entry only names the node; its bytes are
    // serialized when it is sent.
    m_image.Edit(path, source);
    return queueChange(path);
}

std::optional<::Change> Outbox::Undo(ChangeSource source)
{
    std::optional<::Change> change = m_image.Undo(source);
    if (change)
        oweParts(change->operation);
    return change;
}

std::optional<::Change> Outbox::Redo(ChangeSource source)
{
    std::optional<::Change> change = m_image.Redo(source);
    if (change)
        oweParts(change->operation);
    return change;
}

// Each node touched by the undone or redone operation is queued again if the image still owes it
// to the ECU. Otherwise any of its changes not yet handed to the link are dropped.
void Outbox::oweParts(uint32_t operation)
{
    for (const ::Change& part : m_image.Changes()) {
        if (part.operation != operation)
            continue;
        if (m_image.NodeOwed(part.node))
            queueChange(part.node);
        else
            dropUnsent(part.node);
    }
}

void Outbox::dropUnsent(NodePath path)
{
    for (int i = m_count - 1; i >= 0; --i) {
        const Entry& e = At(i);
        // Entries already handed to the link or sent are kept, because their frames are already
        // queued or on the line.
        if (e.kind == Kind::Change && e.path == path && !e.queued && !e.sent)
            remove(i);
    }
}

bool Outbox::queueChange(NodePath path)
{
    // Merged into a change of the same node still waiting for its turn, unless a command
    // given since stands between them: a command is never overtaken by a later change.
    for (int i = m_count - 1; i >= 0; --i) {
        const Entry& e = At(i);
        if (e.kind == Kind::Command)
            break;
        if (e.kind == Kind::Change && e.path == path && !e.sent)
            return true;
    }
    if (push(Kind::Change, path))
        return true;
    // When the ring is full, an unsent change of this node anywhere in the queue, even behind a
    // command, still carries the edit, because its bytes are taken at send time. With no such
    // change the request is refused.
    for (int i = 0; i < m_count; ++i)
        if (At(i).kind == Kind::Change && At(i).path == path && !At(i).sent)
            return true;
    return false;
}

Outbox::Entry Outbox::command(NodePath path)
{
    Entry e;
    e.kind = Kind::Command;
    e.path = path;
    const int32_t count = m_data.SerializeNode(path);
    e.length = uint16_t(count);
    // The bytes are copied now, so a command goes out as it was when given even if the data
    // changes before its turn.
    std::memcpy(e.bytes.data(), m_data.SerializeBuffer(), size_t(count));
    return e;
}

bool Outbox::Command(NodePath path)
{
    if (m_count == Capacity)
        return false;
    Entry e = command(path);
    *push(Kind::Command, path) = e;
    return true;
}

void Outbox::CommandFirst(NodePath path)
{
    // Unqueue lets the urgent entry reach the link ahead of frames already handed over.
    Unqueue();
    Entry e = command(path);
    e.urgent = true;
    pushFront(e);
}

void Outbox::ReadFirst(NodePath path)
{
    Unqueue();
    Entry e;
    e.kind = Kind::Read;
    e.path = path;
    e.urgent = true;
    pushFront(e);
}

void Outbox::Unqueue()
{
    // Entries the link already holds are taken back. Non-urgent reads are dropped; every other
    // entry is marked unqueued and unsent, so Pump hands it over again behind the urgent one.
    for (int i = m_count - 1; i >= 0; --i) {
        Entry& e = entry(i);
        if (!e.queued)
            continue;
        if (e.kind == Kind::Read && !e.urgent) {
            remove(i);
        } else {
            e.queued = false;
            e.sent = false;
        }
    }
}

bool Outbox::Read(NodePath path)
{
    // An unsent read of the same node already covers this one.
    for (int i = 0; i < m_count; ++i)
        if (At(i).kind == Kind::Read && At(i).path == path && !At(i).sent)
            return true;
    return push(Kind::Read, path) != nullptr;
}

bool Outbox::mayWrite(const Entry& e) const
{
    // While a lost link holds writes, only urgent ones go.
    if (m_held && !e.urgent)
        return false;
    // Groups the download reads are never written from defaults: until the group has been
    // read in this connection, the bytes the installer did not change are not the ECU's.
    if (e.kind == Kind::Change && (e.path.a == 1 || e.path.a == 2) && !GroupRead(e.path.a))
        return false;
    return true;
}

void Outbox::Resync(const COMMUNICATION& link)
{
    // Only when the link's queue has run empty are the entries it had taken dropped, because no
    // frame is left for them.
    if (!link.QueueEmpty())
        return;
    for (int i = m_count - 1; i >= 0; --i)
        if (At(i).queued)
            remove(i);
}

void Outbox::Pump(COMMUNICATION& link)
{
    Resync(link);
    bool writesBlocked = false;
    for (int i = 0; i < m_count; ++i) {
        Entry& e = entry(i);
        if (e.queued)
            continue;
        // Stops when the link's frame queue is full; the rest wait for a later Pump.
        if (link.QueuedFrames() == COMMUNICATION::QueueSize)
            return;
        // Reads go out even after a write has been held back. A held write blocks every later
        // write, so writes keep their order.
        if (e.kind == Kind::Read) {
            e.queued = link.RequestNode(e.path) != nullptr;
            continue;
        }
        if (writesBlocked || !mayWrite(e)) {
            writesBlocked = true;
            continue;
        }
        const uint8_t* payload = e.bytes.data();
        size_t length = e.length;
        // A change is serialized from the current data here; a command sends its snapshot.
        if (e.kind == Kind::Change) {
            length = size_t(m_data.SerializeNode(e.path));
            payload = m_data.SerializeBuffer();
        }
        if (!link.SendNode(e.path, payload, length)) {
            // Too long for a frame: it can never go, so it does not hold up the rest.
            remove(i--);
            continue;
        }
        e.queued = true;
    }
}

int Outbox::firstQueued() const
{
    for (int i = 0; i < m_count; ++i)
        if (At(i).queued)
            return i;
    return -1;
}

bool Outbox::PrepareHead(COMMUNICATION& link)
{
    const int i = firstQueued();
    if (i < 0 || link.QueueEmpty())
        return false;
    Entry& e = entry(i);
    const FRAME_RECORD& head = link.HeadFrame();
    const uint8_t code = e.kind == Kind::Read ? COMMUNICATION::CodeRead : COMMUNICATION::CodeWrite;
    // The link's head frame must be this entry's frame, by code and node, before the entry is
    // marked sent.
    if (head.Code != code || !(head.Path == e.path))
        return false;
    // Before its first transmission a change is serialized once more, so edits made while it
    // waited in the link's queue go out too, and the image learns what is on the way. A repeat
    // keeps those bytes.
    if (e.kind == Kind::Change && !e.sent) {
        const int32_t count = m_data.SerializeNode(e.path);
        link.RebuildHead(m_data.SerializeBuffer(), size_t(count));
        m_image.Sending(e.path);
    }
    e.sent = true;
    return true;
}

bool Outbox::Completed(uint8_t code, NodePath path)
{
    // The acknowledged bytes are cleared first, so a reply that matches nothing leaves none.
    m_acknowledgedLength = 0;
    m_acknowledgedChange = {};
    const int i = firstQueued();
    if (i < 0)
        return false;
    Entry& e = entry(i);
    const bool isRead = e.kind == Kind::Read;
    if ((code == COMMUNICATION::CodeRead) != isRead || !(e.path == path))
        return false;
    // For a sent change, the acknowledged bytes are rebuilt from the image's confirmed copy in the
    // scratch data, not from the live data the installer may have edited since.
    if (e.kind == Kind::Change && e.sent) {
        m_acknowledgedChange = m_image.Acknowledged(path);
        std::memcpy(m_scratch.Bytes(), m_image.Confirmed().data(), m_image.Confirmed().size());
        m_acknowledgedLength = size_t(m_scratch.SerializeNode(path));
        std::memcpy(m_acknowledged.data(), m_scratch.SerializeBuffer(), m_acknowledgedLength);
    } else if (e.kind == Kind::Command) {
        m_acknowledgedLength = e.length;
        std::memcpy(m_acknowledged.data(), e.bytes.data(), e.length);
        // An acknowledged write to the test element starts a test, unless it is the end command.
        if (path == Nodes::TestElement)
            m_testRunning = !isEndTest(e);
    }
    const bool change = e.kind == Kind::Change;
    remove(i);
    // Taken back while the write was on its way: the ECU now holds what is no longer wanted.
    if (change && m_image.NodeOwed(path))
        queueChange(path);
    return true;
}

void Outbox::HeadRefused(uint8_t code, NodePath path)
{
    const int i = firstQueued();
    if (i < 0)
        return;
    Entry& e = entry(i);
    if ((code == COMMUNICATION::CodeRead) != (e.kind == Kind::Read) || !(e.path == path))
        return;
    // A password the ECU refused was answered (it was wrong): nothing is owed for it.
    if (e.kind == Kind::Read || e.path == Nodes::Password) {
        remove(i);
        return;
    }
    // Any other refused write is handed to the link again by the next Pump.
    e.queued = false;
    e.sent = false;
}

void Outbox::AfterParse(NodePath path)
{
    m_image.Parsed(path);
}

void Outbox::LinkLost()
{
    // A test must be ended once the link returns if one was running, if an end was still queued,
    // or if a start may have reached the ECU.
    bool endTest = m_testRunning;
    for (int i = m_count - 1; i >= 0; --i) {
        Entry& e = entry(i);
        // Reads are dropped, and test element commands give way to at most one end command at the
        // front. Every other write is kept but marked unqueued and unsent.
        if (e.kind == Kind::Read) {
            remove(i);
        } else if (e.kind == Kind::Command && e.path == Nodes::TestElement) {
            // A start that may have reached the ECU is ended too.
            endTest = endTest || isEndTest(e) || e.sent;
            remove(i);
        } else {
            e.queued = false;
            e.sent = false;
        }
    }
    if (endTest) {
        Entry end;
        end.kind = Kind::Command;
        end.path = Nodes::TestElement;
        end.length = 1;
        end.bytes[0] = NoTest;
        end.urgent = true;
        pushFront(end);
    }
    // From here mayWrite lets only urgent writes through until the hold is lifted.
    m_held = true;
    m_image.LinkLost();
}

void Outbox::Discard()
{
    m_image.Discard();
    for (int i = m_count - 1; i >= 0; --i) {
        const Entry& e = At(i);
        // Held writes are dropped, except those already handed to the link and urgent ones such as
        // the end of a test; reads stay.
        if (e.kind != Kind::Read && !e.urgent && !e.queued)
            remove(i);
    }
    m_held = false;
}

void Outbox::Clear()
{
    m_count = 0;
    m_head = 0;
    m_held = false;
    m_testRunning = false;
    m_image.Clear();
}

int Outbox::PendingWrites() const
{
    int n = 0;
    for (int i = 0; i < m_count; ++i)
        n += At(i).kind != Kind::Read;
    return n;
}

bool Outbox::TestEnding() const
{
    for (int i = 0; i < m_count; ++i)
        if (isEndTest(At(i)))
            return true;
    return false;
}
