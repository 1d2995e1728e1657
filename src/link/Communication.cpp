/*
 * Implements the link's frame codec and outgoing queue. A frame is: flag, code, reserved byte, an
 * optional three-byte path, payload, a big-endian CRC-16 over everything before it, and a closing
 * flag. Between the flags, a flag or escape byte is sent as the escape followed by the byte XOR
 * 0x20. BuildFrame fills the transmit record and copies it into a ten-slot ring that HeadFrame and
 * AdvanceQueue walk. ReceiveFrame unescapes and checks a reply into the receive record and keeps
 * the reason for any refusal.
 */
#include "link/Communication.h"

#include <algorithm>
#include <cstring>

namespace {

// Table-driven CRC with polynomial 0x1021, most significant bit first: entry i is the remainder of
// i placed in the top byte.
constexpr std::array<uint16_t, 256> makeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> CrcTable = makeCrcTable();
static_assert(CrcTable[1] == 0x1021);

constexpr uint16_t crc16(const uint8_t* bytes, size_t count)
{
    // The register starts at 0xE4E4, so both ends must start from the same value for their check
    // values to agree.
    uint16_t crc = 0xE4E4;
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>(CrcTable[((crc >> 8) ^ bytes[i]) & 0xFF] ^ (crc << 8));
    return crc;
}

constexpr uint8_t Abc[] = {'a', 'b', 'c'};
static_assert(crc16(Abc, 3) == 0x3D51);

// Bytes the escaped form of frame[1 .. length-2] needs beyond the unescaped length.
size_t escapeCount(const uint8_t* frame, size_t length)
{
    size_t extra = 0;
    for (size_t i = 1; i + 1 < length; ++i)
        if (frame[i] == COMMUNICATION::Flag || frame[i] == COMMUNICATION::Escape)
            ++extra;
    return extra;
}

// Escapes frame[1 .. length-2] from `in` into `out` (which may be the same buffer when
// written from the back); `out` must hold length + escapeCount bytes.
size_t escapeInto(const uint8_t* in, size_t length, uint8_t* out)
{
    const size_t total = length + escapeCount(in, length);
    size_t w = total;
    // Working from the end lets the same routine escape in place.
    out[--w] = in[length - 1];
    // Walks r from length-2 down to 1. Because w stays above r, each byte is read before anything
    // overwrites it, which is what lets in and out be one buffer. For 7E 01 7D 02 7E, total is 6
    // and the output is 7E 01 7D 5D 02 7E.
    for (size_t r = length - 1; r-- > 1;) {
        const uint8_t b = in[r];
        if (b == COMMUNICATION::Flag || b == COMMUNICATION::Escape) {
            out[--w] = static_cast<uint8_t>(b ^ 0x20);
            out[--w] = COMMUNICATION::Escape;
        } else {
            out[--w] = b;
        }
    }
    out[0] = in[0];
    return total;
}

// Removes escapes in place from frame[1 ..]; returns the new length and whether every
// escape byte was followed by 5D or 5E. A malformed escape byte is dropped.
size_t unescapeInPlace(uint8_t* frame, size_t length, bool& wellFormed)
{
    wellFormed = true;
    if (length == 0)
        return 0;
    size_t w = 1;
    for (size_t r = 1; r < length; ++r) {
        uint8_t b = frame[r];
        if (b == COMMUNICATION::Escape) {
            // Only 5D or 5E may follow an escape, giving back 7D or 7E.
            if (r + 1 < length && (frame[r + 1] == 0x5D || frame[r + 1] == 0x5E)) {
                b = static_cast<uint8_t>(frame[++r] ^ 0x20);
            } else {
                wellFormed = false;
                // The bad escape byte is skipped, and the byte after it is taken on the next pass
                // as an ordinary byte.
                continue;
            }
        }
        frame[w++] = b;
    }
    return w;
}

} // namespace

COMMUNICATION::COMMUNICATION()
{
    m_receive.Code = 1;
    // Every slot starts as a copy of the default transmit record, so HeadFrame on an empty queue
    // still returns an initialised record.
    m_queue.fill(m_transmit);
}

uint16_t COMMUNICATION::ComputeCheckValue(const uint8_t* bytes, size_t count)
{
    return crc16(bytes, count);
}

void COMMUNICATION::AddCheckValue(uint8_t* frame, size_t count)
{
    const uint16_t crc = crc16(frame, count);
    // The check value takes the two bytes after `count`, high byte first; the buffer must have
    // room for them.
    frame[count] = static_cast<uint8_t>(crc >> 8);
    frame[count + 1] = static_cast<uint8_t>(crc & 0xFF);
}

bool COMMUNICATION::CheckValueMatches(const uint8_t* frame, size_t count)
{
    const uint16_t stored = static_cast<uint16_t>((frame[count] << 8) | frame[count + 1]);
    return crc16(frame, count) == stored;
}

void COMMUNICATION::EscapeFrame(FRAME_RECORD& record)
{
    const size_t length = record.FrameLength;
    if (length < 2)
        return;
    // A frame whose escaped form would not fit the frame area is left as it is.
    if (length + escapeCount(record.Frame.data(), length) > record.Frame.size())
        return;
    record.FrameLength =
        static_cast<uint16_t>(escapeInto(record.Frame.data(), length, record.Frame.data()));
}

void COMMUNICATION::UnescapeFrame(FRAME_RECORD& record)
{
    bool wellFormed = true;
    // Clamped so that a FrameLength larger than the array cannot read past it; a malformed escape
    // is dropped here without being reported.
    const size_t length = std::min<size_t>(record.FrameLength, record.Frame.size());
    record.FrameLength =
        static_cast<uint16_t>(unescapeInPlace(record.Frame.data(), length, wellFormed));
}

size_t COMMUNICATION::EncodeFrame(uint8_t code, const NodePath* path, const uint8_t* payload,
                                  size_t payloadLength, uint8_t* out, size_t outSize)
{
    std::array<uint8_t, FRAME_RECORD::FrameAreaSize> plain;
    // The header is flag, code and reserved byte, plus three path bytes when a path is given; the
    // extra 3 are the check value and closing flag.
    const size_t header = path ? 6 : 3;
    if (header + payloadLength + 3 > plain.size())
        return 0;
    size_t n = 0;
    plain[n++] = Flag;
    plain[n++] = code;
    plain[n++] = 0;
    if (path) {
        plain[n++] = path->a;
        plain[n++] = path->b;
        plain[n++] = path->c;
    }
    if (payloadLength > 0)
        std::memcpy(plain.data() + n, payload, payloadLength);
    n += payloadLength;
    AddCheckValue(plain.data(), n);
    n += 2;
    plain[n++] = Flag;
    // The escaped size is checked against outSize before anything is written, so a frame that is
    // too large gives 0 and `out` is untouched.
    if (n + escapeCount(plain.data(), n) > outSize)
        return 0;
    return escapeInto(plain.data(), n, out);
}

const uint8_t* COMMUNICATION::BuildFrame(uint8_t code, NodePath path, const uint8_t* payload,
                                         size_t payloadLength)
{
    // Refused before the transmit record is touched, so nothing half-built is left behind.
    if (QueuedFrames() == QueueSize || !buildTransmit(code, path, payload, payloadLength))
        return nullptr;
    // Queues a copy; later builds reuse m_transmit, so the returned pointer shows the newest built
    // frame.
    QueueFrame(m_transmit);
    return m_transmit.Frame.data();
}

bool COMMUNICATION::RebuildHead(const uint8_t* payload, size_t payloadLength)
{
    if (m_queueEmpty)
        return false;
    // Keeps the head's code and path. buildTransmit goes through m_transmit, so the transmit
    // record ends up equal to the rebuilt head.
    const FRAME_RECORD& head = m_queue[size_t(m_readIndex)];
    if (!buildTransmit(head.Code, head.Path, payload, payloadLength))
        return false;
    m_queue[size_t(m_readIndex)] = m_transmit;
    return true;
}

bool COMMUNICATION::buildTransmit(uint8_t code, NodePath path, const uint8_t* payload,
                                  size_t payloadLength)
{
    if (payloadLength > static_cast<size_t>(MaxPayload))
        return false;
    FRAME_RECORD& t = m_transmit;
    uint8_t* f = t.Frame.data();
    f[0] = t.FlagValue;
    f[t.CodePosition] = code;
    f[t.ReservedPosition] = t.ReservedValue;
    f[t.NodePathPosition] = path.a;
    f[t.NodePathPosition + 1] = path.b;
    f[t.NodePathPosition + 2] = path.c;
    if (payloadLength > 0)
        std::memcpy(f + t.PayloadPosition, payload, payloadLength);
    t.Code = code;
    t.Path = path;
    // Counts the bytes the check value covers, six header bytes plus the payload. With a 4-byte
    // payload it is 10, the check value sits at 10 and 11, the end flag at 12, and FrameLength is
    // 13 before escaping.
    t.UnescapedLength = static_cast<uint16_t>(6 + payloadLength);
    f[t.UnescapedLength + 2] = t.EndFlagValue;
    AddCheckValue(f, t.UnescapedLength);
    t.FrameLength = static_cast<uint16_t>(t.UnescapedLength + 3);
    // With at most MaxPayload bytes, even a fully escaped frame stays within 498 of the 500 bytes,
    // so the frame here is never left unescaped.
    EscapeFrame(t);
    return true;
}

bool COMMUNICATION::QueueFrame(const FRAME_RECORD& record)
{
    if (QueuedFrames() == QueueSize)
        return false;
    m_queue[m_writeIndex] = record;
    m_queueEmpty = false;
    m_writeIndex = (m_writeIndex + 1) % QueueSize;
    return true;
}

const FRAME_RECORD& COMMUNICATION::HeadFrame() const
{
    return m_queue[m_readIndex];
}

void COMMUNICATION::AdvanceQueue()
{
    // A stray reply while nothing waits must not push the read index past the write index.
    if (m_queueEmpty)
        return;
    m_readIndex = (m_readIndex + 1) % QueueSize;
    m_queueEmpty = m_readIndex == m_writeIndex;
}

void COMMUNICATION::ClearQueue()
{
    m_readIndex = 0;
    m_writeIndex = 0;
    m_queueEmpty = true;
}

int COMMUNICATION::QueuedFrames() const
{
    if (m_queueEmpty)
        return 0;
    const int n = (m_writeIndex - m_readIndex + QueueSize) % QueueSize;
    // Equal indices with a non-empty queue mean every slot holds a frame: read 3 and write 3 give
    // 10, not 0.
    return n == 0 ? QueueSize : n;
}

const uint8_t* COMMUNICATION::SendNode(NodePath path, const uint8_t* bytes, size_t count)
{
    return BuildFrame(CodeWrite, path, bytes, count);
}

const uint8_t* COMMUNICATION::RequestNode(NodePath path)
{
    return BuildFrame(CodeRead, path, nullptr, 0);
}

ReceiveResult COMMUNICATION::ReceiveFrame(const uint8_t* bytes, size_t count)
{
    // Length is preset as the fault so that the early return below reports a reason.
    m_receiveFault = ReceiveFault::Length;
    // Shorter than flag, code, reserved byte and check value, or longer than the frame area.
    if (count < 6 || count > m_receive.Frame.size())
        return ReceiveResult::Invalid;

    FRAME_RECORD& r = m_receive;
    uint8_t* f = r.Frame.data();
    std::memcpy(f, bytes, count);
    bool wellFormed = true;
    const size_t length = unescapeInPlace(f, count, wellFormed);
    r.FrameLength = static_cast<uint16_t>(length);
    // An escape byte followed by anything but 5D/5E means the line corrupted the frame.
    m_receiveFault = !wellFormed ? ReceiveFault::Escape : ReceiveFault::Length;
    if (!wellFormed || length < 6)
        return ReceiveResult::Invalid;
    m_receiveFault = ReceiveFault::CheckValue;
    // The check value sits at length-3, covering everything before it; the closing flag itself is
    // never checked.
    if (!CheckValueMatches(f, length - 3))
        return ReceiveResult::Invalid;
    m_receiveFault = ReceiveFault::Length;
    if (f[0] != Flag)
        return ReceiveResult::Invalid;

    const uint8_t code = f[r.CodePosition];
    // A data reply also needs its three path bytes: 9 is the six framing bytes plus the path.
    if (code == CodeReadData && length < 9)
        return ReceiveResult::Invalid;
    m_receiveFault = ReceiveFault::None;
    r.Code = code;
    switch (code) {
    case CodeWriteAck:
        return ReceiveResult::WriteAcknowledged;
    case CodeReadData:
        r.ReservedValue = f[r.ReservedPosition];
        r.Path = {f[r.NodePathPosition], f[r.NodePathPosition + 1], f[r.NodePathPosition + 2]};
        // The payload is what lies between the path and the check value: a 13-byte reply carries 4
        // bytes.
        r.PayloadLength = static_cast<uint16_t>(length - 9);
        return ReceiveResult::ReadData;
    case CodePasswordRequired:
        return ReceiveResult::PasswordRequired;
    case CodeWrongVersion:
        return ReceiveResult::WrongVersion;
    default:
        return ReceiveResult::OtherCode;
    }
}
