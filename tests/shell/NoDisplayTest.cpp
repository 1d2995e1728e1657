/*
 * Runs the program with every display variable removed and checks that it ends normally with code
 * 69. It must also print on standard error a message saying a display is needed and how to run
 * without one, in English or, when Setup.ini asks for it, in Polish. runWithoutDisplay gives each
 * run its own temporary home, config, data and Setup.ini paths, so no settings of the machine are
 * read.
 */
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Ended
{
    // A run that had to be killed keeps the crash status and code -1, so it fails the checks.
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString err;
};

Ended runWithoutDisplay(const QStringList& arguments, const QByteArray& setupIni = {})
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.path() + "/config");
    environment.insert("XDG_DATA_HOME", home.path() + "/data");
    // The Setup.ini path is always set, but the file is only written when content is given.
    environment.insert("OX700S_SETUP_INI", home.path() + "/Setup.ini");
    if (!setupIni.isEmpty()) {
        QFile file(home.path() + "/Setup.ini");
        file.open(QIODevice::WriteOnly);
        file.write(setupIni);
    }
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(OX700S_PATH, arguments);
    Ended ended;
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished(5000);
        ended.err = "still running";
        return ended;
    }
    ended.status = program.exitStatus();
    ended.code = program.exitCode();
    ended.err = QString::fromLocal8Bit(program.readAllStandardError());
    return ended;
}

// Without a display Qt aborts inside QApplication (exit 134 and a core dump); the program says
// what it needs and how to run without a screen, and ends with its own status, as RXFlash does.
TEST(NoDisplay, TheProgramSaysItNeedsADisplayAndHowToRunWithoutOne)
{
    for (const QStringList& arguments : {QStringList{}, QStringList{"--simulator"},
                                         QStringList{"--capture", "/nonexistent.dat"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const Ended ended = runWithoutDisplay(arguments);
        EXPECT_EQ(ended.status, QProcess::NormalExit) << ended.err.toStdString();
        EXPECT_EQ(ended.code, 69) << ended.err.toStdString();
        EXPECT_TRUE(ended.err.startsWith("OX700S: no display")) << ended.err.toStdString();
        EXPECT_TRUE(ended.err.contains("QT_QPA_PLATFORM=offscreen")) << ended.err.toStdString();
        EXPECT_TRUE(ended.err.contains("xvfb-run")) << ended.err.toStdString();
    }

    // In the installer's language.
    const Ended polish = runWithoutDisplay({}, "[Locale]\r\nLanguage=pl\r\n");
    EXPECT_EQ(polish.code, 69) << polish.err.toStdString();
    EXPECT_TRUE(polish.err.startsWith("OX700S: brak ekranu")) << polish.err.toStdString();
    EXPECT_TRUE(polish.err.contains("xvfb-run")) << polish.err.toStdString();
}

} // namespace
