// `OX700S --link-test PORT` as an installer runs it: against ecu-sim on its pseudo-terminal,
// without a display.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSerialPort>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace {

// exitCode stays -1 when the run was killed for outliving its limit or ended in a crash, so such a
// run fails any exit-code check.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;

    std::string Describe() const
    {
        // The description is streamed into failure messages, so a failing check shows everything
        // the program printed.
        return "exit code " + std::to_string(exitCode) + "\n--- standard output:\n" +
               out.toStdString() + "--- standard error:\n" + err.toStdString();
    }
};

// Runs the program with its own Setup.ini (in `folder`), killed if it outlives the limit.
Outcome linkTest(const QString& port, const QString& folder, int exchanges = 30)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each run reads the Setup.ini in the test's own temporary folder instead of any settings on
    // the machine.
    environment.insert(QStringLiteral("OX700S_SETUP_INI"), folder + QStringLiteral("/Setup.ini"));
    // With both display variables removed the program runs as it would in an installer's shell
    // without a screen.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(OX700S_PATH),
                  {QStringLiteral("--link-test"), port, QStringLiteral("--exchanges"),
                   QString::number(exchanges)});
    Outcome outcome;
    // A run that started but did not end within 60 s is killed. Any other run records its code
    // only if it ended normally.
    if (process.waitForStarted(10000) && !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
    } else if (process.exitStatus() == QProcess::NormalExit) {
        outcome.exitCode = process.exitCode();
    }
    // Output is read after the process has ended, so a killed run still shows what it printed
    // before being killed.
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// ecu-sim for one test, killed at the end whatever happens.
class SimulatedEcu
{
public:
    explicit SimulatedEcu(const QStringList& arguments)
    {
        // --no-faults is always appended, so only the faults named in a test's own arguments are
        // present.
        m_process.start(QStringLiteral(ECU_SIM_PATH), arguments + QStringList{"--no-faults"});
        if (!m_process.waitForStarted(10000))
            return;
        QElapsedTimer clock;
        clock.start();
        // The simulator's first line of output is its port path. The wait is at most 10 s, in
        // slices of 1 s.
        while (!m_process.canReadLine() && clock.elapsed() < 10000)
            m_process.waitForReadyRead(1000);
        // If no line came, the port is empty and each test's startsWith("/dev/") assertion fails.
        m_port = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~SimulatedEcu() { Stop(); }
    // The ECU's end of the line closes and its pseudo-terminal goes away, as an adapter
    // pulled out of the USB socket.
    void Stop()
    {
        // A test may call Stop before the destructor calls it again; killing a process that has
        // already ended does nothing.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QString port() const { return m_port; }

private:
    QProcess m_process;
    QString m_port;
};

class LinkTestCommand : public ::testing::Test
{
protected:
    // Each test gets a new empty folder, which is removed when the test ends.
    QTemporaryDir folder;
};

TEST_F(LinkTestCommand, AHealthyLineSaysSoAndGivesTheRoundTrip)
{
    SimulatedEcu ecu({"--pace"});
    ASSERT_TRUE(ecu.port().startsWith("/dev/")) << ecu.port().toStdString();
    const Outcome run = linkTest(ecu.port(), folder.path(), 40);
    EXPECT_EQ(run.exitCode, 0) << run.Describe();
    EXPECT_TRUE(run.out.contains("Verdict: The link is healthy.")) << run.Describe();
    EXPECT_TRUE(run.out.contains("Replies: 40 (100%)")) << run.Describe();
    EXPECT_TRUE(run.out.contains("Round trip: median ")) << run.Describe();
}

// Each faulty line is told apart by what the installer should check.
TEST_F(LinkTestCommand, AFaultyLineNamesItsCause)
{
    const struct
    {
        QStringList simulator;
        const char* cause;
    } cases[] = {
        {{"--noise", "0.01"}, "Replies arrive damaged."},
        {{"--drop", "0.25"}, "Some replies never come."},
        {{"--adapter", "--adapter-stalls", "0.3"}, "Replies come late or in bursts."},
        {{"--drop", "1"}, "No reply at all."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.simulator.join(' ').toStdString());
        // The fixed seed makes the random faults the same from run to run, so each cause is
        // reached reliably.
        SimulatedEcu ecu(c.simulator + QStringList{"--pace", "--seed", "3"});
        ASSERT_TRUE(ecu.port().startsWith("/dev/")) << ecu.port().toStdString();
        const Outcome run = linkTest(ecu.port(), folder.path());
        // A faulty line ends with 1, a healthy one with 0, and a port that cannot be used with 2.
        EXPECT_EQ(run.exitCode, 1) << run.Describe();
        EXPECT_TRUE(run.out.contains(c.cause)) << run.Describe();
    }
}

TEST_F(LinkTestCommand, APortThatDoesNotExistGivesTwoAndTheReportIsInTheChosenLanguage)
{
    QFile ini(folder.path() + "/Setup.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The Setup.ini is written before the run so the report comes out in Polish.
    ini.write("[Locale]\r\nLanguage=pl\r\n");
    ini.close();
    const Outcome run = linkTest("/dev/ttyNOSUCHPORT", folder.path());
    EXPECT_EQ(run.exitCode, 2) << run.Describe();
    EXPECT_TRUE(run.out.contains("/dev/ttyNOSUCHPORT")) << run.Describe();
    EXPECT_TRUE(run.out.contains("Werdykt")) << run.Describe();
}

TEST_F(LinkTestCommand, APortThatGoesAwayDuringTheTestEndsItWithOne)
{
    SimulatedEcu ecu({"--pace"});
    ASSERT_TRUE(ecu.port().startsWith("/dev/")) << ecu.port().toStdString();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OX700S_SETUP_INI"), folder.path() + "/Setup.ini");
    environment.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(environment);
    // Far longer than the wait below, so only the port's loss can end it in time.
    process.start(QStringLiteral(OX700S_PATH),
                  {QStringLiteral("--link-test"), ecu.port(), QStringLiteral("--exchanges"),
                   QStringLiteral("2000")});
    ASSERT_TRUE(process.waitForStarted(10000));
    QElapsedTimer clock;
    clock.start();
    // Standard error is read in 500 ms waits until the test announces itself, with a cap of 20 s.
    while (!process.readAllStandardError().contains("Testing the link") && clock.elapsed() < 20000)
        process.waitForReadyRead(500);
    process.waitForFinished(1500); // a few exchanges on a healthy line first
    ecu.Stop();
    const bool ended = process.waitForFinished(60000);
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // The assertion comes after the kill, so a run that hangs is ended before the test fails.
    ASSERT_TRUE(ended) << "the test goes on without its port\n" << out.toStdString();
    EXPECT_EQ(process.exitCode(), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("Verdict: The port went away during the test")) << out.toStdString();
}

TEST_F(LinkTestCommand, ADeviceThatIsNoSerialPortIsNamedSo)
{
    const Outcome run = linkTest("/dev/null", folder.path());
    EXPECT_EQ(run.exitCode, 2) << run.Describe();
    EXPECT_TRUE(run.out.contains("Verdict: /dev/null is not a serial port.")) << run.Describe();
    // /dev/null opens but is no serial port, and it must not be reported as held by another
    // program.
    EXPECT_FALSE(run.out.contains("Another program holds the port")) << run.Describe();
}

TEST_F(LinkTestCommand, APortHeldByAnotherProgramGivesTwoAndNamesIt)
{
    SimulatedEcu ecu({});
    ASSERT_TRUE(ecu.port().startsWith("/dev/"));
    QSerialPort holder(ecu.port());
    // The test process itself holds the port open for the whole run.
    ASSERT_TRUE(holder.open(QIODevice::ReadWrite)) << holder.errorString().toStdString();
    const Outcome run = linkTest(ecu.port(), folder.path());
    EXPECT_EQ(run.exitCode, 2) << run.Describe();
    // The report names the holder by its process id, which here is the test's own.
    const QString self = QStringLiteral("(process %1)").arg(QCoreApplication::applicationPid());
    EXPECT_TRUE(run.out.contains(self)) << run.Describe();
}

} // namespace
