#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Where the serial port library may put a port's lock file, as "LCK..<port>".
const QStringList LockFolders = {"/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                                 "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock"};

// The lock files that name `pid` as their owner on their first line.
QSet<QString> lockFilesOf(qint64 pid)
{
    QSet<QString> files;
    for (const QString& folder : LockFolders) {
        for (const QFileInfo& info : QDir(folder).entryInfoList({"LCK..*"}, QDir::Files)) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly) && file.readLine().trimmed().toLongLong() == pid)
                files.insert(info.filePath());
        }
    }
    return files;
}

// The program ended by a signal closes its port as the quit question does: the lock file it
// took goes with it, and it reports the signal in its exit status.
class SignalEnd : public ::testing::TestWithParam<int>
{
};

TEST_P(SignalEnd, TheProgramClosesItsPortAndRemovesTheLock)
{
    const int signalNumber = GetParam();
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    environment.insert("OX700S_SETUP_INI", home.path() + "/Setup.ini");

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(OX700S_PATH, {"--simulator"});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

    // The port is open once its lock file appears.
    QSet<QString> taken;
    QElapsedTimer clock;
    clock.start();
    while (taken.isEmpty() && clock.elapsed() < 30000 && program.state() == QProcess::Running) {
        QThread::msleep(100);
        taken = lockFilesOf(program.processId());
    }
    if (taken.isEmpty()) {
        program.kill();
        program.waitForFinished(5000);
        FAIL() << "no lock file appeared in " << LockFolders.join(", ").toStdString()
               << "; the program said:\n"
               << program.readAllStandardError().toStdString();
    }

    ASSERT_EQ(::kill(pid_t(program.processId()), signalNumber), 0);
    const bool ended = program.waitForFinished(15000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << "the program did not end on the signal";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "it ended itself, not the signal";
    EXPECT_EQ(program.exitCode(), 128 + signalNumber);
    for (const QString& lock : taken)
        EXPECT_FALSE(QFileInfo::exists(lock)) << lock.toStdString() << " was left behind";
}

INSTANTIATE_TEST_SUITE_P(TermAndInt, SignalEnd, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

} // namespace
