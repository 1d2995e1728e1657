#include "support/Screenshot.h"

#include "ShellTestSupport.h"
#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "dialogs/Unit_Splash.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "shell/Unit_Options.h"
#include "support/SimComPort.h"

#include <QLabel>
#include <QProgressBar>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Renders a window as it would appear and saves it for people to look at. Checks only that
// a picture with content came out (a blank grab means the window did not lay itself out).
void render(QWidget* window, const QString& name, QSize size)
{
    window->resize(size);
    window->show();
    SaveScreenshot(window, name);
    EXPECT_EQ(window->size(), size) << name.toStdString();
    window->hide();
}

TEST(Screenshots, EveryShellWindowRendersToAPicture)
{
    ShownMessages shown;
    TForm::SetWindowed(true);
    Startup startup(std::make_unique<SimComPort>());
    TForm_Main* main = startup.Main();
    main->Connection().SetPortName("ttyUSB0");

    main->Connection().SetStatusText("Connecting to ECU . . .");
    render(main, "main-connecting", {1024, 768});

    CONTROLLER_BLOCK& b = main->Connection().Block();
    b.ECU_Channel_Count = 8;
    b.ECU_Version_Prefix = 2;
    b.ECU_Firmware_Version = 10600;
    b.ECU_Version_Suffix = 3;
    std::memcpy(b.ECU_Date, "2011-05-17 10:42:00", 20);
    b.ECU_Serial_Number = 4711;
    // No frame tick may come between the identity and the picture on a slow machine.
    main->Connection().PausePolling();
    main->ShowIdentity();
    render(main, "main-identified", {1024, 768});
    render(main, "main-small-screen", {800, 600});

    render(startup.Options(), "options", {1024, 768});
    // In Polish too: the event capture group holds the longest texts of the window.
    startup.Options()->ApplyLanguage("pl");
    render(startup.Options(), "options-pl", {1024, 768});
    startup.Options()->ApplyLanguage("en");

    startup.Info()->Label->setText("Connection already set.");
    render(startup.Info(), "info", {440, 210});
    startup.Question()->Label->setText("Do you really want to\nquit program?");
    startup.Question()->FormShow();
    render(startup.Question(), "question", {440, 210});

    TForm_Splash splash;
    splash.Bar->setValue(60);
    render(&splash, "splash", {420, 250});
    TForm::SetWindowed(false);
}

} // namespace
