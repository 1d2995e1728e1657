#pragma once

#include <cstddef>
#include <cstdint>

// Initial P-array and S-boxes: the fractional hexadecimal digits of pi (generated table).
extern const uint32_t kBlowfishInitP[18];
extern const uint32_t kBlowfishInitS[4][256];

// Compiler-specific hint only; the loops are correct without it.
#if defined(__GNUC__) && !defined(__clang__)
#define OX_UNROLL _Pragma("GCC unroll 16")
#elif defined(__clang__)
#define OX_UNROLL _Pragma("unroll")
#else
#define OX_UNROLL
#endif

// The Blowfish key schedule and block function. Blocks are two big-endian 32-bit halves.
// The multi-block functions interleave independent blocks so that their table look-ups
// overlap; the word functions are inline so that chained modes keep their state in registers.
class TBlowCore
{
public:
    // Blocks processed side by side by the multi-block functions.
    static constexpr size_t Lanes = 4;

    // The published key schedule; `length` must be 1..56 (checked by the caller).
    void SetKey(const uint8_t* key, size_t length);
    void Wipe();

    void EncryptBlock(uint8_t* block) const;
    void DecryptBlock(uint8_t* block) const;
    // `count` independent blocks of 8 bytes each, in place.
    void EncryptBlocks(uint8_t* data, size_t count) const;
    void DecryptBlocks(uint8_t* data, size_t count) const;

    void Encrypt(uint32_t& left, uint32_t& right) const
    {
        uint32_t l[1] = {left}, r[1] = {right};
        EncryptLanes(l, r);
        left = l[0];
        right = r[0];
    }
    void Decrypt(uint32_t& left, uint32_t& right) const
    {
        uint32_t l[1] = {left}, r[1] = {right};
        DecryptLanes(l, r);
        left = l[0];
        right = r[0];
    }

    template <size_t N> void EncryptLanes(uint32_t (&l)[N], uint32_t (&r)[N]) const
    {
        OX_UNROLL
        for (size_t k = 0; k < N; ++k)
            l[k] ^= P[0];
        OX_UNROLL
        for (int i = 1; i <= 16; i += 2) {
            OX_UNROLL
            for (size_t k = 0; k < N; ++k)
                r[k] = (r[k] ^ P[i]) ^ F(l[k]);
            OX_UNROLL
            for (size_t k = 0; k < N; ++k)
                l[k] = (l[k] ^ P[i + 1]) ^ F(r[k]);
        }
        OX_UNROLL
        for (size_t k = 0; k < N; ++k) {
            const uint32_t t = l[k];
            l[k] = r[k] ^ P[17];
            r[k] = t;
        }
    }

    template <size_t N> void DecryptLanes(uint32_t (&l)[N], uint32_t (&r)[N]) const
    {
        OX_UNROLL
        for (size_t k = 0; k < N; ++k)
            l[k] ^= P[17];
        OX_UNROLL
        for (int i = 16; i >= 1; i -= 2) {
            OX_UNROLL
            for (size_t k = 0; k < N; ++k)
                r[k] = (r[k] ^ P[i]) ^ F(l[k]);
            OX_UNROLL
            for (size_t k = 0; k < N; ++k)
                l[k] = (l[k] ^ P[i - 1]) ^ F(r[k]);
        }
        OX_UNROLL
        for (size_t k = 0; k < N; ++k) {
            const uint32_t t = l[k];
            l[k] = r[k] ^ P[0];
            r[k] = t;
        }
    }

    uint32_t P[18];
    uint32_t S[4][256];
    uint8_t Block[8]; // the block register of the component

private:
    // The P-array word is XORed into the other half before F, so that it stays off the
    // dependency chain from one round to the next.
    uint32_t F(uint32_t x) const
    {
        return ((S[0][x >> 24] + S[1][(x >> 16) & 0xff]) ^ S[2][(x >> 8) & 0xff]) + S[3][x & 0xff];
    }
};

inline uint32_t LoadBigEndian(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void StoreBigEndian(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
