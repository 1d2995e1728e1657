/*
 * Checks where the programs find their data folder, Setup.ini and cars folder, in made-up layouts
 * under a temporary folder. DataFolderOf and IsInstalledLayout are called directly on each
 * layout's bin folder. For the per-user paths, the test program copies itself into the layout and
 * runs again with --print-paths and a home of its own. Its main then prints what DataFolder,
 * SetupIniPath and DefaultCarsFolder resolve from where the copy sits. Two further tests compare
 * the shipped Setup.ini with the defaults used when no file exists, and check each program's
 * --version output.
 */
#include "runtime/SetupIni.h"
#include "shell/StartupSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Run as a copy placed in a made-up layout, this program prints what it resolves there.
constexpr const char* kPrintPaths = "--print-paths";

bool makeFolder(const QString& path)
{
    // mkpath also makes missing parent folders, and it succeeds when the folder already exists.
    return QDir().mkpath(path);
}

bool touch(const QString& path)
{
    // Opening for writing creates an empty file. The file is closed when the QFile goes out of
    // scope.
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The three lines the probe prints, in print order. All three are empty when the probe could not
// run.
struct Resolved
{
    QString data;
    QString setupIni;
    QString cars;
};

// Copies this test program to `programFolder` and runs it there with a home of its own.
Resolved resolveAt(const QString& programFolder, const QString& home)
{
    const QString copy = programFolder + "/layout-probe";
    // QFile::copy fails when the target file exists, so a probe left there by an earlier test is
    // removed first.
    QFile::remove(copy);
    if (!QFile::copy(QCoreApplication::applicationFilePath(), copy))
        return {};
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The Setup.ini override is removed, so a value set for the test run cannot reach the probe.
    // HOME and both XDG folders point into the temporary home, so per-user paths land where the
    // test can look.
    env.remove("OX700S_SETUP_INI");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    probe.setProcessEnvironment(env);
    probe.start(copy, {kPrintPaths});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return {};
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split('\n');
    // With fewer than three lines the output is incomplete. The empty result makes every
    // comparison of the caller fail.
    if (lines.size() < 3)
        return {};
    return {lines[0], lines[1], lines[2]};
}

class InstallLayout : public ::testing::Test
{
protected:
    // Stops the test when the temporary folder could not be made, since every path below is built
    // inside it.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }
    QTemporaryDir m_dir;
};

// All cases share one temporary folder, each under its own top folder (usr, opt/x, p, b, c, d, e),
// so no case sees another's files.
TEST_F(InstallLayout, DataIsBesideTheProgramOrInTheSharedFolderOfItsPrefix)
{
    struct Case
    {
        const char* name;
        QStringList folders; // made under the temporary folder
        QStringList files;
        const char* expected; // relative to the temporary folder
    } cases[] = {
        {"installed prefix", {"usr/bin", "usr/share/ox700s/locale"}, {}, "usr/share/ox700s"},
        {"moved prefix", {"opt/x/bin", "opt/x/share/ox700s/locale"}, {}, "opt/x/share/ox700s"},
        {"installed, diagram only",
         {"p/bin", "p/share/ox700s"},
         {"p/share/ox700s/schOX700.jpg"},
         "p/share/ox700s"},
        {"build folder wins over a prefix", {"b/bin/locale", "b/share/ox700s/locale"}, {}, "b/bin"},
        {"build folder with the diagram only",
         {"c/bin", "c/share/ox700s/locale"},
         {"c/bin/schOX700.jpg"},
         "c/bin"},
        {"empty shared folder", {"d/bin", "d/share/ox700s"}, {}, "d/bin"},
        {"nothing anywhere", {"e/bin"}, {}, "e/bin"},
    };
    for (const Case& c : cases) {
        for (const QString& folder : c.folders)
            ASSERT_TRUE(makeFolder(path(folder)));
        for (const QString& file : c.files)
            ASSERT_TRUE(touch(path(file)));
        // The program's folder is the first folder named, up to its "bin".
        const QString first = c.folders.front();
        // The cut ends just after "bin". For example, "b/bin/locale" gives "b/bin", the folder the
        // program is taken to live in.
        const QString program = path(first.left(first.indexOf("bin") + 3));
        EXPECT_EQ(DataFolderOf(program).toStdString(),
                  QDir::cleanPath(path(c.expected)).toStdString())
            << c.name;
        // The layout counts as installed exactly when the expected data folder is not the bin
        // folder itself.
        EXPECT_EQ(IsInstalledLayout(program), !QString(c.expected).endsWith("bin")) << c.name;
    }
}

// The process runs from usr/bin with the temporary home set by resolveAt, so the answer depends
// only on the layout.
TEST_F(InstallLayout, InstalledProgramKeepsSetupIniAndCarsPerUserEvenWhereItCouldWrite)
{
    // The temporary prefix is writable, as /usr/bin is for root: still per user.
    ASSERT_TRUE(makeFolder(path("usr/bin")));
    ASSERT_TRUE(makeFolder(path("usr/share/ox700s/locale")));
    ASSERT_TRUE(makeFolder(path("home")));
    const Resolved resolved = resolveAt(path("usr/bin"), path("home"));
    EXPECT_EQ(resolved.data, path("usr/share/ox700s"));
    // The per-user paths follow XDG_CONFIG_HOME and XDG_DATA_HOME as resolveAt set them.
    EXPECT_EQ(resolved.setupIni, path("home/.config/ox700s/Setup.ini"));
    EXPECT_EQ(resolved.cars, path("home/.local/share/ox700s/cars"));
    // The first start copies nothing: no Setup.ini until the user saves a setting.
    EXPECT_FALSE(QFile::exists(path("home/.config/ox700s/Setup.ini")));
    EXPECT_FALSE(QFile::exists(path("usr/bin/Setup.ini")));
}

TEST_F(InstallLayout, BuildFolderKeepsSetupIniAndCarsBesideTheProgram)
{
    // A bin folder holding its own locale folder is a build layout. The data, Setup.ini and cars
    // all resolve to that bin folder.
    ASSERT_TRUE(makeFolder(path("build/bin/locale")));
    ASSERT_TRUE(makeFolder(path("home")));
    const Resolved resolved = resolveAt(path("build/bin"), path("home"));
    EXPECT_EQ(resolved.data, path("build/bin"));
    EXPECT_EQ(resolved.setupIni, path("build/bin/Setup.ini"));
    EXPECT_EQ(resolved.cars, path("build/bin"));
    // Nothing may be created under the per-user config folder for a build layout.
    EXPECT_FALSE(QDir(path("home/.config/ox700s")).exists());
}

TEST(ShippedSetupIni, HoldsTheDefaultsTheProgramsUseWithoutOne)
{
    // The shipped file and an absent file must give the same language and port, so shipping the
    // file changes no default.
    const StartupSettings shipped = StartupSettings::Read(OX_SHIPPED_SETUP_INI);
    const StartupSettings none = StartupSettings::Read(QDir::temp().filePath("absent/Setup.ini"));
    ASSERT_TRUE(shipped.fileExisted);
    EXPECT_EQ(shipped.language, none.language);
    EXPECT_EQ(shipped.comPort, none.comPort);
}

TEST(Version, EveryProgramPrintsTheProjectVersion)
{
    for (const char* program : {"OX700S", "RXFlash", "ecu-sim", "md4", "cp4"}) {
        QProcess run;
        // Each program's output, with surrounding whitespace trimmed, must be its name, a space
        // and the project version.
        run.start(QString(OX_PROGRAM_DIR) + "/" + program, {"--version"});
        ASSERT_TRUE(run.waitForFinished(30000)) << program;
        EXPECT_EQ(run.exitCode(), 0) << program;
        EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()).trimmed(),
                  QString(program) + " " + OX_PROJECT_VERSION);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The application object exists before applicationFilePath is used, so a copy run with
    // --print-paths resolves its paths from where the copy sits.
    QCoreApplication app(argc, argv);
    // The probe mode is checked before InitGoogleTest, so a copy run that way prints three lines
    // and runs no tests.
    if (argc == 2 && QByteArray(argv[1]) == kPrintPaths) {
        const QByteArray text =
            (DataFolder() + "\n" + SetupIniPath() + "\n" + DefaultCarsFolder() + "\n").toUtf8();
        // Written as raw UTF-8 bytes, which resolveAt reads back with fromUtf8 and splits at each
        // newline.
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
