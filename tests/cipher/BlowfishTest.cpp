/*
 * Tests the raw block cipher and the stream wrapper built on it. TBlowCore is checked first
 * against the published variable-key vectors. It then serves as an independent reference for what
 * TBlowfish::EncStream and DecStream produce: padding, output lengths, CBC chaining across calls,
 * the CBC-MAC, IV folding, key-length limits and the fixed error messages. A TBlowfish needs
 * InitialiseString before any stream call. In CBC and OFB it also needs LoadIVString, and its
 * chaining register carries over from one call to the next until the IV is loaded again.
 */
#include "cipher/Blowfish.h"

#include "cipher/BlowCore.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

// Reads the text two characters at a time, so "0AFF" gives {0x0A, 0xFF}. A lone trailing character
// is dropped because the loop needs both i and i+1 in range.
TMemoryStream fromHex(const std::string& hex)
{
    TMemoryStream out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Writes each byte as two upper-case digits so results compare directly with the upper-case vector
// strings; buf holds the two digits plus the terminator snprintf always writes.
std::string toHex(const uint8_t* data, size_t n)
{
    std::string out;
    char buf[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", data[i]);
        out += buf;
    }
    return out;
}

// Deterministic bytes that differ from their neighbours: byte i is i*7+3 kept to 8 bits, so index
// 36 gives 255 and index 37 wraps to 262-256 = 6.
TMemoryStream pattern(size_t n)
{
    TMemoryStream out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(i * 7 + 3);
    return out;
}

// Turns "threw EKeyError with message M" into a plain string, so each error check is one
// EXPECT_EQ. A call that does not throw yields a marker text that cannot match any expected
// message, and other exception types still escape and fail the test.
std::string expectKeyError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EKeyError& e) {
        return e.what();
    }
    return "(no EKeyError)";
}

// The published variable-key test set: key, plaintext, ciphertext.
struct Vector
{
    const char* key;
    const char* plain;
    const char* cipher;
};
// Every field is 16 hex digits, so fromHex yields an 8-byte key and exactly one 8-byte block per
// row.
constexpr Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

} // namespace

TEST(BlowfishBlock, PublishedVariableKeyVectorsEncipherAndDecipher)
{
    for (const Vector& v : kVectors) {
        const TMemoryStream key = fromHex(v.key);
        // A fresh core per row keeps one key schedule from leaking into the next vector.
        TBlowCore core;
        core.SetKey(key.data(), key.size());
        TMemoryStream block = fromHex(v.plain);
        // The block is enciphered and deciphered in place. Checking both directions under the same
        // key shows DecryptBlock is the inverse of EncryptBlock, not just that encryption matches.
        core.EncryptBlock(block.data());
        EXPECT_EQ(toHex(block.data(), 8), v.cipher) << "key " << v.key;
        core.DecryptBlock(block.data());
        EXPECT_EQ(toHex(block.data(), 8), v.plain) << "key " << v.key;
    }
}

TEST(BlowfishBlock, InterleavedBlocksGiveTheSameResultAsSingleBlocks)
{
    // 7 blocks: one group of four lanes and three single blocks.
    const std::string key = "interleave";
    TBlowCore core;
    core.SetKey(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    // single starts as a copy of many, so both paths begin from identical bytes.
    TMemoryStream many = pattern(56), single = many;
    core.EncryptBlocks(many.data(), 7);
    for (size_t b = 0; b < 7; ++b)
        core.EncryptBlock(single.data() + 8 * b);
    EXPECT_EQ(many, single);
    // Deciphering the grouped result must restore the original pattern, which checks DecryptBlocks
    // over the same mix of lanes and single blocks.
    core.DecryptBlocks(many.data(), 7);
    EXPECT_EQ(many, pattern(56));
}

TEST(BlowfishStream, EcbStreamIsTheBlockFunctionOverThePaddedSource)
{
    // The published vector key 0123456789ABCDEF enciphers 1111111111111111 to 61F9C380...
    TBlowfish bf;
    const TMemoryStream key = fromHex("0123456789ABCDEF");
    bf.InitialiseString(std::string(key.begin(), key.end()));
    TMemoryStream out;
    // The return value is the output length. Eight input bytes give 16 because input that is
    // already a multiple of 8 still gets a whole block of padding.
    EXPECT_EQ(bf.EncStream(fromHex("1111111111111111"), out), 16u);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(toHex(out.data(), 8), "61F9C3802281B096");
    // The second block is the padding: eight bytes of value 8.
    TBlowCore core;
    core.SetKey(key.data(), key.size());
    core.DecryptBlock(out.data() + 8);
    EXPECT_EQ(toHex(out.data() + 8, 8), "0808080808080808");
}

TEST(BlowfishStream, PaddingAndOutputLengthsAcrossTheWorkBufferBoundary)
{
    struct Case
    {
        size_t in, out;
    } cases[] = {{1, 8}, {7, 8}, {8, 16}, {4088, 4096}, {4095, 4096}, {4096, 4104}, {8193, 8200}};
    for (TCipherMode mode : {ECB, CBC, CFB, OFB}) {
        for (const Case& c : cases) {
            TBlowfish bf;
            bf.CipherMode = mode;
            bf.InitialiseString("MERIDIANWOLF");
            bf.LoadIVString("iv");
            const TMemoryStream source = pattern(c.in);
            TMemoryStream enc, dec;
            EXPECT_EQ(bf.EncStream(source, enc), c.out);
            EXPECT_EQ(enc.size(), c.out) << "mode " << mode << " size " << c.in;
            // EncStream leaves the chaining register advanced, so without reloading the IV,
            // deciphering in CBC, CFB or OFB would start from the wrong register.
            bf.LoadIVString("iv");
            EXPECT_EQ(bf.DecStream(enc, dec), c.in);
            EXPECT_EQ(dec, source) << "mode " << mode << " size " << c.in;
        }
    }
}

TEST(BlowfishStream, OneByteSourceIsPaddedWithSevenSevens)
{
    TBlowfish bf;
    bf.InitialiseString("k");
    TMemoryStream enc;
    // One byte needs seven bytes of padding, and each pad byte holds the pad count, so the padding
    // value is 7.
    bf.EncStream({0x41}, enc);
    ASSERT_EQ(enc.size(), 8u);
    TBlowCore core;
    core.SetKey(reinterpret_cast<const uint8_t*>("k"), 1);
    core.DecryptBlock(enc.data());
    EXPECT_EQ(toHex(enc.data(), 8), "41070707070707"
                                    "07");
}

TEST(BlowfishStream, ChainRunsUnbrokenAcrossChunks)
{
    // Enciphering 10000 bytes in one call equals the block-by-block CBC of the padded text.
    const TMemoryStream source = pattern(10000);
    TBlowfish bf;
    bf.CipherMode = CBC;
    bf.InitialiseString("chunks");
    bf.LoadIVString("12345678");
    TMemoryStream enc;
    bf.EncStream(source, enc);

    TBlowCore core;
    core.SetKey(reinterpret_cast<const uint8_t*>("chunks"), 6);
    TMemoryStream expected = source;
    // 10000 is a multiple of 8, so the reference text gains a full block of eight bytes of value
    // 8, making 10008.
    expected.resize(10008, 8);
    // The IV string is exactly eight characters, so its ASCII bytes fill the register without
    // folding.
    uint8_t chain[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    // Textbook CBC on the raw core: XOR with the previous cipher block, encipher, and keep the
    // result as the next chain. Any reset of the register at a 4096-byte chunk inside EncStream
    // would break the match.
    for (size_t b = 0; b < expected.size(); b += 8) {
        for (int i = 0; i < 8; ++i)
            expected[b + i] ^= chain[i];
        core.EncryptBlock(expected.data() + b);
        std::copy_n(expected.data() + b, 8, chain);
    }
    EXPECT_EQ(enc, expected);
}

TEST(BlowfishStream, EmptySourceGivesEmptyDestination)
{
    TBlowfish bf;
    bf.InitialiseString("key");
    TMemoryStream out{1, 2, 3};
    // An empty source gives an empty destination and 0, unlike eight bytes that give 16: no
    // padding block is emitted for nothing. The prefilled bytes prove the destination is cleared
    // rather than left alone.
    EXPECT_EQ(bf.EncStream({}, out), 0u);
    EXPECT_TRUE(out.empty());
    out = {1, 2, 3};
    EXPECT_EQ(bf.DecStream({}, out), 0u);
    EXPECT_TRUE(out.empty());
}

TEST(BlowfishStream, CbcMacIsTheLastCipherBlockAfterEncipherAndDecipher)
{
    TBlowfish bf;
    bf.CipherMode = CBC;
    bf.InitialiseString("firmware key");
    bf.LoadIVString("vector");
    TMemoryStream enc, dec;
    bf.EncStream(pattern(5000), enc);
    std::string macEnc, macDec;
    bf.CBCMACString(macEnc);
    // The MAC is the chaining register in hex, and after enciphering it equals the last cipher
    // block.
    EXPECT_EQ(macEnc, toHex(enc.data() + enc.size() - 8, 8));

    bf.LoadIVString("vector");
    bf.DecStream(enc, dec);
    bf.CBCMACString(macDec);
    EXPECT_EQ(dec, pattern(5000));
    // Deciphering feeds each cipher block back into the register, so the same text ends at the
    // same MAC value in both directions.
    EXPECT_EQ(macDec, macEnc);
}

TEST(BlowfishStream, ChainingRegisterPersistsWithoutFreshIv)
{
    TBlowfish bf;
    bf.CipherMode = OFB;
    bf.InitialiseString("key");
    bf.LoadIVString("iv");
    TMemoryStream first, second;
    bf.EncStream(pattern(16), first);
    // In OFB the second call continues the keystream instead of restarting it, so the same plain
    // text enciphers differently until the IV is loaded again.
    bf.EncStream(pattern(16), second);
    EXPECT_NE(first, second);
    bf.LoadIVString("iv");
    bf.EncStream(pattern(16), second);
    EXPECT_EQ(first, second);
}

TEST(BlowfishKey, KeyLengthLimitsAndFailedSetupKeepsPreviousKey)
{
    TBlowfish bf;
    // 56 bytes is the longest key accepted, while 57 bytes and the empty string raise one shared
    // message.
    EXPECT_NO_THROW(bf.InitialiseString(std::string(56, 'k')));
    TMemoryStream a, b;
    bf.EncStream(pattern(8), a);
    const char* msg = "Blowfish: Key must be between 1 and 56 bytes";
    EXPECT_EQ(expectKeyError([&] { bf.InitialiseString(std::string(57, 'x')); }), msg);
    EXPECT_EQ(expectKeyError([&] { bf.InitialiseString(""); }), msg);
    bf.EncStream(pattern(8), b);
    // Equal output after the two refusals shows a failed InitialiseString leaves the earlier
    // 56-byte key schedule in place.
    EXPECT_EQ(a, b);
}

TEST(BlowfishKey, IvFoldsCharactersBeyondEightOntoTheFirstBytes)
{
    TBlowfish bf;
    bf.CipherMode = CBC;
    bf.InitialiseString("key");
    std::string mac;
    bf.LoadIVString("ABCDEFGHIJ");
    // Before any stream call in CBC, CBCMACString reads back the IV register itself, which makes
    // the loaded IV visible.
    bf.CBCMACString(mac);
    char expected[17];
    // Characters past the eighth are XORed onto the register from the start, 'I' onto byte 0 and
    // 'J' onto byte 1, while 'C' to 'H' stay unchanged in bytes 2 to 7.
    std::snprintf(expected, sizeof expected, "%02X%02X434445464748", 'A' ^ 'I', 'B' ^ 'J');
    EXPECT_EQ(mac, expected);
    bf.LoadIVString("AB");
    bf.CBCMACString(mac);
    // A short IV is zero-filled, and the empty string leaves an all-zero register rather than "IV
    // not set".
    EXPECT_EQ(mac, "4142000000000000");
    bf.LoadIVString("");
    bf.CBCMACString(mac);
    EXPECT_EQ(mac, "0000000000000000");
}

TEST(BlowfishKey, MissingKeyIvOrWrongModeRaiseTheFixedMessages)
{
    TMemoryStream out;
    {
        TBlowfish bf;
        bf.InitialiseString("key");
        EXPECT_NO_THROW(bf.EncStream(pattern(3), out)); // ECB needs no IV
        bf.CipherMode = CBC;
        EXPECT_EQ(expectKeyError([&] { bf.EncStream(pattern(3), out); }), "Blowfish: IV not set");
        bf.CipherMode = OFB;
        // The same stream is passed as source and destination, and the missing IV is reported
        // before any length check on it.
        EXPECT_EQ(expectKeyError([&] { bf.DecStream(out, out); }), "Blowfish: IV not set");
        std::string mac;
        // The MAC is refused in any mode but CBC even though a key is set.
        EXPECT_EQ(expectKeyError([&] { bf.CBCMACString(mac); }),
                  "Blowfish: Mode must be CBC for CBCMAC");
    }
    {
        TBlowfish bf;
        bf.CipherMode = CBC;
        bf.InitialiseString("key");
        bf.LoadIVString("iv");
        bf.EncStream(pattern(3), out);
        // Burn forgets both the key and the IV, after which every stream or MAC call reports the
        // missing key first.
        bf.Burn();
        EXPECT_EQ(expectKeyError([&] { bf.EncStream(pattern(3), out); }), "Blowfish: Key not set");
        EXPECT_EQ(expectKeyError([&] { bf.DecStream(out, out); }), "Blowfish: Key not set");
        std::string mac;
        EXPECT_EQ(expectKeyError([&] { bf.CBCMACString(mac); }), "Blowfish: Key not set");
        // A new key alone is not enough outside ECB: the IV was forgotten too.
        bf.InitialiseString("key");
        EXPECT_EQ(expectKeyError([&] { bf.EncStream(pattern(3), out); }), "Blowfish: IV not set");
    }
}

TEST(BlowfishKey, DamagedCipherTextIsRejectedWithoutTouchingOtherMemory)
{
    TBlowfish bf;
    bf.InitialiseString("key");
    TMemoryStream out{9, 9};
    // A length that is not a multiple of 8 is refused before the destination is touched, so out
    // keeps {9, 9}.
    EXPECT_EQ(expectKeyError([&] { bf.DecStream(pattern(13), out); }),
              "Blowfish: Source length must be a multiple of 8");
    EXPECT_EQ(out, (TMemoryStream{9, 9}));

    // Last plain byte 0 and 9: outside 1..8.
    for (uint8_t last : {0, 9, 255}) {
        TMemoryStream block = pattern(16);
        block[15] = last;
        TBlowCore core;
        core.SetKey(reinterpret_cast<const uint8_t*>("key"), 3);
        // The raw core in ECB enciphers the two blocks so that deciphering gives back a last byte
        // of exactly `last`. DecStream must refuse that padding, and unlike the length error it
        // leaves the destination emptied.
        core.EncryptBlocks(block.data(), 2);
        EXPECT_EQ(expectKeyError([&] { bf.DecStream(block, out); }), "Blowfish: Invalid padding")
            << int(last);
        EXPECT_TRUE(out.empty());
    }
}

TEST(BlowfishStream, SourceAndDestinationMayBeTheSameStream)
{
    TBlowfish bf;
    bf.CipherMode = CBC;
    bf.InitialiseString("key");
    bf.LoadIVString("iv");
    TMemoryStream data = pattern(100);
    // Enciphering in place grows the stream from 100 to 104 bytes, and deciphering in place
    // restores the original.
    bf.EncStream(data, data);
    EXPECT_EQ(data.size(), 104u);
    bf.LoadIVString("iv");
    bf.DecStream(data, data);
    EXPECT_EQ(data, pattern(100));
}
