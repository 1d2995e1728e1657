#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/NodePath.h"

// One frame as it is built, queued and received. Copied by value into the queue, so it
// holds offsets rather than pointers into itself.
struct FRAME_RECORD
{
    static constexpr int FrameAreaSize = 500;

    std::array<uint8_t, FrameAreaSize> Frame{};
    uint8_t FlagValue = 0x7E;
    uint8_t Code = 18;
    uint8_t CodePosition = 1;
    uint8_t ReservedValue = 0;
    uint8_t ReservedPosition = 2;
    // 16 bits: a received reply may carry more than 255 payload bytes.
    uint16_t PayloadLength = 0;
    // A frame too short to carry a node keeps this one: the simulator answers such frames by it.
    NodePath Path{1, 1, 1};
    uint8_t NodePathPosition = 3;
    uint8_t PayloadPosition = 6;
    uint16_t UnescapedLength = 253;
    uint8_t EndFlagValue = 0x7E;
    // 16 bits: an escaped write of 2.0.0 or a long reply can pass 255 bytes.
    uint16_t FrameLength = 0;

    const uint8_t* Payload() const { return Frame.data() + PayloadPosition; }
};

// Result of ReceiveFrame: the reply code, or why the bytes were not a reply.
enum class ReceiveResult : int
{
    Invalid = -1,
    OtherCode = 0,
    WriteAcknowledged = 17,
    ReadData = 19,
    PasswordRequired = 102,
    WrongVersion = 103,
};

// Why ReceiveFrame refused its last input (None when it did not).
enum class ReceiveFault : uint8_t
{
    None,
    Length,
    Escape,
    CheckValue,
};

// The link object: frame codec, the queue of outgoing frames and the validation of replies.
// Fixed storage only; nothing is allocated per frame.
class COMMUNICATION
{
public:
    static constexpr int QueueSize = 10;
    static constexpr uint8_t Flag = 0x7E;
    static constexpr uint8_t Escape = 0x7D;
    static constexpr uint8_t CodeWrite = 16;
    static constexpr uint8_t CodeWriteAck = 17;
    static constexpr uint8_t CodeRead = 18;
    static constexpr uint8_t CodeReadData = 19;
    static constexpr uint8_t CodePasswordRequired = 102;
    static constexpr uint8_t CodeWrongVersion = 103;
    // Largest payload whose frame fits the frame area even when every byte needs escaping.
    static constexpr int MaxPayload = (FRAME_RECORD::FrameAreaSize - 2) / 2 - 8;

    COMMUNICATION();

    static uint16_t ComputeCheckValue(const uint8_t* bytes, size_t count);
    static void AddCheckValue(uint8_t* frame, size_t count);
    static bool CheckValueMatches(const uint8_t* frame, size_t count);
    static void EscapeFrame(FRAME_RECORD& record);
    static void UnescapeFrame(FRAME_RECORD& record);

    // Builds a frame in the transmit record and queues a copy. Returns nullptr (and queues
    // nothing) when the payload is too long or the queue is full.
    const uint8_t* BuildFrame(uint8_t code, NodePath path, const uint8_t* payload,
                              size_t payloadLength);
    // A full queue refuses the frame: the frame being sent is never overwritten.
    bool QueueFrame(const FRAME_RECORD& record);
    const FRAME_RECORD& HeadFrame() const;
    // Builds the head frame again with a new payload (same code and path): a change goes out
    // with the value the block holds when its turn comes.
    bool RebuildHead(const uint8_t* payload, size_t payloadLength);
    void AdvanceQueue();
    void ClearQueue();
    bool QueueEmpty() const { return m_queueEmpty; }
    int QueuedFrames() const;

    // Write request (code 16) carrying `count` bytes of the node; read request (code 18).
    const uint8_t* SendNode(NodePath path, const uint8_t* bytes, size_t count);
    const uint8_t* RequestNode(NodePath path);

    // Validates a received byte string and extracts its fields into the receive record.
    ReceiveResult ReceiveFrame(const uint8_t* bytes, size_t count);
    const FRAME_RECORD& ReceiveRecord() const { return m_receive; }
    ReceiveFault LastReceiveFault() const { return m_receiveFault; }
    const FRAME_RECORD& TransmitRecord() const { return m_transmit; }

    // Builds one complete escaped frame (flags, code, reserved 0, optional path, payload,
    // check value) into `out`; returns its length, or 0 if it does not fit. The simulated
    // ECU and the tests use it for replies, which carry no path for codes 17, 102, 103.
    static size_t EncodeFrame(uint8_t code, const NodePath* path, const uint8_t* payload,
                              size_t payloadLength, uint8_t* out, size_t outSize);

private:
    bool buildTransmit(uint8_t code, NodePath path, const uint8_t* payload, size_t payloadLength);

    FRAME_RECORD m_transmit;
    FRAME_RECORD m_receive;
    std::array<FRAME_RECORD, QueueSize> m_queue;
    bool m_queueEmpty = true;
    ReceiveFault m_receiveFault = ReceiveFault::None;
    int32_t m_writeIndex = 0;
    int32_t m_readIndex = 0;
};
