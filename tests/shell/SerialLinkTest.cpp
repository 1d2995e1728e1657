#include "ShellTestSupport.h"
#include "dialogs/Unit_Info.h"
#include "serial/SerialComPort.h"
#include "shell/Unit_Main.h"
#include "sim/PtyEcuServer.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Measures the longest time the event loop was kept from running its timers.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            qint64 gap = m_clock.restart();
            m_longest = std::max(m_longest, gap);
        });
        m_clock.start();
        m_timer.start(1);
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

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
    StallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    main.FormShow();
    ASSERT_TRUE(main.Connection().Port().IsOpen());
    ASSERT_TRUE(waitUntil([&] { return !main.Label_Version->isHidden(); }, 20000))
        << main.StatusText().toStdString();
    qint64 identifiedAfter = clock.elapsed();

    EXPECT_TRUE(main.Connection().Connected());
    EXPECT_EQ(main.Label_ECU_Type->text(), "OX708S");
    EXPECT_TRUE(statuses.contains("Getting data: 80%"));
    EXPECT_TRUE(shown.plain.isEmpty());
    EXPECT_EQ(shown.modalCount, 0);
    // One transmission step on its own: how long a tick holds the window.
    ASSERT_TRUE(waitUntil([&] { return !main.Connection().Port().Reading(); }, 2000));
    QElapsedTimer tickClock;
    tickClock.start();
    main.Connection().Timer_Send_FrameTimer();
    qint64 tickUs = tickClock.nsecsElapsed() / 1000;
    std::printf("[ figures ] identity shown after %lld ms; longest event-loop stall %lld ms; "
                "one frame tick %lld us\n",
                static_cast<long long>(identifiedAfter), static_cast<long long>(stalls.longestMs()),
                static_cast<long long>(tickUs));
    main.FormClose();
    server.stop();
}

} // namespace
