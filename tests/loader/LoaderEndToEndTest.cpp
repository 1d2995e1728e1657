#include "loader/SRecord.h"
#include "loader/SRecordReader.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

// Programs run by path with argument lists; no shell is involved.
struct Outcome
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Outcome
runProgram(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int limitMs = 60000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Outcome outcome;
    if (!process.waitForStarted() || !process.waitForFinished(limitMs)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.out = process.readAllStandardOutput();
    outcome.err = process.readAllStandardError();
    return outcome;
}

// Every data byte of an S-record text by address.
std::map<uint32_t, uint8_t> bytesOf(const QByteArray& text)
{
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
    for (int r = 0; r < records; ++r) {
        QByteArray line = QByteArray("S123") + QByteArray::number(0x4000 + 32 * r, 16).toUpper();
        for (int i = 0; i < 32; ++i)
            line += QByteArray::number(0x100 + ((r * 7 + i * 13) & 0xFF), 16).mid(1).toUpper();
        text += line + "00\r\n";
    }
    text += "S2080123450A0B0C0D5E\r\nS105FFFE1234B9\r\nS9030000FC\r\n";
    return text;
}

class LoaderPrograms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        environment.insert("OX700S_SETUP_INI", dir.filePath("Setup.ini"));
    }
    QString write(const QString& name, const QByteArray& content)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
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
    ASSERT_EQ(runProgram(CP4_PATH, {"encode", source, firmware}, environment).exitCode, 0);
    QFile cipheredFile(firmware);
    ASSERT_TRUE(cipheredFile.open(QIODevice::ReadOnly));
    const QByteArray ciphered = cipheredFile.readAll();
    EXPECT_EQ(ciphered.size() % 8, 0);
    EXPECT_FALSE(ciphered.contains("S123"));

    const Outcome decoded = runProgram(CP4_PATH, {"decode", firmware}, environment);
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.out, text);

    // The key comes from Setup.ini: another key cannot read the file.
    const QString otherSetup = write("Other.ini", "[Loader]\r\nKeyText=ZYXWVUTSRQPONMLKJ\r\n");
    const Outcome foreign = runProgram(CP4_PATH, {"--setup", otherSetup, "decode", firmware});
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_TRUE(foreign.out.isEmpty());

    EXPECT_EQ(runProgram(CP4_PATH, {"decode", source}, environment).exitCode, 1);
    EXPECT_EQ(runProgram(CP4_PATH, {"decode", dir.filePath("absent.cp4")}, environment).exitCode,
              1);
    EXPECT_EQ(runProgram(CP4_PATH, {"encode", source}, environment).exitCode, 2);
    EXPECT_EQ(runProgram(CP4_PATH, {"--help"}, environment).exitCode, 0);
}

TEST_F(LoaderPrograms, RXFlashInModeTwoFlashesTheSimulatedEcuOverItsPseudoTerminal)
{
    const QByteArray text = firmwareText(24);
    const QString firmware = dir.filePath("image.cp4");
    ASSERT_EQ(
        runProgram(CP4_PATH, {"encode", write("image.s19", text), firmware}, environment).exitCode,
        0);

    const QString dump = dir.filePath("flash.s28");
    QProcess ecu;
    ecu.start(ECU_SIM_PATH, {"--flash-dump", dump});
    ASSERT_TRUE(ecu.waitForStarted());
    while (!ecu.canReadLine() && ecu.waitForReadyRead(10000)) {
    }
    const QString port = QString::fromUtf8(ecu.readLine()).trimmed();
    ASSERT_TRUE(port.startsWith("/dev/"))
        << port.toStdString() << ecu.readAllStandardError().toStdString();

    QProcessEnvironment loaderEnvironment = environment;
    loaderEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
    loaderEnvironment.insert("RXFLASH_AUTOCONFIRM", "1");
    const Outcome loader =
        runProgram(RXFLASH_PATH, {"2", port, firmware}, loaderEnvironment, 120000);

    ecu.terminate();
    ASSERT_TRUE(ecu.waitForFinished(10000));
    ASSERT_EQ(loader.exitCode, 0) << loader.err.toStdString();

    QFile dumpFile(dump);
    ASSERT_TRUE(dumpFile.open(QIODevice::ReadOnly));
    // The dump lists what is not erased: bytes of value FF look the same as no byte at all.
    auto expected = bytesOf(text);
    std::erase_if(expected, [](const auto& entry) { return entry.second == 0xFF; });
    EXPECT_EQ(bytesOf(dumpFile.readAll()), expected);
}
