// RXFlash: the firmware loader.

#include "loader/LoaderCommandLine.h"
#include "loader/LoaderResult.h"
#include "loader/ui/Fmrxflash.h"
#include "ox/Version.h"
#include "runtime/Display.h"
#include "runtime/SetupIni.h"
#include "widgets/Form.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>
#include <vector>

static_assert(ExitCode(LoaderResult::NoDisplay) == NoDisplayExitCode);

int main(int argc, char** argv)
{
#ifdef Q_OS_WIN
    const bool windowsPorts = true;
#else
    const bool windowsPorts = false;
#endif
    // Decided before any application object, so that these work without a display.
    const auto commandLine =
        LoaderCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc), windowsPorts);
    switch (commandLine.request) {
    case LoaderCommandLine::Request::Help:
        std::fputs(LoaderCommandLine::UsageText(), stdout);
        return 0;
    case LoaderCommandLine::Request::Version:
        std::printf("RXFlash %s\n", OxVersion::Text);
        return 0;
    case LoaderCommandLine::Request::Unusable:
        std::fprintf(stderr, "RXFlash: %s\n\n%s", commandLine.problem.c_str(),
                     LoaderCommandLine::UsageText());
        return ExitCode(LoaderResult::UsageError);
    case LoaderCommandLine::Request::Window:
        break;
    }
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "RXFlash: %s\n", NoDisplayText());
        return ExitCode(LoaderResult::NoDisplay);
    }

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("RXFlash"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/rxflash.svg")));
    // For unattended runs (tests, scripted workshops): the success dialog closes itself.
    if (qEnvironmentVariableIsSet("RXFLASH_AUTOCONFIRM"))
        TForm::SetModalHandler([](TForm& form) { form.close(); });
    TfmRXFlashForm window(commandLine, SetupIniPath());
    window.show();
    const int code = app.exec();
    // Started by a script, the program answers with the last run's result however it ends.
    return window.mode > 0 ? ExitCode(window.result) : code;
}
