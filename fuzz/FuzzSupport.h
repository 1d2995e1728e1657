#pragma once

// Shared by the fuzz targets: a check that aborts with a message (the fuzzer then keeps the
// input), and the expected effect of a read reply on the block, worked out from the
// parameter catalogue rather than from the walk that fills the block.

#include "model/Controller_data.h"
#include "model/NodePath.h"
#include "model/ParameterCatalogue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#define OX_FUZZ_CHECK(condition)                                                                   \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace FuzzSupport {

// Whether a read or write of `path` carries the catalogue leaf `leaf`. A catalogue leaf
// whose third number is 0 is a node that takes any third byte.
inline bool Addresses(NodePath path, NodePath leaf)
{
    if (path.a != leaf.a)
        return false;
    if (path.b != 0 && path.b != leaf.b)
        return false;
    return leaf.c == 0 || path.c == 0 || path.c == leaf.c;
}

// The block a read reply of `path` with `payload` must leave: the addressed leaves, in
// ascending offset order, take the payload's bytes one after another; a short payload
// leaves the rest of them as they were, and nothing else changes.
inline std::array<uint8_t, CONTROLLER_DATA::BlockSize>
ExpectedAfterRead(const uint8_t* before, NodePath path, std::span<const uint8_t> payload)
{
    std::array<uint8_t, CONTROLLER_DATA::BlockSize> expected;
    std::memcpy(expected.data(), before, expected.size());
    if (path.a == 0)
        return expected;
    size_t taken = 0;
    for (const ParameterInfo& leaf : ParameterCatalogue()) {
        if (!Addresses(path, leaf.path))
            continue;
        if (taken < payload.size()) {
            const size_t n = std::min<size_t>(leaf.width, payload.size() - taken);
            std::memcpy(expected.data() + leaf.offset, payload.data() + taken, n);
        }
        taken += leaf.width;
    }
    return expected;
}

// Reports the first byte where the block differs from what was expected, then aborts.
inline void CheckBlock(const uint8_t* actual, const uint8_t* expected, NodePath path,
                       const char* what)
{
    for (size_t i = 0; i < CONTROLLER_DATA::BlockSize; ++i) {
        if (actual[i] != expected[i]) {
            std::fprintf(stderr, "%s %u.%u.%u: block byte %zu is %u, expected %u\n", what, path.a,
                         path.b, path.c, i, actual[i], expected[i]);
            std::abort();
        }
    }
}

// A recognisable block that differs from the defaults, so a stray write of a default value
// shows too.
inline void FillPattern(uint8_t* block)
{
    for (size_t i = 0; i < CONTROLLER_DATA::BlockSize; ++i)
        block[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
}

// Splits `data` at every occurrence of `separator`, as the targets that take a sequence of
// inputs do.
inline std::vector<std::span<const uint8_t>> Split(std::span<const uint8_t> data,
                                                   std::string_view separator)
{
    std::vector<std::span<const uint8_t>> pieces;
    size_t start = 0;
    const auto* sep = reinterpret_cast<const uint8_t*>(separator.data());
    for (size_t i = 0; i + separator.size() <= data.size();) {
        if (std::memcmp(data.data() + i, sep, separator.size()) == 0) {
            pieces.push_back(data.subspan(start, i - start));
            i += separator.size();
            start = i;
        } else {
            ++i;
        }
    }
    pieces.push_back(data.subspan(start));
    return pieces;
}

} // namespace FuzzSupport
