/*
 * Blowfish encryption and decryption of 8-byte blocks in place. cipherLanes loads N blocks as
 * big-endian halves, runs TBlowCore's lane functions over all of them together, and stores them
 * back. The multi-block functions take groups of Lanes blocks and then single blocks for the rest.
 * SetKey runs the standard Blowfish schedule, and Wipe zeroes every table.
 */
#include "cipher/BlowCore.h"

#include <cstring>

namespace {

template <size_t N, bool Encrypt> inline void cipherLanes(const TBlowCore& c, uint8_t* data)
{
    uint32_t l[N], r[N];
    OX_UNROLL
    for (size_t k = 0; k < N; ++k) {
        l[k] = LoadBigEndian(data + 8 * k);
        r[k] = LoadBigEndian(data + 8 * k + 4);
    }
    if constexpr (Encrypt)
        c.EncryptLanes(l, r);
    else
        c.DecryptLanes(l, r);
    OX_UNROLL
    for (size_t k = 0; k < N; ++k) {
        StoreBigEndian(data + 8 * k, l[k]);
        StoreBigEndian(data + 8 * k + 4, r[k]);
    }
}

} // namespace

void TBlowCore::EncryptBlock(uint8_t* block) const
{
    cipherLanes<1, true>(*this, block);
}

void TBlowCore::DecryptBlock(uint8_t* block) const
{
    cipherLanes<1, false>(*this, block);
}

void TBlowCore::EncryptBlocks(uint8_t* data, size_t count) const
{
    // For 10 blocks, two groups of 4 go through the lane path, then the last 2 go one at a time.
    for (; count >= Lanes; count -= Lanes, data += 8 * Lanes)
        cipherLanes<Lanes, true>(*this, data);
    for (; count > 0; --count, data += 8)
        cipherLanes<1, true>(*this, data);
}

void TBlowCore::DecryptBlocks(uint8_t* data, size_t count) const
{
    for (; count >= Lanes; count -= Lanes, data += 8 * Lanes)
        cipherLanes<Lanes, false>(*this, data);
    for (; count > 0; --count, data += 8)
        cipherLanes<1, false>(*this, data);
}

void TBlowCore::SetKey(const uint8_t* key, size_t length)
{
    std::memcpy(P, kBlowfishInitP, sizeof P);
    std::memcpy(S, kBlowfishInitS, sizeof S);
    size_t j = 0;
    // The key bytes are used cyclically. With a 3-byte key, the first P word takes bytes 0, 1, 2,
    // 0.
    for (uint32_t& p : P) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b) {
            word = (word << 8) | key[j];
            j = (j + 1) % length;
        }
        p ^= word;
    }
    // Starting from a zero block, each encryption output replaces the next pair of P entries and
    // then S entries. Each output feeds the next encryption, for 9 + 4 × 128 = 521 encryptions in
    // all.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        Encrypt(l, r);
        P[i] = l;
        P[i + 1] = r;
    }
    for (auto& box : S)
        for (int i = 0; i < 256; i += 2) {
            Encrypt(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    // The block register is cleared along with the new schedule.
    std::memset(Block, 0, sizeof Block);
}

void TBlowCore::Wipe()
{
    // volatile stores so that wiping a schedule about to be freed is not optimised away
    auto wipe = [](void* p, size_t n) {
        volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
        while (n--)
            *v++ = 0;
    };
    wipe(P, sizeof P);
    wipe(S, sizeof S);
    wipe(Block, sizeof Block);
}
