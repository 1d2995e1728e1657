/*
 * Runs the built OX700S program as a child process on capture files written with CaptureFile, and
 * checks the CSV it produces, its exit status and what it prints to standard error. SetUp writes a
 * two-row capture and an English Setup.ini into the fixture's temporary directory. A test may
 * rewrite that ini with setLanguage before calling run. run removes the display variables, points
 * the program at the ini through OX700S_SETUP_INI, and stores the program's output in out and err.
 * Checks of out and err therefore always describe the most recent run.
 */
#include "live/CaptureFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// `OX700S --capture FILE --csv OUT` as a user runs it: the built program, no display, no
// platform plugin chosen, Setup.ini of the test's own.
class CaptureCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capture lives in the QTemporaryDir, so it is deleted together with every other file
        // a test leaves there.
        capture = dir.path() + "/drive.dat";
        CaptureFile file;
        ASSERT_EQ(file.Open(QFile::encodeName(capture).toStdString()), CaptureFile::Status::Ok);
        // Brace-initialising zeroes every field not set below, which is why the expected CSV rows
        // hold zeros in those columns.
        CONTROLLER_BLOCK b{};
        b.Ster = 2;
        b.RPM = 850;
        b.TPS = 30;
        // Stored raw as 138 and shown as 13.8 V in the CSV.
        b.Battery_Voltage = 138;
        ASSERT_EQ(file.WriteRow(b), CaptureFile::Status::Ok);
        // Only RPM differs, so the two CSV rows differ in their time and engine speed alone.
        b.RPM = 900;
        ASSERT_EQ(file.WriteRow(b), CaptureFile::Status::Ok);
        file.Close();
        // English is the default; tests that need another language call setLanguage again before
        // run, which overwrites this file.
        setLanguage("en");
    }

    void setLanguage(const char* code)
    {
        QFile ini(dir.path() + "/Setup.ini");
        // A fatal assertion inside this void helper returns from the helper only, so the calling
        // test goes on.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The QFile destructor closes and flushes the file before any run reads it.
        ini.write(QByteArray("[Locale]\r\nLanguage=") + code + "\r\n");
    }

    int run(const QStringList& args)
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With no display, no Wayland socket and no platform plugin named, the test passes only if
        // the capture command needs no GUI platform.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("OX700S_SETUP_INI", dir.path() + "/Setup.ini");
        program.setProcessEnvironment(env);
        // OX_PROGRAM_DIR must be defined at compile time as the folder holding the built program.
        program.start(QString(OX_PROGRAM_DIR) + "/OX700S", args);
        // A hang fails the test after 30 s, but the output read so far is still collected.
        EXPECT_TRUE(program.waitForFinished(30000));
        out = QString::fromLocal8Bit(program.readAllStandardOutput());
        err = QString::fromLocal8Bit(program.readAllStandardError());
        // A crash returns -1, so it can never match any expected status (0, 1 or 2).
        return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    }

    QString readCsv(const QString& path)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir dir;
    QString capture;
    QString out;
    QString err;
};

TEST_F(CaptureCommand, WritesTheWholeCaptureWithoutADisplay)
{
    const QString csv = dir.path() + "/drive.csv";
    // On failure, the program's own standard error is printed with the assertion.
    ASSERT_EQ(run({"--capture", capture, "--csv", csv}), 0) << err.toStdString();
    const QString text = readCsv(csv);
    EXPECT_TRUE(text.startsWith("Time [s],Fuel state,Engine speed [rpm],TPS [V],Petrol injection "
                                "[ms],Gas injection [ms],Pressure [bar],Lambda [V],"))
        << text.toStdString();
    // Time steps by 0.15 s per row. TPS 30 shows as 0.588235 V and battery 138 as 13.8 V. endsWith
    // checks that nothing follows the second row.
    EXPECT_TRUE(text.endsWith("\r\n0.00,2,850,0.588235,0,0,0,0,0,0,13.8,0\r\n"
                              "0.15,2,900,0.588235,0,0,0,0,0,0,13.8,0\r\n"))
        << text.toStdString();
    // This only checks that a 2 appears somewhere on standard output.
    EXPECT_TRUE(out.contains("2")) << out.toStdString();
}

TEST_F(CaptureCommand, TitlesInTheLanguageOfSetupIni)
{
    setLanguage("pl");
    const QString csv = dir.path() + "/drive.csv";
    ASSERT_EQ(run({"--capture", capture, "--csv", csv}), 0) << err.toStdString();
    // Only the column titles change with the language; the values are the same.
    EXPECT_TRUE(readCsv(csv).startsWith("Czas [s],Stan paliwa,Obroty silnika [rpm],"));
}

TEST_F(CaptureCommand, FailuresSayWhyWithANonZeroStatus)
{
    struct Case
    {
        const char* name;
        QStringList args;
        int status;
        const char* said;
    };
    // Status 1 means a file could not be read or written, and status 2 means the command line
    // names no capture. Each message must name the file or option at fault.
    const Case cases[] = {
        {"missing capture",
         {"--capture", dir.path() + "/none.dat", "--csv", dir.path() + "/o.csv"},
         1,
         "none.dat"},
        {"output folder missing",
         {"--capture", capture, "--csv", dir.path() + "/no/o.csv"},
         1,
         "o.csv"},
        {"no capture named", {"--csv", dir.path() + "/o.csv"}, 2, "--capture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_TRUE(err.contains(c.said)) << err.toStdString();
        // Every case reuses the name o.csv, so a file left by an earlier case would also fail the
        // later ones.
        EXPECT_FALSE(QFile::exists(dir.path() + "/o.csv"));
    }
}

TEST_F(CaptureCommand, NeverWritesOverTheCaptureNorReadsADeviceForever)
{
    QFile file(capture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The original bytes are kept to show that no refused run touched the capture.
    const QByteArray kept = file.readAll();
    file.close();
    const QString linked = dir.path() + "/linked.dat";
    ASSERT_TRUE(QFile::link(capture, dir.path() + "/symlinked.dat"));
    // A hard link is a second name for the same file, so no comparison of path strings can tell it
    // from the capture.
    ASSERT_EQ(::link(QFile::encodeName(capture).constData(), QFile::encodeName(linked).constData()),
              0);
    // These are four spellings of one file: the path itself, a path through ".", a hard link and a
    // symbolic link.
    for (const QString& same :
         {capture, dir.path() + "/./drive.dat", linked, dir.path() + "/symlinked.dat"}) {
        SCOPED_TRACE(same.toStdString());
        EXPECT_EQ(run({"--capture", capture, "--csv", same}), 1);
        EXPECT_TRUE(err.contains("would replace the capture file itself")) << err.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), kept);
        file.close();
    }
    // An endless device is refused at once, not read until memory runs out.
    EXPECT_EQ(run({"--capture", "/dev/zero", "--csv", dir.path() + "/o.csv"}), 1);
    EXPECT_TRUE(err.contains("not a regular file")) << err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + "/o.csv"));
}

// A capture without one readable row once gave an empty CSV and a success: a header
// followed by garbage, or by nothing, is said to hold no row.
TEST_F(CaptureCommand, FileWithoutAReadableRowIsRefusedWithTheReason)
{
    QFile file(capture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The genuine header is reused, so only the body decides that the file holds no row.
    const QByteArray header = file.readLine();
    file.close();
    const QString csv = dir.path() + "/o.csv";
    // The three bodies are: nothing at all, short lines of text and non-UTF-8 bytes, and a single
    // 20000-byte line with no line end.
    for (const QByteArray& body :
         {QByteArray(), QByteArray("garbage\n\x01\x02\xff\nnot a row at all\n"),
          QByteArray(20000, 'z')}) {
        SCOPED_TRACE(body.left(20).toStdString());
        // WriteOnly truncates, so each pass replaces the previous body.
        const QString bad = dir.path() + "/bad.dat";
        QFile out(bad);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(header + body);
        out.close();
        EXPECT_EQ(run({"--capture", bad, "--csv", csv}), 1);
        EXPECT_TRUE(err.contains("holds no row that can be read")) << err.toStdString();
        EXPECT_FALSE(QFile::exists(csv));
    }
    // bad.dat still holds the last body from the loop; only the message language changes.
    setLanguage("pl");
    EXPECT_EQ(run({"--capture", dir.path() + "/bad.dat", "--csv", csv}), 1);
    EXPECT_TRUE(err.contains("nie zawiera żadnego wiersza")) << err.toStdString();
}

// Read and written a piece at a time: an overlong line is skipped, the rows around it and
// their times are as in a file without it.
TEST_F(CaptureCommand, OverlongLinesAreSkippedAndTheRowsAroundThemKept)
{
    QFile file(capture);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // This 3 MiB line has a line end, so it is skipped and counted as one unreadable line.
    file.write(QByteArray(3 << 20, '7') + "\n");
    // Ster stays 0, so the expected row begins "0,950".
    CONTROLLER_BLOCK b{};
    b.RPM = 950;
    file.close();
    // This second file exists only to obtain the exact text CaptureFile writes for this block.
    CaptureFile more;
    ASSERT_EQ(more.Open(QFile::encodeName(dir.path() + "/more.dat").toStdString()),
              CaptureFile::Status::Ok);
    ASSERT_EQ(more.WriteRow(b), CaptureFile::Status::Ok);
    more.Close();
    QFile moreFile(dir.path() + "/more.dat");
    ASSERT_TRUE(moreFile.open(QIODevice::ReadOnly));
    moreFile.readLine();
    const QByteArray row = moreFile.readLine();
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The 5 MiB of '8' has no line end, so it is a torn last line and is not counted as
    // unreadable.
    file.write(row + QByteArray(5 << 20, '8'));
    file.close();

    const QString csv = dir.path() + "/drive.csv";
    ASSERT_EQ(run({"--capture", capture, "--csv", csv}), 0) << err.toStdString();
    const QStringList lines = readCsv(csv).split("\r\n", Qt::SkipEmptyParts);
    // The four lines are the header, the two rows from SetUp and the 950 row.
    ASSERT_EQ(lines.size(), 4) << lines.join('|').toStdString();
    // The row is at index 2, so its time is 2 × 0.15 = 0.30 s; the skipped line took no time slot.
    EXPECT_TRUE(lines[3].startsWith("0.30,0,950,")) << lines[3].toStdString();
    EXPECT_TRUE(err.contains("Unreadable lines skipped: 1")) << err.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // The Qt application object exists for the whole run, before any test starts a QProcess.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
