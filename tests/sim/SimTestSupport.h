/*
 * Helpers that let tests drive a SimEcu as the PC would: requestBytes encodes a request frame, and
 * talk feeds it in, advances the simulator's virtual clock, drains its output and decodes the
 * first frame a fresh COMMUNICATION accepts. readNode, writeNode and readInto wrap talk, and text8
 * and le16 build and read payload fields. talk drains all pending output, so bytes left over from
 * an earlier exchange are decoded along with this reply.
 */
#pragma once

#include "link/Communication.h"
#include "model/Controller_data.h"
#include "sim/SimEcu.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Talks to a SimEcu the way the PC does, one request and its reply at a time.
struct Reply
{
    // Stays Invalid when no frame in the drained output decodes, for example when nothing came
    // back within the wait.
    ReceiveResult result = ReceiveResult::Invalid;
    NodePath path;
    std::vector<uint8_t> payload;
};

inline std::vector<uint8_t> requestBytes(uint8_t code, NodePath path,
                                         const std::vector<uint8_t>& payload = {})
{
    // The frame must fit in 1024 bytes; only the n bytes EncodeFrame reports are returned.
    std::array<uint8_t, 1024> out;
    const size_t n = COMMUNICATION::EncodeFrame(code, &path, payload.data(), payload.size(),
                                                out.data(), out.size());
    return {out.begin(), out.begin() + static_cast<long>(n)};
}

// Splits a byte stream at its flags into candidate frames, flag to flag.
inline std::vector<std::vector<uint8_t>> splitFrames(const std::vector<uint8_t>& bytes)
{
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> current;
    for (uint8_t b : bytes) {
        if (b == COMMUNICATION::Flag) {
            // A flag right after a flag starts a new frame instead of emitting an empty one. Bytes
            // before the first flag are dropped, as are bytes after the last one: F a b F F c F
            // gives [F a b F] and [F c F].
            if (current.size() > 1) {
                current.push_back(b);
                frames.push_back(current);
            }
            current.assign(1, b);
        } else if (!current.empty()) {
            current.push_back(b);
        }
    }
    return frames;
}

inline std::vector<uint8_t> drain(SimEcu& ecu)
{
    std::vector<uint8_t> out(ecu.outputAvailable());
    // Shrinks to the count readOutput actually copied.
    out.resize(ecu.readOutput(out.data(), out.size()));
    return out;
}

// Sends one request, lets `waitMs` of virtual time pass and decodes the first reply.
inline Reply talk(SimEcu& ecu, const std::vector<uint8_t>& request, int waitMs = 50)
{
    ecu.receive(request.data(), request.size());
    ecu.tick(waitMs);
    // A fresh decoder on each call, so no receive state carries over between exchanges.
    COMMUNICATION link;
    Reply reply;
    for (const auto& frame : splitFrames(drain(ecu))) {
        reply.result = link.ReceiveFrame(frame.data(), frame.size());
        if (reply.result == ReceiveResult::Invalid)
            continue;
        // Any valid result ends the search, but only ReadData fills the path and payload.
        if (reply.result == ReceiveResult::ReadData) {
            const FRAME_RECORD& r = link.ReceiveRecord();
            reply.path = r.Path;
            reply.payload.assign(r.Payload(), r.Payload() + r.PayloadLength);
        }
        break;
    }
    return reply;
}

inline Reply readNode(SimEcu& ecu, NodePath path)
{
    return talk(ecu, requestBytes(COMMUNICATION::CodeRead, path));
}

inline Reply writeNode(SimEcu& ecu, NodePath path, const std::vector<uint8_t>& payload)
{
    return talk(ecu, requestBytes(COMMUNICATION::CodeWrite, path, payload));
}

inline std::vector<uint8_t> text8(const std::string& text)
{
    // Zero-padded or cut to exactly 8 bytes: "AB" gives its 2 bytes then 6 zeros. A text of 8 or
    // more bytes has no terminating zero.
    std::vector<uint8_t> bytes(8, 0);
    std::memcpy(bytes.data(), text.data(), std::min<size_t>(text.size(), 8));
    return bytes;
}

// Reads a node and returns a PC-side block holding the reply.
inline CONTROLLER_DATA readInto(SimEcu& ecu, NodePath path)
{
    CONTROLLER_DATA pc;
    const Reply r = readNode(ecu, path);
    // EXPECT, not ASSERT, so a failed read still parses the empty payload and the test goes on.
    EXPECT_EQ(r.result, ReceiveResult::ReadData) << "reading " << path.text();
    pc.ParseNode(r.path, r.payload.data(), r.payload.size());
    return pc;
}

inline uint16_t le16(const std::vector<uint8_t>& p, size_t at)
{
    // Little-endian: bytes 0x34, 0x12 give 0x1234. at + 1 must be inside p; it is not checked.
    return static_cast<uint16_t>(p[at] | p[at + 1] << 8);
}
