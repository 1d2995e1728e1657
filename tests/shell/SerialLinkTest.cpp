/*
 * Drives the main window against a simulated ECU on a pseudo-terminal, with real time passing.
 * Each test starts a PtyEcuServer, builds only the main window through Startup, registers a local
 * info dialog and points the connection at the server's port before FormShow opens it. waitUntil
 * then runs the event loop until the identity label shows. ShownMessages catches message boxes and
 * modal windows, so each test can require that none appeared. The second test reaches the port
 * through a symbolic link, so removing and re-creating the link acts like pulling and replugging
 * an adapter.
 */
#include "ShellTestSupport.h"
#include "dialogs/Unit_Info.h"
#include "serial/SerialComPort.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "sim/PtyEcuServer.h"
#include "widgets/LinkIndicator.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(SerialLink, MainWindowConnectsDownloadsAndShowsTheIdentityOverAPseudoTerminal)
{
    ShownMessages shown;
    SimEcuOptions options;
    options.channels = 8;
    options.pacing = true;
    PtyEcuServer server(options);
    ASSERT_TRUE(server.start()) << server.errorText();

    TForm_Info info;
    Startup program(nullptr, Startup::Windows::MainOnly);
    TForm_Main& main = *program.Main();
    // MainOnly builds no info window, so the test supplies one for the main window to use.
    main.Forms().Register(FormId::Info, &info);
    main.Connection().SetPortName(QString::fromStdString(server.portPath()));
    QStringList statuses;
    QObject::connect(&main.Connection(), &EcuConnection::statusChanged, [&](const QString& text) {
        // Only progress texts, the ones with a percent sign, are kept, so the test can check that
        // an intermediate step such as 80% was reported.
        if (text.contains('%'))
            statuses << text;
    });
    main.FormShow();
    ASSERT_TRUE(main.Connection().Port().IsOpen());
    // The version label becomes visible only after the download ends; 20 s leaves room for the
    // paced simulator.
    ASSERT_TRUE(waitUntil([&] { return !main.Label_Version->isHidden(); }, 20000))
        << main.StatusText().toStdString();

    EXPECT_TRUE(main.Connection().Connected());
    EXPECT_EQ(main.Label_ECU_Type->text(), "OX708S");
    EXPECT_TRUE(statuses.contains("Getting data: 80%"));
    EXPECT_TRUE(shown.plain.isEmpty());
    EXPECT_EQ(shown.modalCount, 0);
    main.FormClose();
    server.stop();
}

// The adapter pulled out and plugged back in: the device name (a link to a pseudo-terminal)
// goes away with its terminal and comes back under the same name on a new one. The program
// says so once, keeps trying by itself and reconnects without a key being pressed.
TEST(SerialLink, AnAdapterPulledOutAndPluggedBackUnderTheSameNameReconnectsByItself)
{
    ShownMessages shown;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString device = dir.path() + "/ttyUSB-adapter";
    auto plugIn = [&](PtyEcuServer& server) {
        ASSERT_TRUE(server.start()) << server.errorText();
        ASSERT_TRUE(QFile::link(QString::fromStdString(server.portPath()), device));
    };
    auto first = std::make_unique<PtyEcuServer>();
    plugIn(*first);

    TForm_Info info;
    Startup program(nullptr, Startup::Windows::MainOnly);
    TForm_Main& main = *program.Main();
    main.Forms().Register(FormId::Info, &info);
    main.Connection().SetPortName(device);
    // One second between tries, so several happen during the 3 s wait below.
    main.Connection().SetReconnectSeconds(1);
    QStringList infos;
    QObject::connect(&main.Connection(), &EcuConnection::infoMessage,
                     [&](const QString& text, bool) { infos << text; });
    main.FormShow();
    auto identityShown = [&] {
        return main.Connection().Connected() && !main.Label_Version->isHidden();
    };
    ASSERT_TRUE(waitUntil(identityShown, 30000)) << main.StatusText().toStdString();

    // Pulled out.
    ASSERT_TRUE(QFile::remove(device));
    // With the link already gone, stopping the server also closes the terminal it pointed to.
    first->stop();
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return main.Connection().PortMissing(); }, 30000))
        << main.StatusText().toStdString();
    EXPECT_FALSE(main.Connection().Connected());
    EXPECT_TRUE(main.Label_Version->isHidden());
    // Several quiet tries while it is away.
    waitUntil([] { return false; }, 3000);
    // Refreshed before it is read, so the label shows the current state.
    main.RefreshLinkIndicator();
    EXPECT_EQ(main.Link_Indicator->Label_State->text(), "Link: adapter not found");
    EXPECT_TRUE(main.StatusText().contains("F12")) << main.StatusText().toStdString();
    // Several failed tries must still produce exactly one info message about the loss.
    EXPECT_EQ(infos.size(), 1) << infos.join(" | ").toStdString();

    // Plugged back in under the same name.
    PtyEcuServer second;
    // The same link name now points at a new terminal.
    plugIn(second);
    EXPECT_TRUE(waitUntil(identityShown, 30000)) << main.StatusText().toStdString();
    EXPECT_FALSE(main.Connection().PortMissing());
    // Reconnecting adds no second info message.
    EXPECT_EQ(infos.size(), 1);
    EXPECT_EQ(shown.modalCount, 0);
    EXPECT_TRUE(shown.plain.isEmpty()) << shown.plain.join(" | ").toStdString();
    main.FormClose();
    second.stop();
}

} // namespace
