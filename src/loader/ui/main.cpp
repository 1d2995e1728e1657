// RXFlash: the firmware loader.

#include "loader/LoaderCommandLine.h"
#include "loader/LoaderResult.h"
#include "loader/ui/Fmrxflash.h"
#include "ox/Version.h"
#include "runtime/SetupIni.h"
#include "widgets/Form.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Without a display the platform plugin would abort the program inside QApplication; the
// cases it cannot tell in advance (a display that does not answer) stay with Qt.
bool displayAvailable()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool x11 = !qgetenv("DISPLAY").isEmpty();
    const bool wayland = !qgetenv("WAYLAND_DISPLAY").isEmpty();
    if (platform.isEmpty())
        return x11 || wayland;
    if (platform.contains("xcb") || platform.contains("wayland"))
        return (platform.contains("xcb") && x11) || (platform.contains("wayland") && wayland);
    return true; // offscreen, minimal, vnc, eglfs, linuxfb: no display server needed
#endif
}

} // namespace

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
    if (!displayAvailable()) {
        std::fputs("RXFlash: no display to show the window on (DISPLAY is not set; "
                   "QT_QPA_PLATFORM=offscreen runs it without one)\n",
                   stderr);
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
