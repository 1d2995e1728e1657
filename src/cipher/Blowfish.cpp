/*
 * TBlowfish wraps a TBlowCore with ECB, CBC, CFB or OFB chaining over memory streams. A key from
 * InitialiseString, and for the chained modes an IV from LoadIVString, must be set before
 * EncStream or DecStream; checkReady enforces this. The streams pass through m_work in pieces of
 * up to WorkBufferSize bytes. m_chain carries the chaining value between pieces and between calls.
 * EncStream always adds padding and DecStream removes it. CBCMACString reports m_chain as hex, and
 * Burn wipes all state.
 */
#include "cipher/Blowfish.h"

#include "cipher/BlowCore.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kBlock = 8;
// Blocks of CBC deciphering handled together, so that their block functions overlap.
constexpr size_t kCbcGroup = TBlowCore::Lanes;

} // namespace

TBlowfish::TBlowfish() : m_core(std::make_unique<TBlowCore>())
{
    // The tables start zeroed until a key is set.
    m_core->Wipe();
}

TBlowfish::~TBlowfish()
{
    Burn();
}

void TBlowfish::InitialiseString(const std::string& key)
{
    // Only keys of 1 to 56 bytes reach SetKey, which divides by the length.
    if (key.empty() || key.size() > 56)
        throw EKeyError("Blowfish: Key must be between 1 and 56 bytes");
    m_core->SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    m_keySet = true;
}

void TBlowfish::LoadIVString(const std::string& iv)
{
    m_chain.fill(0);
    // The IV is folded into 8 bytes by XOR. A 10-byte IV puts bytes 8 and 9 onto positions 0 and
    // 1; an IV shorter than 8 bytes leaves the remaining bytes zero.
    for (size_t i = 0; i < iv.size(); ++i)
        m_chain[i % kBlock] ^= static_cast<uint8_t>(iv[i]);
    m_ivSet = true;
}

void TBlowfish::checkReady() const
{
    if (!m_keySet)
        throw EKeyError("Blowfish: Key not set");
    // ECB uses no chaining value, so only the chained modes need an IV.
    if (CipherMode != ECB && !m_ivSet)
        throw EKeyError("Blowfish: IV not set");
}

void TBlowfish::encipher(uint8_t* data, size_t length)
{
    const TBlowCore& core = *m_core;
    const uint8_t* const end = data + length;
    if (CipherMode == ECB) {
        // ECB handles only whole blocks (length / 8). The final piece from EncStream is left + pad
        // bytes, which is always a multiple of 8.
        core.EncryptBlocks(data, length / kBlock);
        return;
    }
    // One loop per mode, so that the chain stays in registers from block to block.
    uint32_t vl = LoadBigEndian(m_chain.data()), vr = LoadBigEndian(m_chain.data() + 4);
    if (CipherMode == CBC) {
        for (; data < end; data += kBlock) {
            vl ^= LoadBigEndian(data);
            vr ^= LoadBigEndian(data + 4);
            // CBC XORs the plaintext into the chain, then encrypts. The ciphertext becomes the
            // next chain value.
            core.Encrypt(vl, vr);
            StoreBigEndian(data, vl);
            StoreBigEndian(data + 4, vr);
        }
    } else if (CipherMode == CFB) {
        for (; data < end; data += kBlock) {
            // CFB encrypts the chain, then XORs in the plaintext. The resulting ciphertext is the
            // next chain value.
            core.Encrypt(vl, vr);
            vl ^= LoadBigEndian(data);
            vr ^= LoadBigEndian(data + 4);
            StoreBigEndian(data, vl);
            StoreBigEndian(data + 4, vr);
        }
    } else { // OFB
        for (; data < end; data += kBlock) {
            // OFB encrypts the chain again for every block, so the keystream does not depend on
            // the data.
            core.Encrypt(vl, vr);
            StoreBigEndian(data, LoadBigEndian(data) ^ vl);
            StoreBigEndian(data + 4, LoadBigEndian(data + 4) ^ vr);
        }
    }
    // The chain is saved so the next piece or the next call continues from here.
    StoreBigEndian(m_chain.data(), vl);
    StoreBigEndian(m_chain.data() + 4, vr);
}

void TBlowfish::decipher(uint8_t* data, size_t length)
{
    const TBlowCore& core = *m_core;
    size_t blocks = length / kBlock;
    if (CipherMode == ECB) {
        core.DecryptBlocks(data, blocks);
        return;
    }
    if (CipherMode == CBC) {
        // Holds the previous ciphertext block followed by up to kCbcGroup ciphertext blocks of the
        // current group: 8 × 5 = 40 bytes.
        uint8_t previous[kBlock * (kCbcGroup + 1)];
        std::memcpy(previous, m_chain.data(), kBlock);
        while (blocks > 0) {
            const size_t n = blocks < kCbcGroup ? blocks : kCbcGroup;
            // The ciphertext is saved before DecryptBlocks overwrites it in place, because each
            // block needs the one before it.
            std::memcpy(previous + kBlock, data, n * kBlock);
            core.DecryptBlocks(data, n);
            for (size_t i = 0; i < n * kBlock; ++i)
                data[i] ^= previous[i];
            // The group's last ciphertext block moves to the front to chain into the next group.
            std::memcpy(previous, previous + n * kBlock, kBlock);
            data += n * kBlock;
            blocks -= n;
        }
        std::memcpy(m_chain.data(), previous, kBlock);
        return;
    }
    uint32_t vl = LoadBigEndian(m_chain.data()), vr = LoadBigEndian(m_chain.data() + 4);
    for (size_t b = 0; b < blocks; ++b, data += kBlock) {
        const uint32_t cl = LoadBigEndian(data), cr = LoadBigEndian(data + 4);
        // CFB and OFB decrypt with the block encryption, producing the same keystream as when
        // enciphering.
        core.Encrypt(vl, vr);
        StoreBigEndian(data, cl ^ vl);
        StoreBigEndian(data + 4, cr ^ vr);
        // CFB chains on the ciphertext just read. OFB keeps the encrypted chain as it is.
        if (CipherMode == CFB) {
            vl = cl;
            vr = cr;
        }
    }
    StoreBigEndian(m_chain.data(), vl);
    StoreBigEndian(m_chain.data() + 4, vr);
}

size_t TBlowfish::EncStream(const TMemoryStream& source, TMemoryStream& destination)
{
    checkReady();
    if (&source == &destination) {
        // The destination is about to be resized, so the source must be a copy.
        const TMemoryStream copy = source; // NOLINT(performance-unnecessary-copy-initialization)
        return EncStream(copy, destination);
    }
    const size_t length = source.size();
    if (length == 0) {
        destination.clear();
        return 0;
    }
    // The output always grows by 1 to 8 bytes: a length of 13 gives 16, and a length of 16 gives
    // 24.
    const size_t total = (length / kBlock + 1) * kBlock;
    destination.resize(total);
    const uint8_t* in = source.data();
    uint8_t* out = destination.data();
    size_t left = length;
    while (left >= WorkBufferSize) {
        std::memcpy(m_work.data(), in, WorkBufferSize);
        encipher(m_work.data(), WorkBufferSize);
        std::memcpy(out, m_work.data(), WorkBufferSize);
        in += WorkBufferSize;
        out += WorkBufferSize;
        left -= WorkBufferSize;
    }
    // The last piece always gets 1..8 bytes of padding, each holding the padding length.
    const size_t pad = kBlock - left % kBlock;
    std::memcpy(m_work.data(), in, left);
    std::memset(m_work.data() + left, static_cast<int>(pad), pad);
    encipher(m_work.data(), left + pad);
    std::memcpy(out, m_work.data(), left + pad);
    // The work buffer is zeroed so no plaintext stays in it after the call.
    m_work.fill(0);
    return total;
}

size_t TBlowfish::DecStream(const TMemoryStream& source, TMemoryStream& destination)
{
    checkReady();
    if (&source == &destination) {
        // The destination is about to be resized, so the source must be a copy.
        const TMemoryStream copy = source; // NOLINT(performance-unnecessary-copy-initialization)
        return DecStream(copy, destination);
    }
    const size_t length = source.size();
    if (length == 0) {
        destination.clear();
        return 0;
    }
    if (length % kBlock != 0)
        throw EKeyError("Blowfish: Source length must be a multiple of 8");
    destination.resize(length);
    const uint8_t* in = source.data();
    uint8_t* out = destination.data();
    size_t left = length;
    while (left > 0) {
        const size_t n = left < WorkBufferSize ? left : WorkBufferSize;
        std::memcpy(m_work.data(), in, n);
        decipher(m_work.data(), n);
        std::memcpy(out, m_work.data(), n);
        in += n;
        out += n;
        left -= n;
    }
    m_work.fill(0);
    // The last decrypted byte gives the padding length. Outside 1 to 8, the output is zeroed and
    // emptied before the throw.
    const size_t pad = destination.back();
    if (pad < 1 || pad > kBlock) {
        std::fill(destination.begin(), destination.end(), 0);
        destination.clear();
        throw EKeyError("Blowfish: Invalid padding");
    }
    // A 16-byte source ending in padding byte 3 leaves 13 bytes.
    destination.resize(length - pad);
    return destination.size();
}

void TBlowfish::CBCMACString(std::string& out)
{
    // The mode is checked before readiness, so a non-CBC mode throws this error even without a
    // key.
    if (CipherMode != CBC)
        throw EKeyError("Blowfish: Mode must be CBC for CBCMAC");
    checkReady();
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.clear();
    // The result is the chain after the last CBC encryption, written as 16 upper-case hex digits.
    for (uint8_t b : m_chain) {
        out += kHex[b >> 4];
        out += kHex[b & 0x0f];
    }
}

void TBlowfish::Burn()
{
    m_core->Wipe();
    m_chain.fill(0);
    m_work.fill(0);
    // After Burn both flags are false, so any further stream call throws until a key, and for
    // chained modes an IV, are set again.
    m_keySet = false;
    m_ivSet = false;
}
