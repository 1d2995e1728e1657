/*
 * Chooses one way to run from the command line, in a fixed order. Help and version are printed on
 * the terminal. The link test runs without windows. A capture is opened in the viewer or exported
 * to CSV. A missing display is reported. Otherwise the full program runs. Each headless path
 * builds and destroys its own QCoreApplication before returning, so no two application objects
 * ever exist at once. The full run in `run` parses the options again with the QApplication,
 * handles termination signals, and shows a splash. When asked, it starts a pseudo-terminal
 * simulated ECU, whose port takes the place of the configured one. It then applies the Setup.ini
 * settings through `Startup`, opens history, shows the main window and runs the event loop.
 */
#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Splash.h"
#include "history/HistoryRecorder.h"
#include "i18n/NativeFile.h"
#include "live/CaptureExport.h"
#include "live/CaptureViewer.h"
#include "ox/Version.h"
#include "runtime/Display.h"
#include "runtime/SetupIni.h"
#include "runtime/Translator.h"
#include "serial/LinkTestRun.h"
#include "serial/SerialComPort.h"
#include "shell/Startup.h"
#include "shell/StartupSettings.h"
#include "shell/TerminationSignals.h"
#include "shell/Unit_Main.h"
#include "sim/PtyEcuServer.h"
#include "widgets/Form.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

namespace {

// Every parser registers this same set through `describe`, so whichever path prints the help lists
// all eight options.
struct Options
{
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Use serial port NAME for this run only (ttyUSB0, "
                                           "/dev/pts/4, COM3)."),
                            QStringLiteral("NAME")};
    QCommandLineOption simulator{
        QStringLiteral("simulator"),
        QStringLiteral("Start a simulated ECU inside the program and connect to it.")};
    QCommandLineOption simulatorPassword{
        QStringLiteral("simulator-password"),
        QStringLiteral("Start the simulated ECU locked by controller password TEXT (1 to 8 "
                       "characters); the answers to its password challenges are printed on "
                       "stderr."),
        QStringLiteral("TEXT")};
    QCommandLineOption linkTest{
        QStringLiteral("link-test"),
        QStringLiteral("Test the link to the ECU on serial port PORT and print a report, without "
                       "windows. Exit code 0: healthy, 1: not healthy, 2: the port cannot be "
                       "opened."),
        QStringLiteral("PORT")};
    QCommandLineOption exchanges{
        QStringLiteral("exchanges"),
        QStringLiteral("With --link-test: question the ECU N times (default %1, about %2 s).")
            .arg(LinkTest::DefaultExchanges)
            .arg(LinkTest::DefaultExchanges* LinkTest::IntervalMs / 1000),
        QStringLiteral("N")};
    QCommandLineOption windowed{
        QStringLiteral("windowed"),
        QStringLiteral("Show ordinary resizable windows instead of full-screen ones.")};
    QCommandLineOption capture{
        QStringLiteral("capture"),
        QStringLiteral("Open capture FILE in the capture viewer alone, without a port or an ECU."),
        QStringLiteral("FILE")};
    QCommandLineOption csv{
        QStringLiteral("csv"),
        QStringLiteral("With --capture: write the capture to CSV file OUT and end, without a "
                       "display."),
        QStringLiteral("OUT")};
};

// This must run before `parse` or `process`, or the parser would treat our options as unknown
// ones.
void describe(QCommandLineParser& parser, const Options& options)
{
    parser.setApplicationDescription(
        QStringLiteral("Calibration program for the ORVIX 700S gas injection ECU."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({options.port, options.simulator, options.simulatorPassword, options.linkTest,
                       options.exchanges, options.windowed, options.capture, options.csv});
}

// Help and the version are answered on the terminal, without needing a display.
// The command line read before any application object exists. Qt's own options (-platform
// ...) are not known yet, so only our own options count.
QStringList parseEarly(int argc, char* argv[], QCommandLineParser& parser, Options& options)
{
    // argv[0] is kept because QCommandLineParser treats the first element as the program name.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    describe(parser, options);
    // `parse` rather than `process`: a malformed line or an option the parser does not know ends
    // nothing here, and its result is ignored; only `isSet` and `value` are asked afterwards.
    parser.parse(args);
    return args;
}

bool answeredWithoutWindows(int argc, char* argv[])
{
    QCommandLineParser parser;
    Options options;
    const QStringList args = parseEarly(argc, argv, parser, options);
    // --help-all is matched among the raw arguments, and only in exactly that spelling.
    if (!parser.isSet(QStringLiteral("help")) && !parser.isSet(QStringLiteral("version")) &&
        !args.contains(QStringLiteral("--help-all")))
        return false;
    // `process` needs an application object, and the name and version set on it are what the help
    // and version texts print.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OX700S"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(OxVersion::Text));
    parser.process(app); // prints the help or the version and exits
    return true;
}

// The link test from the command line answers on the terminal, without a display; -1 when
// it was not asked for.
int linkTestWithoutWindows(int argc, char* argv[])
{
    // The flag is found in argv itself, both as a separate argument and in the --link-test=PORT
    // form, so that no parser or application object is built when no link test is asked for.
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        asked = asked || arg == "--link-test" || arg.startsWith("--link-test=");
    }
    if (!asked)
        return -1;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OX700S"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(OxVersion::Text));
    QCommandLineParser parser;
    Options options;
    describe(parser, options);
    // Unlike `parseEarly`, `process` ends the program with a message when the command line is
    // malformed or an option lacks its value.
    parser.process(app);
    const QString port = parser.value(options.linkTest);
    int exchanges = LinkTest::DefaultExchanges;
    if (parser.isSet(options.exchanges)) {
        bool ok = false;
        exchanges = parser.value(options.exchanges).toInt(&ok);
        // Text that is not a number fails `toInt`, and zero or a negative count is refused. Both
        // end with exit code 2, the same code as a port that cannot be opened.
        if (!ok || exchanges < 1) {
            std::fprintf(stderr, "--exchanges needs a whole number of at least 1\n");
            return 2;
        }
    }
    // The report is in the language the installer chose for the program.
    const StartupSettings settings = StartupSettings::Read(SetupIniPath());
    if (settings.fileExisted)
        Translator::instance().setLanguage(settings.language);

    // The run owns the serial port. Connecting `finished` to quit before `Start` means the event
    // loop below ends when the test does.
    LinkTestRun test(std::make_unique<SerialComPort>(), port, exchanges);
    QObject::connect(&test, &LinkTestRun::finished, &app, &QCoreApplication::quit);
    test.Start();
    // Goes to stderr, so that stdout carries only the report. The duration is rounded up to whole
    // seconds: 2100 ms of exchanges gives (2100 + 999) / 1000 = 3 s.
    if (test.Figures().portOpened)
        std::fprintf(stderr, "%s\n",
                     qPrintable(Translate(QStringLiteral("Testing the link on %1, about %2 s..."))
                                    .arg(port)
                                    .arg((exchanges * LinkTest::IntervalMs + 999) / 1000)));
    app.exec();
    // The report is printed after the loop has ended, and flushed before the verdict becomes the
    // exit code.
    std::fprintf(stdout, "%s\n", test.ReportText().toLocal8Bit().constData());
    std::fflush(stdout);
    return LinkVerdictExitCode(test.Verdict());
}

// The language of Setup.ini, for the programs that start no main window.
void applySavedLanguage()
{
    // Without Setup.ini the translator keeps whatever language it already has.
    const StartupSettings settings = StartupSettings::Read(SetupIniPath());
    if (settings.fileExisted)
        Translator::instance().setLanguage(settings.language);
}

// Without a display the windows cannot open: said on the terminal, in the saved language,
// with how to run the program without a screen, in place of Qt's abort.
int sayNoDisplay(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    applySavedLanguage();
    std::fprintf(stderr, "OX700S: %s\n",
                 Translate(QString::fromUtf8(NoDisplayText())).toLocal8Bit().constData());
    return NoDisplayExitCode;
}

// --capture FILE opens the viewer alone; with --csv OUT the capture is written to CSV with
// no display at all. Nothing when neither is given.
std::optional<int> runCaptureCommand(int argc, char* argv[])
{
    // The CSV export is checked before any display test, because it needs none.
    QCommandLineParser parser;
    Options options;
    parseEarly(argc, argv, parser, options);
    if (!parser.isSet(options.capture) && !parser.isSet(options.csv))
        return std::nullopt;
    if (parser.isSet(options.csv)) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("OX700S"));
        applySavedLanguage();
        // --csv without --capture, or with an empty OUT, ends with exit code 2.
        if (!parser.isSet(options.capture) || parser.value(options.csv).isEmpty()) {
            std::fprintf(stderr, "--csv OUT needs --capture FILE\n");
            return 2;
        }
        // The export's own return value becomes the exit status.
        return CaptureExport::RunCommand(parser.value(options.capture), parser.value(options.csv));
    }
    if (!DisplayAvailable())
        return sayNoDisplay(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OX700S"));
    QApplication::setApplicationDisplayName(QStringLiteral("ORVIX 700S"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ox700s.svg")));
    applySavedLanguage();
    TForm::SetWindowed(parser.isSet(options.windowed));
    TForm_CaptureViewer viewer;
    QObject::connect(&viewer, &TForm::Closed, &app, &QApplication::quit);
    viewer.ShowForm();
    // The viewer is shown first and the file opened into it after that; closing the viewer ends
    // the loop.
    viewer.Open(parser.value(options.capture));
    return app.exec();
}

int run(QApplication& app)
{
    QCommandLineParser parser;
    Options options;
    describe(parser, options);
    // By this point a malformed command line has already ended the program inside `process`.
    parser.process(app);
    const QCommandLineOption& portOption = options.port;
    const QCommandLineOption& simulatorOption = options.simulator;
    const QCommandLineOption& windowedOption = options.windowed;

    TForm::SetWindowed(parser.isSet(windowedOption));

    // SIGTERM and SIGINT end the run as the quit question does: port closed, its lock gone.
    // Exit status 128 + the signal's number, as a shell reports a process it ended.
    int endedBySignal = 0;
    TForm_Main* mainWindow = nullptr;
    TerminationSignals termination;
    // The lambda captures locals by reference; they and `termination` all live until `run`
    // returns.
    QObject::connect(&termination, &TerminationSignals::received, &app, [&](int signalNumber) {
        if (endedBySignal)
            return;
        endedBySignal = signalNumber;
        if (mainWindow)
            mainWindow->FormClose();
        QCoreApplication::exit(128 + signalNumber);
    });

    auto splash = std::make_unique<TForm_Splash>();
    splash->ShowForm();
    // Processing events lets the splash paint before the slow start-up work below.
    QApplication::processEvents();

    QString portOverride = parser.value(portOption);
    std::unique_ptr<PtyEcuServer> simulator;
    if (parser.isSet(simulatorOption) || parser.isSet(options.simulatorPassword)) {
        SimEcuOptions simOptions;
        if (parser.isSet(options.simulatorPassword)) {
            const QByteArray password = parser.value(options.simulatorPassword).toLatin1();
            // The length is counted in Latin-1 bytes, so 1 to 8 characters are accepted; anything
            // else ends with exit code 2.
            if (password.isEmpty() || password.size() > 8) {
                std::fprintf(stderr, "--simulator-password needs 1 to 8 characters\n");
                return 2;
            }
            simOptions.locked = true;
            simOptions.password = password.toStdString();
        }
        simulator = std::make_unique<PtyEcuServer>(simOptions);
        // Only a locked simulator gets the sink, which prints its notices on stderr from the
        // server thread.
        if (simOptions.locked)
            simulator->setNoticeSink([](std::string_view text) {
                std::fprintf(stderr, "simulated ECU: %.*s\n", int(text.size()), text.data());
            });
        if (!simulator->start()) {
            QMessageBox::critical(nullptr, QStringLiteral("ORVIX 700S"),
                                  QStringLiteral("The simulated ECU could not start: ") +
                                      QString::fromStdString(simulator->errorText()));
            return 1;
        }
        // The pseudo-terminal's path replaces any --port value, so start-up connects to the
        // simulator rather than to the configured port.
        portOverride = QString::fromStdString(simulator->portPath());
    }

    Startup startup;
    // Held from here on, messages are shown only once the main window is up.
    startup.HoldMessages();
    const StartupSettings settings = StartupSettings::Read(SetupIniPath());
    startup.ApplySettings(settings, portOverride);
    // Taken as soon as it exists, so that a signal arriving during the rest of the start closes it
    // like the quit question does.
    mainWindow = startup.Main();
    // What start-up has to say is held by `startup` until the main window is up.
    startup.Say(settings.ReadErrorMessage());
    QString historyProblem;
    const HistoryLocation history = HistoryRecorder::ConfiguredLocation(&historyProblem);
    startup.Say(historyProblem);
    startup.OpenHistory(history);

    // 100 steps of 5 ms keep the splash up for about half a second, handling events at each step.
    for (int position = 0; position < 100; ++position) {
        QApplication::processEvents();
        splash->Bar->setValue(position);
        QThread::msleep(5);
    }
    // The splash is destroyed before the main window is shown.
    splash.reset();

    TForm_Main* main = startup.Main();
    QObject::connect(main, &TForm::Closed, &app, &QApplication::quit);
    startup.ShowMain();
    // A signal taken during the start has already asked to end; no loop is left to end.
    int result = endedBySignal ? 128 + endedBySignal : app.exec();
    if (endedBySignal)
        result = 128 + endedBySignal;
    // `stop` joins the server thread and closes the pseudo-terminal master.
    if (simulator)
        simulator->stop();
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    NativeFile::WritesPastTheSizeLimitFail();
    // The order matters: each earlier path returns before any later one would build its own
    // application object or need a display.
    if (answeredWithoutWindows(argc, argv))
        return 0;
    if (const int linkTest = linkTestWithoutWindows(argc, argv); linkTest >= 0)
        return linkTest;
    if (std::optional<int> status = runCaptureCommand(argc, argv))
        return *status;
    if (!DisplayAvailable())
        return sayNoDisplay(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OX700S"));
    QApplication::setApplicationDisplayName(QStringLiteral("ORVIX 700S"));
    QApplication::setApplicationVersion(TForm_Main::GetVersionText(false));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ox700s.svg")));
    // An exception escaping the run is shown in a message box, and the program ends with exit
    // status 1.
    try {
        return run(app);
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("ORVIX 700S"),
                              QString::fromUtf8(error.what()));
        return 1;
    }
}
