/*
 * Runs the built programs cp4, RXFlash and ecu-sim as child processes and checks their exit codes,
 * standard output, standard error and the files they leave behind. runProgram starts one program
 * with an argument list, waits within a time limit and gathers the result into an Outcome.
 * SimulatedEcu keeps ecu-sim running for one test and gives its pseudo-terminal path. Texts from
 * firmwareText are enciphered by cp4, or by encodeFirmware when cp4 would refuse them, and the
 * flash dump ecu-sim writes on stop is compared byte by byte through bytesOf. Each test works in
 * its own LoaderPrograms temporary folder.
 */
#include "SRecordText.h"
#include "loader/FirmwareFile.h"
#include "loader/LoaderSettings.h"
#include "loader/SRecord.h"
#include "loader/SRecordReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// A program run by path with an argument list (no shell), killed when it outlives its limit.
struct Outcome
{
    QString program;
    // Stays -1 when the program did not start, timed out or crashed, so such a run never passes a
    // check for exit code 0.
    int exitCode = -1;
    bool timedOut = false;
    bool crashed = false;
    QByteArray out;
    QByteArray err;

    // For failure messages: how the program ended and everything it said.
    std::string Describe() const
    {
        std::string text = QFileInfo(program).fileName().toStdString();
        if (timedOut)
            text += " did not end in time and was killed";
        else if (crashed)
            text += " crashed";
        else
            text += " ended with exit code " + std::to_string(exitCode);
        return text + "\n--- standard output (the steps reached):\n" + out.toStdString() +
               "--- standard error:\n" + err.toStdString();
    }
};

Outcome
runProgram(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int limitMs = 30000)
{
    // The program gets 10 s to start; if it does not, err holds QProcess's error text and exitCode
    // stays -1. A program still running after limitMs is killed and given 5 s to end. Output is
    // read only after the end, from what QProcess buffered.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome outcome;
    outcome.program = program;
    if (!process.waitForStarted(10000)) {
        outcome.err = process.errorString().toUtf8();
        return outcome;
    }
    if (!process.waitForFinished(limitMs)) {
        outcome.timedOut = true;
        process.kill();
        process.waitForFinished(5000);
    }
    // A killed program also ends with a crash status, so crashed is set only when the limit was
    // not reached; otherwise a timeout would count as a crash too.
    outcome.crashed = !outcome.timedOut && process.exitStatus() != QProcess::NormalExit;
    outcome.exitCode = outcome.timedOut || outcome.crashed ? -1 : process.exitCode();
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// ecu-sim on its pseudo-terminal for one test, killed at the end whatever happens.
class SimulatedEcu
{
public:
    explicit SimulatedEcu(const QStringList& arguments)
    {
        // ecu-sim is expected to print its port path as its first line; this waits up to 10 s, in
        // 1 s steps, for a whole line.
        m_process.start(ECU_SIM_PATH, arguments);
        if (!m_process.waitForStarted(10000))
            return;
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine() && clock.elapsed() < 10000)
            m_process.waitForReadyRead(1000);
        // If no line came, m_port is empty; if an error text came instead, it does not start with
        // /dev/, so port() returns empty either way.
        m_port = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~SimulatedEcu()
    {
        // Kills a still running ecu-sim, also when a failed assertion left the test early, so it
        // never outlives its test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Empty when it did not start.
    QString port() const { return m_port.startsWith("/dev/") ? m_port : QString(); }
    // Whatever was read as the first line, followed by standard error, for a failure message.
    QString errorText() { return m_port + m_process.readAllStandardError(); }
    // Ends it the way a user does, so that it writes its flash dump.
    bool stop()
    {
        // terminate asks it to end rather than killing it; true only if it ends within 10 s.
        m_process.terminate();
        return m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    QString m_port;
};

// Every data byte of an S-record text by address.
std::map<uint32_t, uint8_t> bytesOf(const QByteArray& text)
{
    // A later record overwrites bytes at the same address. The loop stops at the first empty line
    // as well as at the end, because NextLine returns "" for both; lines Parse skips, such as S0
    // and S9, add nothing.
    std::map<uint32_t, uint8_t> bytes;
    SRecordReader reader(
        {reinterpret_cast<const uint8_t*>(text.constData()), static_cast<size_t>(text.size())});
    for (auto line = reader.NextLine(); !line.empty(); line = reader.NextLine())
        if (auto record = SRecord::Parse(line))
            for (size_t i = 0; i < record->length; ++i)
                bytes[record->address + static_cast<uint32_t>(i)] = record->data[i];
    return bytes;
}

// An image of `records` records of 32 bytes from 0x4000, one S2 record at 0x012345 and one
// in the area that is not read back.
QByteArray firmwareText(int records)
{
    QByteArray text = "S00600004844521B\r\n";
    // Data byte i of record r is (r × 7 + i × 13) & 0xFF, e.g. r = 1, i = 2 gives 33 = 0x21, so
    // the records differ. Record r starts at 0x4000 + 32 × r, so 24 records end at 0x42FF.
    for (int r = 0; r < records; ++r) {
        std::vector<uint8_t> data;
        for (int i = 0; i < 32; ++i)
            data.push_back(static_cast<uint8_t>((r * 7 + i * 13) & 0xFF));
        text += QByteArray::fromStdString(Record('1', 0x4000 + 32 * r, data)) + "\r\n";
    }
    text += "S2080123450A0B0C0D60\r\nS105FFFE1234B7\r\nS9030000FC\r\n";
    return text;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A firmware file written without cp4, for texts that cp4 refuses.
QString encodeFirmware(const QByteArray& text, const QString& path)
{
    const LoaderSettings settings;
    TBlowfish cipher;
    // Keys the cipher from a default-constructed LoaderSettings and enciphers without any check,
    // so refused texts can still reach RXFlash; the path is returned even if the file could not be
    // written.
    KeyFirmwareCipher(cipher, settings);
    TMemoryStream plain(text.begin(), text.end()), ciphered;
    cipher.EncStream(plain, ciphered);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(reinterpret_cast<const char*>(ciphered.data()),
                   static_cast<qint64>(ciphered.size()));
    return path;
}

class LoaderPrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Each run given this environment gets OX700S_SETUP_INI naming Setup.ini in the test's
        // folder, a file absent until a test writes it.
        environment.insert("OX700S_SETUP_INI", dir.filePath("Setup.ini"));
    }
    QString write(const QString& name, const QByteArray& content)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Returns the full path, which tests pass to the programs as an argument.
        file.write(content);
        return file.fileName();
    }

    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

} // namespace

TEST_F(LoaderPrograms, Cp4RoundTripsTextAndRefusesForeignFiles)
{
    const QByteArray text = firmwareText(3);
    const QString source = write("image.s19", text);
    const QString firmware = dir.filePath("image.cp4");
    const Outcome encoded = runProgram(CP4_PATH, {"encode", source, firmware}, environment);
    ASSERT_EQ(encoded.exitCode, 0) << encoded.Describe();
    QFile cipheredFile(firmware);
    ASSERT_TRUE(cipheredFile.open(QIODevice::ReadOnly));
    const QByteArray ciphered = cipheredFile.readAll();
    // The enciphered file is whole 8-byte blocks. With 32 data bytes each record's count is 2 + 32
    // + 1 = 35 = 0x23, so every data line of the text starts S123, and the cipher text must not
    // show it.
    EXPECT_EQ(ciphered.size() % 8, 0);
    EXPECT_FALSE(ciphered.contains("S123"));

    // Without an output path decode writes the text to standard output; with one it writes the
    // file instead.
    const Outcome decoded = runProgram(CP4_PATH, {"decode", firmware}, environment);
    EXPECT_EQ(decoded.exitCode, 0) << decoded.Describe();
    EXPECT_EQ(decoded.out, text);
    const QString decodedFile = dir.filePath("decoded.s19");
    EXPECT_EQ(runProgram(CP4_PATH, {"decode", firmware, decodedFile}, environment).exitCode, 0);
    QFile decodedText(decodedFile);
    ASSERT_TRUE(decodedText.open(QIODevice::ReadOnly));
    EXPECT_EQ(decodedText.readAll(), text);

    // The key comes from Setup.ini: another key cannot read the file.
    const QString otherSetup = write("Other.ini", "[Loader]\r\nKeyText=ZYXWVUTSRQPONMLKJ\r\n");
    // Runs with the system environment, so only --setup names the settings; the other key fails
    // with exit 1 and prints nothing.
    const Outcome foreign = runProgram(CP4_PATH, {"--setup", otherSetup, "decode", firmware});
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_TRUE(foreign.out.isEmpty());

    // Decoding the plain text or an absent file gives 1, encode without an output path gives 2,
    // and --help gives 0.
    EXPECT_EQ(runProgram(CP4_PATH, {"decode", source}, environment).exitCode, 1);
    EXPECT_EQ(runProgram(CP4_PATH, {"decode", dir.filePath("absent.cp4")}, environment).exitCode,
              1);
    EXPECT_EQ(runProgram(CP4_PATH, {"encode", source}, environment).exitCode, 2);
    EXPECT_EQ(runProgram(CP4_PATH, {"--help"}, environment).exitCode, 0);
    const Outcome version = runProgram(CP4_PATH, {"--version"}, environment);
    EXPECT_EQ(version.out, "cp4 2.6.0\n");
}

TEST_F(LoaderPrograms, Cp4RefusesFoldersUnusableTextsAndSettingsAndKeepsTheOldOutput)
{
    const QString source = write("image.s19", firmwareText(2));
    const QString firmware = dir.filePath("image.cp4");
    ASSERT_EQ(runProgram(CP4_PATH, {"encode", source, firmware}, environment).exitCode, 0);
    QFile original(firmware);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Kept so that, after all the failing runs, image.cp4 can be shown unchanged.
    const QByteArray before = original.readAll();
    original.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const QString folder = dir.filePath("folder");
    // One flipped bit garbles a block of the deciphered text.
    QByteArray flipped = before;
    flipped[24] = static_cast<char>(flipped[24] ^ 0x01);
    const QString damaged = write("damaged.cp4", flipped);
    // This is the Setup.ini the environment names; the last case tries to write over it.
    const QString setup = write("Setup.ini", "[Locale]\r\nLanguage=en\r\n");
    const QByteArray sourceText = readAll(source);

    struct Case
    {
        const char* name;
        QStringList arguments;
        const char* says;
    };
    const Case cases[] = {
        {"encode from a folder", {"encode", folder, firmware}, "is a folder"},
        {"encode into a folder", {"encode", source, folder}, "is a folder"},
        {"decode from a folder", {"decode", folder}, "is a folder"},
        {"decode into a folder", {"decode", firmware, folder}, "is a folder"},
        {"no data record",
         {"encode", write("none.s19", "S00600004844521B\r\nS9030000FC\r\n"), firmware},
         "holds no data record"},
        {"records after an empty line",
         {"encode", write("gap.s19", "S10510001122B7\r\n\r\nS1052000334463\r\n"), firmware},
         "gap.s19: The firmware file has an empty line, line 2"},
        {"wrong checksum",
         {"encode", write("sum.s19", "S10510001122B7\r\nS1052000334464\r\n"), firmware},
         "a record with a wrong checksum, line 2"},
        {"leading blank",
         {"encode", write("blank.s19", "S10510001122B7\r\n S1052000334463\r\n"), firmware},
         "a line that is not an S-record, line 2"},
        {"S3 record",
         {"encode", write("s3.s19", "S10510001122B7\r\nS30700002000334461\r\n"), firmware},
         "a record of a kind the loader does not handle, line 2"},
        {"garbage line",
         {"encode", write("garbage.s19", "S10510001122B7\r\nhello\r\n"), firmware},
         "a line that is not an S-record, line 2"},
        {"cut record",
         {"encode", write("cut.s19", "S10510001122B7\r\nS1052000334\r\n"), firmware},
         "a record of the wrong length, line 2"},
        {"overlapping records",
         {"encode", write("overlap.s19", "S10510001122B7\r\nS10510011122B6\r\n"), firmware},
         "a record that programs address 0x001001 again, line 2"},
        {"larger than any firmware file", {"encode", "/dev/zero", firmware}, "64 MiB"},
        {"decode a damaged file", {"decode", damaged}, "damaged.cp4: The firmware file has"},
        {"decode a damaged file into a file",
         {"decode", damaged, dir.filePath("out.s19")},
         "damaged.cp4: The firmware file has"},
        {"missing --setup file",
         {"--setup", dir.filePath("absent.ini"), "encode", source, firmware},
         "absent.ini: No such file or directory (given with --setup"},
        {"--setup file that is a folder", {"--setup", folder, "decode", firmware}, "is a folder"},
        // One rule for every output: never a file the command reads, by any name.
        {"encode over its own text", {"encode", source, source}, "itself, read by this command"},
        {"decode over the firmware file",
         {"decode", firmware, firmware},
         "itself, read by this command"},
        {"decode over the firmware file by another spelling",
         {"decode", firmware, dir.path() + "/./image.cp4"},
         "itself, read by this command"},
        {"encode over the Setup.ini it reads",
         {"--setup", setup, "encode", source, setup},
         "itself, read by this command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runProgram(CP4_PATH, c.arguments, environment);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.Describe();
        EXPECT_TRUE(outcome.err.contains(c.says)) << outcome.Describe();
        EXPECT_TRUE(outcome.out.isEmpty());
    }
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    EXPECT_EQ(readAll(source), sourceText);
    EXPECT_EQ(readAll(setup), "[Locale]\r\nLanguage=en\r\n");
    EXPECT_TRUE(QDir(folder).isEmpty());
    // Nothing but what the test wrote: no temporary file is left behind.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::Files),
        (QStringList{"blank.s19", "cut.s19", "damaged.cp4", "gap.s19", "garbage.s19", "image.cp4",
                     "image.s19", "none.s19", "overlap.s19", "s3.s19", "Setup.ini", "sum.s19"}));
}

TEST_F(LoaderPrograms, RXFlashInModeTwoFlashesTheSimulatedEcuOverItsPseudoTerminal)
{
    const QByteArray text = firmwareText(24);
    const QString firmware = dir.filePath("image.cp4");
    ASSERT_EQ(
        runProgram(CP4_PATH, {"encode", write("image.s19", text), firmware}, environment).exitCode,
        0);

    const QString dump = dir.filePath("flash.s28");
    SimulatedEcu ecu({"--flash-dump", dump});
    ASSERT_FALSE(ecu.port().isEmpty()) << ecu.errorText().toStdString();

    QProcessEnvironment loaderEnvironment = environment;
    // offscreen lets the Qt program run its window without a display.
    loaderEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
    loaderEnvironment.insert("RXFLASH_AUTOCONFIRM", "1");
    const Outcome loader = runProgram(RXFLASH_PATH, {"2", ecu.port(), firmware}, loaderEnvironment);
    // Stopped before the exit code is checked, so the dump is written even if the loader failed;
    // the test ends here if ecu-sim does not end within 10 s.
    ASSERT_TRUE(ecu.stop());
    ASSERT_EQ(loader.exitCode, 0) << loader.Describe();
    // Standard output lists each step reached, one per line, in order.
    EXPECT_EQ(loader.out, "Resetting device\nErasing FLASH memory\nProgramming...\n"
                          "Code verification\nProgramming success\n");

    QFile dumpFile(dump);
    ASSERT_TRUE(dumpFile.open(QIODevice::ReadOnly));
    // The dump lists what is not erased: bytes of value FF look the same as no byte at all.
    auto expected = bytesOf(text);
    std::erase_if(expected, [](const auto& entry) { return entry.second == 0xFF; });
    EXPECT_EQ(bytesOf(dumpFile.readAll()), expected);
}

TEST_F(LoaderPrograms, RXFlashFailureInModeThreeSaysWhyOnStandardErrorAndExitsWithTheResult)
{
    QProcessEnvironment loaderEnvironment = environment;
    loaderEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
    // The good file comes from encodeFirmware, not cp4; the damaged one is it with bit 0 of byte
    // 24 flipped, as in the cp4 test.
    const QString good = encodeFirmware(firmwareText(2), dir.filePath("good.cp4"));
    const QString gap =
        encodeFirmware("S10510001122B7\r\n\r\nS1052000334463\r\n", dir.filePath("gap.cp4"));
    QByteArray flipped = readAll(good);
    flipped[24] = static_cast<char>(flipped[24] ^ 0x01);
    const QString damaged = write("damaged.cp4", flipped);
    const QByteArray first = "S10510001122B7\r\n";
    const QString dump = dir.filePath("flash.s28");
    SimulatedEcu ecu({"--flash-dump", dump});
    ASSERT_FALSE(ecu.port().isEmpty()) << ecu.errorText().toStdString();

    struct Case
    {
        const char* name;
        QString port;
        QString file;
        int exitCode;
        const char* status;
    };
    // Exit 1 when the port cannot be opened, 8 when the file cannot be read, 10 when the text is
    // refused. The flipped-bit case expects only the start of the sentence, since which fault the
    // garbled block shows is not fixed here.
    const Case cases[] = {
        {"port", dir.filePath("no-such-port"), good, 1, "!!! Error opening com port"},
        {"file", ecu.port(), dir.filePath("absent.cp4"), 8, "Error opening file"},
        {"empty line", ecu.port(), gap, 10, "The firmware file has an empty line, line 2"},
        {"flipped bit", ecu.port(), damaged, 10, "The firmware file has "},
        {"wrong checksum", ecu.port(),
         encodeFirmware(first + "S1052000334464\r\n", dir.filePath("sum.cp4")), 10,
         "The firmware file has a record with a wrong checksum, line 2"},
        {"leading blank", ecu.port(),
         encodeFirmware(first + " S1052000334463\r\n", dir.filePath("blank.cp4")), 10,
         "The firmware file has a line that is not an S-record, line 2"},
        {"S3 record", ecu.port(),
         encodeFirmware(first + "S30700002000334461\r\n", dir.filePath("s3.cp4")), 10,
         "The firmware file has a record of a kind the loader does not handle, line 2"},
        {"garbage line", ecu.port(),
         encodeFirmware(first + "hello\r\n", dir.filePath("garbage.cp4")), 10,
         "The firmware file has a line that is not an S-record, line 2"},
        {"overlapping records", ecu.port(),
         encodeFirmware(first + "S10510011122B6\r\n", dir.filePath("overlap.cp4")), 10,
         "The firmware file has a record that programs address 0x001001 again, line 2"},
        {"record wrapping to 0", ecu.port(),
         encodeFirmware(
             first + QByteArray::fromStdString(Record('2', 0xFFFFF8, {1, 2, 3, 4, 5, 6, 7, 8, 9})) +
                 "\r\n",
             dir.filePath("wrap.cp4")),
         10,
         "The firmware file has a record at address 0xFFFFF8 that runs past the end of its 64 "
         "KiB page, line 2"},
        {"record outside the flash", ecu.port(),
         encodeFirmware(first + "S104003011BA\r\n", dir.filePath("outside.cp4")), 10,
         "The firmware file has a record at address 0x000030 outside the ECU's flash memory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Mode 3 writes its status to standard error after "RXFlash: ".
        const Outcome loader = runProgram(RXFLASH_PATH, {"3", c.port, c.file}, loaderEnvironment);
        EXPECT_EQ(loader.exitCode, c.exitCode) << loader.Describe();
        EXPECT_TRUE(loader.err.contains(QByteArray("RXFlash: ") + c.status)) << loader.Describe();
        // Nothing was sent, so no step was reached.
        EXPECT_TRUE(loader.out.isEmpty()) << loader.Describe();
    }
    // Not a byte reached the simulated ECU's flash.
    ASSERT_TRUE(ecu.stop());
    // One simulated ECU served all the cases; its dump holds only the end record, so no case
    // programmed a byte.
    EXPECT_EQ(readAll(dump), "S9030000FC\n");
}

TEST_F(LoaderPrograms, RXFlashAnswersOnTheTerminalWithoutADisplay)
{
    QProcessEnvironment bare = environment;
    // Removes the variables a Qt program uses to find a display, so RXFlash runs as if on a bare
    // terminal.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        bare.remove(name);

    const Outcome help = runProgram(RXFLASH_PATH, {"--help"}, bare);
    EXPECT_EQ(help.exitCode, 0) << help.Describe();
    EXPECT_TRUE(help.out.startsWith("Usage: RXFlash")) << help.Describe();

    const Outcome version = runProgram(RXFLASH_PATH, {"--version"}, bare);
    EXPECT_EQ(version.out, "RXFlash 2.6.0\n") << version.Describe();

    struct Wrong
    {
        QStringList arguments;
        QByteArray unusable;
    };
    // Every unusable command line exits with 64; the first line of standard error names the
    // problem and the usage follows. A number outside 0 to 3 gets its own sentence, while "two"
    // and a port of "0" get the general one.
    for (const auto& wrong :
         {Wrong{{"two", "/dev/ttyS0"}, "unusable command line argument: two"},
          Wrong{{"--bogus"}, "unusable command line argument: --bogus"},
          Wrong{{"1", "0"}, "unusable command line argument: 0"},
          Wrong{{"9", "/dev/ttyS0", "a.cp4"}, "there is no mode 9: MODE is 0 to 3"},
          Wrong{{"-1", "/dev/ttyS0"}, "there is no mode -1: MODE is 0 to 3"}}) {
        const Outcome outcome = runProgram(RXFLASH_PATH, wrong.arguments, bare);
        EXPECT_EQ(outcome.exitCode, 64) << outcome.Describe();
        EXPECT_TRUE(outcome.err.startsWith("RXFlash: " + wrong.unusable + "\n"))
            << outcome.Describe();
        EXPECT_TRUE(outcome.err.contains("Usage: RXFlash")) << outcome.Describe();
    }

    // A window start without a display says so instead of aborting.
    const Outcome window = runProgram(RXFLASH_PATH, {}, bare);
    // A window request with no display ends with exit code 69.
    EXPECT_EQ(window.exitCode, 69) << window.Describe();
    EXPECT_TRUE(window.err.contains("no display")) << window.Describe();
}
