#include "dialogs/Unit_Splash.h"
#include "history/HistoryRecorder.h"
#include "ox/Version.h"
#include "runtime/SetupIni.h"
#include "shell/Startup.h"
#include "shell/StartupSettings.h"
#include "shell/Unit_Main.h"
#include "sim/PtyEcuServer.h"
#include "widgets/Form.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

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
    QCommandLineOption windowed{
        QStringLiteral("windowed"),
        QStringLiteral("Show ordinary resizable windows instead of full-screen ones.")};
};

void describe(QCommandLineParser& parser, const Options& options)
{
    parser.setApplicationDescription(
        QStringLiteral("Calibration program for the ORVIX 700S gas injection ECU."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(
        {options.port, options.simulator, options.simulatorPassword, options.windowed});
}

// Help and the version are answered on the terminal, without needing a display.
bool answeredWithoutWindows(int argc, char* argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    Options options;
    describe(parser, options);
    // Qt's own options (-platform ...) are not known yet, so only a help request counts.
    parser.parse(args);
    if (!parser.isSet(QStringLiteral("help")) && !parser.isSet(QStringLiteral("version")) &&
        !args.contains(QStringLiteral("--help-all")))
        return false;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("OX700S"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(OxVersion::Text));
    parser.process(app); // prints the help or the version and exits
    return true;
}

int run(QApplication& app)
{
    QCommandLineParser parser;
    Options options;
    describe(parser, options);
    parser.process(app);
    const QCommandLineOption& portOption = options.port;
    const QCommandLineOption& simulatorOption = options.simulator;
    const QCommandLineOption& windowedOption = options.windowed;

    TForm::SetWindowed(parser.isSet(windowedOption));

    auto splash = std::make_unique<TForm_Splash>();
    splash->ShowForm();
    QApplication::processEvents();

    QString portOverride = parser.value(portOption);
    std::unique_ptr<PtyEcuServer> simulator;
    if (parser.isSet(simulatorOption) || parser.isSet(options.simulatorPassword)) {
        SimEcuOptions simOptions;
        if (parser.isSet(options.simulatorPassword)) {
            const QByteArray password = parser.value(options.simulatorPassword).toLatin1();
            if (password.isEmpty() || password.size() > 8) {
                std::fprintf(stderr, "--simulator-password needs 1 to 8 characters\n");
                return 2;
            }
            simOptions.locked = true;
            simOptions.password = password.toStdString();
        }
        simulator = std::make_unique<PtyEcuServer>(simOptions);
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
        portOverride = QString::fromStdString(simulator->portPath());
    }

    Startup startup;
    startup.ApplySettings(StartupSettings::Read(SetupIniPath()), portOverride);
    startup.Main()->OpenHistory(HistoryRecorder::ConfiguredLocation());

    for (int position = 0; position < 100; ++position) {
        QApplication::processEvents();
        splash->Bar->setValue(position);
        QThread::msleep(5);
    }
    splash.reset();

    TForm_Main* main = startup.Main();
    QObject::connect(main, &TForm::Closed, &app, &QApplication::quit);
    main->ShowForm();
    int result = app.exec();
    if (simulator)
        simulator->stop();
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    if (answeredWithoutWindows(argc, argv))
        return 0;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OX700S"));
    QApplication::setApplicationDisplayName(QStringLiteral("ORVIX 700S"));
    QApplication::setApplicationVersion(TForm_Main::GetVersionText(false));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/ox700s.svg")));
    try {
        return run(app);
    } catch (const std::exception& error) {
        QMessageBox::critical(nullptr, QStringLiteral("ORVIX 700S"),
                              QString::fromUtf8(error.what()));
        return 1;
    }
}
