#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Raised with one of the fixed "Blowfish: ..." messages.
class EKeyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum TCipherMode
{
    ECB = 0,
    CBC = 1,
    CFB = 2,
    OFB = 3
};

enum TStringMode
{
    smEncode = 0,
    smNormal = 1
};

// In-memory stream of the cipher's stream operations.
using TMemoryStream = std::vector<uint8_t>;

class TBlowCore;

// Blowfish stream cipher: whole byte streams in one of four chaining modes, padded to
// whole blocks. Keyed for one operation and burnt after it.
class TBlowfish
{
public:
    static constexpr const char* Version = "Blowfish 1.15";
    static constexpr size_t WorkBufferSize = 4096;

    TBlowfish();
    ~TBlowfish();
    TBlowfish(const TBlowfish&) = delete;
    TBlowfish& operator=(const TBlowfish&) = delete;

    void InitialiseString(const std::string& key);
    void LoadIVString(const std::string& iv);
    // Both return the number of bytes written to the destination, which is replaced.
    size_t EncStream(const TMemoryStream& source, TMemoryStream& destination);
    size_t DecStream(const TMemoryStream& source, TMemoryStream& destination);
    void CBCMACString(std::string& out);
    void Burn();

    TCipherMode CipherMode = ECB;
    TStringMode StringMode = smEncode;

private:
    void checkReady() const;
    // Cipher whole blocks in place with the current mode, advancing the chaining register.
    void encipher(uint8_t* data, size_t length);
    void decipher(uint8_t* data, size_t length);

    std::unique_ptr<TBlowCore> m_core;
    bool m_keySet = false;
    bool m_ivSet = false;
    std::array<uint8_t, 8> m_chain{};
    std::array<uint8_t, WorkBufferSize + 8> m_work{};
};
