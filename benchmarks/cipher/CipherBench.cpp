// Stream cipher throughput on 1 MiB, next to OpenSSL's Blowfish doing the same work, with
// the ratio ours / OpenSSL per mode and direction printed at the end.

// OpenSSL 3 marks the low-level Blowfish calls deprecated; they are only the yardstick here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "cipher/Blowfish.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <openssl/blowfish.h>
#include <string>
#include <vector>

namespace {

// 1 MiB is 1048576 bytes, a whole number of 8-byte Blowfish blocks.
constexpr size_t kSize = 1 << 20;
const std::string kKey = "MERIDIANWOLF";
const std::string kIv = "ABCDEFGH";

TMemoryStream source()
{
    TMemoryStream data(kSize);
    for (size_t i = 0; i < kSize; ++i)
        data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    return data;
}

// The same padded plaintext OpenSSL is given, so both sides cipher the same bytes.
TMemoryStream padded(const TMemoryStream& plain)
{
    TMemoryStream out = plain;
    // Since the size is a multiple of 8, this appends one whole block of eight bytes each valued
    // 8, making 1048584 bytes.
    out.resize(plain.size() + 8, 8);
    return out;
}

void oursEncrypt(benchmark::State& state, TCipherMode mode)
{
    const TMemoryStream plain = source();
    TMemoryStream out;
    TBlowfish bf;
    bf.CipherMode = mode;
    bf.InitialiseString(kKey);
    for (auto _ : state) {
        // Reloaded each pass so every encryption starts from the same IV.
        bf.LoadIVString(kIv);
        bf.EncStream(plain, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Only the 1 MiB of plaintext is counted, the padding is not, and every benchmark does the
    // same, so the ratios compare like with like.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void oursDecrypt(benchmark::State& state, TCipherMode mode)
{
    TMemoryStream cipher, out;
    TBlowfish bf;
    bf.CipherMode = mode;
    bf.InitialiseString(kKey);
    bf.LoadIVString(kIv);
    // The cipher text is made once outside the timed loop.
    bf.EncStream(source(), cipher);
    for (auto _ : state) {
        bf.LoadIVString(kIv);
        bf.DecStream(cipher, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

void opensslEcb(const BF_KEY& key, const TMemoryStream& in, TMemoryStream& out, int enc)
{
    // One call per 8-byte block, so the input size must be a multiple of 8.
    for (size_t i = 0; i < in.size(); i += 8)
        BF_ecb_encrypt(in.data() + i, out.data() + i, &key, enc);
}

void opensslCbc(const BF_KEY& key, const TMemoryStream& in, TMemoryStream& out, int enc)
{
    // BF_cbc_encrypt updates the IV it is given, so a fresh copy per call restarts every pass from
    // kIv.
    unsigned char iv[8];
    std::memcpy(iv, kIv.data(), 8);
    BF_cbc_encrypt(in.data(), out.data(), long(in.size()), &key, iv, enc);
}

void openssl(benchmark::State& state, TCipherMode mode, int enc)
{
    BF_KEY key;
    BF_set_key(&key, int(kKey.size()), reinterpret_cast<const unsigned char*>(kKey.data()));
    TMemoryStream in = padded(source()), out(in.size());
    // For decryption the padded plaintext is encrypted once beforehand, so the loop decrypts real
    // cipher text of the same length.
    if (enc == BF_DECRYPT) {
        TMemoryStream cipher(in.size());
        mode == ECB ? opensslEcb(key, in, cipher, BF_ENCRYPT)
                    : opensslCbc(key, in, cipher, BF_ENCRYPT);
        in = cipher;
    }
    for (auto _ : state) {
        mode == ECB ? opensslEcb(key, in, out, enc) : opensslCbc(key, in, out, enc);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kSize));
}

// Both implementations must produce the same cipher text, or the comparison means nothing.
bool sameCipherText(TCipherMode mode)
{
    TBlowfish bf;
    bf.CipherMode = mode;
    bf.InitialiseString(kKey);
    bf.LoadIVString(kIv);
    TMemoryStream ours;
    bf.EncStream(source(), ours);
    BF_KEY key;
    BF_set_key(&key, int(kKey.size()), reinterpret_cast<const unsigned char*>(kKey.data()));
    const TMemoryStream in = padded(source());
    TMemoryStream theirs(in.size());
    mode == ECB ? opensslEcb(key, in, theirs, BF_ENCRYPT) : opensslCbc(key, in, theirs, BF_ENCRYPT);
    return ours == theirs;
}

// Keeps the CPU time per iteration of every run so that the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Times are keyed by the function name, such as "Ours/Enc/ECB", which printRatios looks up.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the mean stands for the benchmark; otherwise the single run does.
        for (const Run& run : runs)
            if (!run.error_occurred &&
                (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean"))
                m_times[run.run_name.function_name] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        std::printf("\nThroughput ours / OpenSSL (above 1.00: ours is faster)\n");
        for (const char* work : {"Enc/ECB", "Dec/ECB", "Enc/CBC", "Dec/CBC"}) {
            const auto ours = m_times.find(std::string("Ours/") + work);
            const auto theirs = m_times.find(std::string("OpenSSL/") + work);
            if (ours != m_times.end() && theirs != m_times.end() && ours->second > 0)
                std::printf("  %-8s %5.2f\n", work, theirs->second / ours->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    // Checked before any benchmark runs. The benchmarks run either way, but a mismatch makes the
    // exit status 1.
    const bool ecbEqual = sameCipherText(ECB), cbcEqual = sameCipherText(CBC);
    std::printf("Cipher text equal to OpenSSL's: ECB %s, CBC %s\n", ecbEqual ? "yes" : "NO",
                cbcEqual ? "yes" : "NO");
    for (TCipherMode mode : {ECB, CBC}) {
        const std::string m = mode == ECB ? "ECB" : "CBC";
        // The extra arguments after the function are passed to it on each run.
        benchmark::RegisterBenchmark(("Ours/Enc/" + m).c_str(), oursEncrypt, mode);
        benchmark::RegisterBenchmark(("OpenSSL/Enc/" + m).c_str(), openssl, mode, BF_ENCRYPT);
        benchmark::RegisterBenchmark(("Ours/Dec/" + m).c_str(), oursDecrypt, mode);
        benchmark::RegisterBenchmark(("OpenSSL/Dec/" + m).c_str(), openssl, mode, BF_DECRYPT);
    }
    // Called after registration so flags such as a filter apply to the registered names.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return ecbEqual && cbcEqual ? 0 : 1;
}
