#include "ShellTestSupport.h"
#include "dialogs/Unit_Info.h"
#include "serial/SerialComPort.h"
#include "shell/Unit_Main.h"
#include "sim/PtyEcuServer.h"

#include <QLabel>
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
    TForm_Main main;
    main.Forms().Register(FormId::Info, &info);
    main.Connection().SetPortName(QString::fromStdString(server.portPath()));
    QStringList statuses;
    QObject::connect(&main.Connection(), &EcuConnection::statusChanged,
                     [&](const QString& text) {
                         if (text.contains('%'))
                             statuses << text;
                     });
    main.FormShow();
    ASSERT_TRUE(main.Connection().Port().IsOpen());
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

} // namespace
