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
        capture = dir.path() + "/drive.dat";
        CaptureFile file;
        ASSERT_EQ(file.Open(QFile::encodeName(capture).toStdString()), CaptureFile::Status::Ok);
        CONTROLLER_BLOCK b{};
        b.Ster = 2;
        b.RPM = 850;
        b.TPS = 30;
        b.Battery_Voltage = 138;
        ASSERT_EQ(file.WriteRow(b), CaptureFile::Status::Ok);
        b.RPM = 900;
        ASSERT_EQ(file.WriteRow(b), CaptureFile::Status::Ok);
        file.Close();
        setLanguage("en");
    }

    void setLanguage(const char* code)
    {
        QFile ini(dir.path() + "/Setup.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[Locale]\r\nLanguage=") + code + "\r\n");
    }

    int run(const QStringList& args)
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("OX700S_SETUP_INI", dir.path() + "/Setup.ini");
        program.setProcessEnvironment(env);
        program.start(QString(OX_PROGRAM_DIR) + "/OX700S", args);
        EXPECT_TRUE(program.waitForFinished(30000));
        out = QString::fromLocal8Bit(program.readAllStandardOutput());
        err = QString::fromLocal8Bit(program.readAllStandardError());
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
    ASSERT_EQ(run({"--capture", capture, "--csv", csv}), 0) << err.toStdString();
    const QString text = readCsv(csv);
    EXPECT_TRUE(text.startsWith("Time [s],Fuel state,Engine speed [rpm],TPS [V],Petrol injection "
                                "[ms],Gas injection [ms],Pressure [bar],Lambda [V],"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("\r\n0.00,2,850,0.588235,0,0,0,0,0,0,13.8,0\r\n"
                              "0.15,2,900,0.588235,0,0,0,0,0,0,13.8,0\r\n"))
        << text.toStdString();
    EXPECT_TRUE(out.contains("2")) << out.toStdString();
}

TEST_F(CaptureCommand, TitlesInTheLanguageOfSetupIni)
{
    setLanguage("pl");
    const QString csv = dir.path() + "/drive.csv";
    ASSERT_EQ(run({"--capture", capture, "--csv", csv}), 0) << err.toStdString();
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
        EXPECT_FALSE(QFile::exists(dir.path() + "/o.csv"));
    }
}

TEST_F(CaptureCommand, NeverWritesOverTheCaptureNorReadsADeviceForever)
{
    QFile file(capture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray kept = file.readAll();
    file.close();
    const QString linked = dir.path() + "/linked.dat";
    ASSERT_TRUE(QFile::link(capture, dir.path() + "/symlinked.dat"));
    ASSERT_EQ(::link(QFile::encodeName(capture).constData(), QFile::encodeName(linked).constData()),
              0);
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
