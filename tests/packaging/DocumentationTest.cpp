// What the README and the manual pages promise, held against the programs and the build.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString sourcePath(const QString& relative)
{
    return QStringLiteral(OX_SOURCE_DIR "/") + relative;
}

// The text of a README section, from its heading to the next one of the same level.
QString readmeSection(const QString& heading)
{
    const QString readme = readText(sourcePath("README.md"));
    const qsizetype start = readme.indexOf("\n## " + heading + "\n");
    if (start < 0)
        return {};
    const qsizetype end = readme.indexOf("\n## ", start + 1);
    return readme.mid(start, end < 0 ? -1 : end - start);
}

QString helpOf(const QString& program)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    run.setProcessEnvironment(env);
    run.start(QStringLiteral(OX_PROGRAM_DIR "/") + program, {"--help"});
    if (!run.waitForFinished(30000) || run.exitCode() != 0)
        return {};
    return QString::fromUtf8(run.readAllStandardOutput() + run.readAllStandardError());
}

// What --help offers: its options (--name and -x) and, for the tools, its commands (a word
// at the start of a line, maybe followed by its upper-case arguments, then a wide gap).
QStringList offeredBy(const QString& help)
{
    QSet<QString> offered;
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])(--?[A-Za-z][A-Za-z0-9-]*)"));
    for (const auto& m : option.globalMatch(help))
        offered.insert(m.captured(1));
    static const QRegularExpression command(
        QStringLiteral("^ {0,2}([a-z]+)(?: +[A-Z_.]+)* {2,}\\S"),
        QRegularExpression::MultilineOption);
    for (const auto& m : command.globalMatch(help))
        offered.insert(m.captured(1));
    QStringList sorted = offered.values();
    sorted.sort();
    return sorted;
}

// The page's text as a reader sees it: roff's escaped hyphens are plain ones.
QString manualPage(const QString& program)
{
    return readText(sourcePath("packaging/man/" + program + ".1")).replace("\\-", "-");
}

bool pageDescribes(const QString& page, const QString& offered)
{
    if (offered.startsWith('-'))
        return page.contains(QRegularExpression(
            "(?<![\\w-])" + QRegularExpression::escape(offered) + "(?![\\w-])"));
    // A command is an entry of its own: ".BI report ..." or ".B report".
    return page.contains(QRegularExpression("^\\.B[IR]? +" + QRegularExpression::escape(offered) +
                                                "\\b",
                                            QRegularExpression::MultilineOption));
}

TEST(ManualPages, DescribeEveryOptionAndCommandTheirProgramsHelpOffers)
{
    for (const char* program : {"OX700S", "RXFlash", "ecu-sim", "md4", "cp4"}) {
        SCOPED_TRACE(program);
        const QString help = helpOf(program);
        ASSERT_FALSE(help.isEmpty());
        const QString page = manualPage(program);
        ASSERT_FALSE(page.isEmpty());
        const QStringList offered = offeredBy(help);
        EXPECT_GE(offered.size(), 2) << help.toStdString(); // --help and --version at least
        for (const QString& item : offered)
            EXPECT_TRUE(pageDescribes(page, item)) << item.toStdString() << " is missing";
    }
}

// Everything building the targets makes, as the build files know it: the targets' inputs,
// theirs in turn, and so on (`ninja -t query`, a level at a time). Sources, named by
// absolute paths, are not followed.
QStringList madeByBuilding(const QStringList& targets, QString* error)
{
    QSet<QString> seen;
    QStringList level = targets;
    while (!level.isEmpty()) {
        for (const QString& node : level)
            seen.insert(node);
        QProcess ninja;
        ninja.setWorkingDirectory(QStringLiteral(OX_BUILD_DIR));
        ninja.start(QStringLiteral(OX_MAKE_PROGRAM), QStringList{"-t", "query"} + level);
        if (!ninja.waitForFinished(60000) || ninja.exitCode() != 0) {
            *error = QString::fromUtf8(ninja.readAllStandardOutput() + ninja.readAllStandardError());
            return {};
        }
        QSet<QString> next;
        bool inputs = false;
        for (const QString& line : QString::fromUtf8(ninja.readAllStandardOutput()).split('\n')) {
            if (line.startsWith("  ")) {
                if (!line.startsWith("    ")) {
                    inputs = line.trimmed().startsWith("input:");
                    continue;
                }
                QString node = line.trimmed();
                if (node.startsWith("|| "))
                    node = node.mid(3);
                else if (node.startsWith("| "))
                    node = node.mid(2);
                if (inputs && !node.startsWith('/') && !seen.contains(node))
                    next.insert(node);
            }
        }
        level = next.values();
    }
    return seen.values();
}

// The targets the run command builds, from its `cmake --build ... --target A B C` line.
QStringList runCommandTargets()
{
    const QString script = readText(sourcePath("scripts/run.sh"));
    static const QRegularExpression build(QStringLiteral("cmake --build [^\\n]*--target ([^\\n]+)"));
    const QRegularExpressionMatch m = build.match(script);
    return m.hasMatch() ? m.captured(1).split(' ', Qt::SkipEmptyParts) : QStringList{};
}

// After the run command's build, from the build folder, every file the first steps name
// is there: the programs, their catalogues and wiring diagram, and the samples.
TEST(Readme, FirstStepsFindEveryFileTheyNameAfterTheRunCommand)
{
    if (!QStringLiteral(OX_GENERATOR).contains("Ninja"))
        GTEST_SKIP() << "reads the Ninja build files";
    const QString steps = readmeSection("First steps");
    ASSERT_FALSE(steps.isEmpty());
    ASSERT_TRUE(steps.contains("cd build/release")) << "the steps run from the build folder";

    QStringList named;
    static const QRegularExpression builtPath(QStringLiteral("(?<![\\w/.])(bin/[\\w./-]*\\w)"));
    for (const auto& m : builtPath.globalMatch(steps))
        named << m.captured(1);
    EXPECT_TRUE(named.contains("bin/examples/sample.md4")) << named.join(' ').toStdString();
    EXPECT_TRUE(named.contains("bin/OX700S")) << named.join(' ').toStdString();
    // What the program reads beside itself, unnamed by the steps but shown by them.
    named << "bin/locale/pl/LC_MESSAGES/default.mo" << "bin/schOX700.jpg";

    const QStringList targets = runCommandTargets();
    ASSERT_FALSE(targets.isEmpty());
    QString error;
    const QStringList made = madeByBuilding(targets, &error);
    ASSERT_FALSE(made.isEmpty()) << error.toStdString();
    for (const QString& path : named) {
        // A folder the steps name is made when something in it is.
        const bool built = made.contains(path) ||
                           std::any_of(made.begin(), made.end(), [&](const QString& file) {
                               return file.startsWith(path + "/");
                           });
        EXPECT_TRUE(built) << path.toStdString() << " is not made by building "
                           << targets.join(' ').toStdString();
    }

    // The readable texts the steps name are in the sources.
    static const QRegularExpression sourceText(QStringLiteral("(?<![\\w/.])(examples/[\\w.-]+)"));
    for (const auto& m : sourceText.globalMatch(steps))
        EXPECT_TRUE(QFile::exists(sourcePath(m.captured(1)))) << m.captured(1).toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
