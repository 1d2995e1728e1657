// Replies from the line through the PC's receive path: ReceiveFrame and what the link
// session does with the result. The input is a sequence of replies separated by "|RX|",
// each read after one frame tick, as the connection does. Checked against a decoder of our
// own: the session accepts exactly the frames that are valid, and the block changes only
// at the bytes a valid read reply addresses.

#include "FuzzSupport.h"
#include "link/Communication.h"
#include "link/LinkSession.h"

#include <optional>

namespace {

struct Decoded
{
    uint8_t code = 0;
    NodePath path{};
    std::vector<uint8_t> payload;
};

// The frame rules written out plainly: flag, code, reserved byte, (path, payload,) check
// value, flag; 7D escapes the next byte, which must be 5D or 5E; at most 500 bytes on the line.
std::optional<Decoded> Decode(std::span<const uint8_t> line)
{
    if (line.size() < 6 || line.size() > FRAME_RECORD::FrameAreaSize)
        return std::nullopt;
    std::vector<uint8_t> plain{line[0]};
    for (size_t i = 1; i < line.size(); ++i) {
        if (line[i] != COMMUNICATION::Escape) {
            plain.push_back(line[i]);
            continue;
        }
        if (i + 1 >= line.size() || (line[i + 1] != 0x5D && line[i + 1] != 0x5E))
            return std::nullopt;
        plain.push_back(static_cast<uint8_t>(line[++i] ^ 0x20));
    }
    const size_t n = plain.size();
    if (n < 6 || plain[0] != COMMUNICATION::Flag)
        return std::nullopt;
    const uint16_t check = COMMUNICATION::ComputeCheckValue(plain.data(), n - 3);
    if (plain[n - 3] != (check >> 8) || plain[n - 2] != (check & 0xFF))
        return std::nullopt;
    Decoded d;
    d.code = plain[1];
    if (d.code == COMMUNICATION::CodeReadData) {
        if (n < 9)
            return std::nullopt;
        d.path = {plain[3], plain[4], plain[5]};
        d.payload.assign(plain.begin() + 6, plain.end() - 3);
    }
    return d;
}

// An acknowledgement counts only when a write is at the head of the queue.
LinkSession::ReplyKind ExpectedKind(const std::optional<Decoded>& d, size_t count, bool headIsWrite)
{
    using K = LinkSession::ReplyKind;
    if (count <= size_t(LinkSession::ShortestReply) || !d)
        return K::Ignored;
    switch (d->code) {
    case COMMUNICATION::CodeWriteAck:
        return headIsWrite ? K::WriteAcknowledged : K::Ignored;
    case COMMUNICATION::CodeReadData:
        return K::ReadData;
    case COMMUNICATION::CodePasswordRequired:
        return K::PasswordRequired;
    case COMMUNICATION::CodeWrongVersion:
        return K::WrongVersion;
    default:
        return K::Ignored;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    COMMUNICATION link;
    CONTROLLER_DATA controller([](std::string_view, std::string_view) {});
    FuzzSupport::FillPattern(controller.Bytes());
    LinkSession session(link, controller);
    // A write waits in the queue ahead of the polls, as after an edit on a screen.
    const uint8_t value[2] = {0x34, 0x12};
    link.SendNode({2, 1, 1}, value, sizeof value);

    for (std::span<const uint8_t> reply : FuzzSupport::Split({data, size}, "|RX|")) {
        const LinkSession::Tick tick = session.OnTick();
        if (tick.giveUp) {
            session.Reset();
            continue;
        }
        session.OnFrameWritten();
        session.OnFlagEvent();
        const int queuedBefore = link.QueuedFrames();
        const bool headIsWrite =
            !link.QueueEmpty() && link.HeadFrame().Code == COMMUNICATION::CodeWrite;
        const NodePath headPath = link.QueueEmpty() ? NodePath{} : link.HeadFrame().Path;

        std::array<uint8_t, CONTROLLER_DATA::BlockSize> before;
        std::memcpy(before.data(), controller.Bytes(), before.size());
        const LinkSession::Reply result = session.OnReplyBytes(reply.data(), reply.size());

        const std::optional<Decoded> decoded = Decode(reply);
        const LinkSession::ReplyKind kind = ExpectedKind(decoded, reply.size(), headIsWrite);
        OX_FUZZ_CHECK(result.kind == kind);
        if (kind == LinkSession::ReplyKind::ReadData) {
            OX_FUZZ_CHECK(result.path == decoded->path);
            OX_FUZZ_CHECK(result.replyId == ReplyId(decoded->path));
            const auto expected =
                FuzzSupport::ExpectedAfterRead(before.data(), decoded->path, decoded->payload);
            FuzzSupport::CheckBlock(controller.Bytes(), expected.data(), decoded->path,
                                    "read reply");
        } else {
            FuzzSupport::CheckBlock(controller.Bytes(), before.data(), {}, "other reply");
        }
        // An answer moves the queue on by one frame; anything else leaves it. Read data is
        // taken into the block even when late, but a write at the head waits for its own
        // acknowledgement, and a read for the reply with its own node.
        const bool answers = kind == LinkSession::ReplyKind::WriteAcknowledged ||
                             (kind == LinkSession::ReplyKind::ReadData && !headIsWrite &&
                              decoded->path == headPath) ||
                             kind == LinkSession::ReplyKind::PasswordRequired;
        OX_FUZZ_CHECK(link.QueuedFrames() == queuedBefore - (answers ? 1 : 0));
        if (answers || kind == LinkSession::ReplyKind::WrongVersion)
            OX_FUZZ_CHECK(session.NoReplyCount() == 0);
    }
    return 0;
}
