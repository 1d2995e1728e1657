#pragma once

#include <cstdint>
#include <string>

// Address of one parameter or a whole subtree: group a, node b, leaf c (0 = all children).
struct NodePath
{
    uint8_t a = 0;
    uint8_t b = 0;
    uint8_t c = 0;

    constexpr bool operator==(const NodePath&) const = default;

    // "a.b.c", the way installers and support read node paths.
    std::string text() const
    {
        return std::to_string(a) + '.' + std::to_string(b) + '.' + std::to_string(c);
    }
};

// Decimal digits of a, b and c written one after another (5.9.0 gives 590, 2.1.13 gives 2113).
constexpr int ReplyId(NodePath p)
{
    auto append = [](int id, int v) {
        int scale = v >= 100 ? 1000 : v >= 10 ? 100 : 10;
        return id * scale + v;
    };
    return append(append(append(0, p.a), p.b), p.c);
}
static_assert(ReplyId({5, 9, 0}) == 590);
static_assert(ReplyId({2, 1, 13}) == 2113);
static_assert(ReplyId({10, 0, 0}) == 1000);
