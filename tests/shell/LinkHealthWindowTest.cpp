/*
 * Tests the main window's link indicator and the options window's link test. LinkHealthTest runs
 * the program on a simulated port whose clock is virtual. Each tick sends one frame, moves the
 * line on 150 ms and refreshes the indicator, so health changes are measured in line time, not
 * wall time. OptionsLinkTest serves a fault-free simulated ECU on a pseudo-terminal and opens it
 * as a real port. Its tests check that the F7 link test takes the port from the connection and
 * returns it, that Esc stops the test, that the indicator falls to none when the server goes away,
 * and what both windows show in each language.
 */
#include "ShellTestSupport.h"
#include "dialogs/Unit_Info.h"
#include "dialogs/Unit_Question.h"
#include "runtime/Translator.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "shell/Unit_Options.h"
#include "sim/PtyEcuServer.h"
#include "support/HeldTimers.h"
#include "support/Screenshot.h"
#include "support/SimComPort.h"
#include "widgets/LinkIndicator.h"
#include "widgets/ShadowButton.h"

#include <QComboBox>
#include <QLabel>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The main window on the simulated ECU in virtual time, its link clock the line's.
class LinkHealthTest : public ::testing::Test
{
protected:
    LinkHealthTest()
    {
        auto port = std::make_unique<SimComPort>();
        // The raw pointer is taken before ownership of the port moves into Startup, so it is only
        // valid while program lives.
        sim = port.get();
        program = std::make_unique<Startup>(std::move(port), Startup::Windows::MainOnly);
        main = program->Main();
        // info and question are declared before program, so they are destroyed after the program
        // that has them registered.
        main->Forms().Register(FormId::Info, &info);
        main->Forms().Register(FormId::Question, &question);
        // The connection reads its time from the simulated line, so ages such as the last good
        // reply only grow when tick() advances the line.
        main->Connection().SetLinkClock([this] { return sim->NowMs(); });
        main->Connection().SetPortName("ttyS0");
        HoldTimers(main->Connection());
        main->Connection().Connect();
    }
    // The Translator is one instance shared by every test, so a test that switches to Polish would
    // otherwise leave later English text checks failing.
    ~LinkHealthTest() override { Translator::instance().setLanguage("en"); }

    // One frame tick and its 150 ms of line time, then the indicator's refresh.
    void tick()
    {
        main->Connection().Timer_Send_FrameTimer();
        sim->Advance(150);
        // The refresh comes after the line has advanced, so it sees the reply to the frame sent in
        // this tick.
        main->RefreshLinkIndicator();
    }

    ShownMessages shown;
    TForm_Info info;
    TForm_Question question;
    SimComPort* sim = nullptr;
    std::unique_ptr<Startup> program;
    TForm_Main* main = nullptr;
};

TEST_F(LinkHealthTest, TheIndicatorGoesFromGoodToNoneWithinTwoSecondsOfTheEcuFallingSilent)
{
    LinkIndicator* indicator = main->Link_Indicator;
    EXPECT_EQ(indicator->Health(), LinkHealth::None) << "nothing heard yet";
    // Twenty ticks are 3000 ms of line time, which gives the indicator a run of replies to judge
    // the link good.
    for (int i = 0; i < 20; ++i)
        tick();
    ASSERT_EQ(indicator->Health(), LinkHealth::Good);
    EXPECT_EQ(indicator->Label_State->text(), "Link: good");

    // With a drop probability of 1.0 the ECU answers nothing from here on.
    sim->Ecu().setDropProbability(1.0);
    const int64_t silentFrom = sim->NowMs();
    // The loop ends at none or once 5000 ms have passed, which is at most 34 ticks (5100 ms). The
    // check below then requires none within 13 silent ticks, since 13 × 150 = 1950 ms fits under
    // 2000 and 14 ticks would not.
    while (indicator->Health() != LinkHealth::None && sim->NowMs() - silentFrom < 5000)
        tick();
    EXPECT_EQ(indicator->Health(), LinkHealth::None);
    EXPECT_LE(sim->NowMs() - silentFrom, 2000);
    EXPECT_EQ(indicator->Label_State->text(), "Link: none");
}

TEST_F(LinkHealthTest, F9ShowsTheFiguresThatTheHoverShowsToo)
{
    for (int i = 0; i < 20; ++i)
        tick();
    LinkIndicator* indicator = main->Link_Indicator;
    EXPECT_FALSE(indicator->FiguresShown());
    EXPECT_TRUE(pressKey(main, Qt::Key_F9));
    EXPECT_TRUE(indicator->FiguresShown());
    const QString figures = indicator->Label_Figures->text();
    // The tooltip and the label must carry identical text, which is the claim in the test's name.
    EXPECT_EQ(indicator->toolTip(), figures);
    // One reply per 150 ms tick is about 6.7 per second. The prefix "6." matches that whatever
    // digits follow, and "0." matches a last good reply under one second old.
    for (const char* line :
         {"Replies per second: 6.", "Damaged in the last minute: 0.0%",
          "Missing in the last minute: 0.0%", "Round trip: median ", "Last good reply: 0."})
        EXPECT_TRUE(figures.contains(line)) << line << "\n" << figures.toStdString();
    // A second F9 press hides the figures again, so the key toggles them.
    EXPECT_TRUE(pressKey(main, Qt::Key_F9));
    EXPECT_FALSE(indicator->FiguresShown());
}

// The options window's link test on a real port: the connection lets the port go for it,
// the report stays in sight, and the connection takes the port back.
class OptionsLinkTest : public ::testing::Test
{
protected:
    OptionsLinkTest()
    {
        SimEcuOptions ecu;
        ecu.faults = false;
        // Faults are off, which is why the F7 test can expect every exchange answered and a
        // healthy verdict.
        ecu.pacing = true;
        server = std::make_unique<PtyEcuServer>(ecu);
        server->start();
        // No simulated port is given here, so the connection opens the server's pseudo-terminal
        // path as a device.
        program = std::make_unique<Startup>(nullptr, Startup::Windows::MainOnly);
        main = program->Main();
        main->Forms().Register(FormId::Info, &info);
        main->Forms().Register(FormId::Question, &question);
        main->Connection().SetPortName(QString::fromStdString(server->portPath()));
        main->Connection().OpenPort();
        options = std::make_unique<TForm_Options>(main->Context());
        main->Forms().Register(FormId::Options, options.get());
        options->FormShow();
        // Twelve exchanges is the count the F7 test checks for in "Replies: 12 (100%)".
        options->LinkTestExchanges = 12;
    }
    ~OptionsLinkTest() override
    {
        Translator::instance().setLanguage("en");
        // The options window was built from the program's context, so it is released before the
        // program. The reset calls fix that order in code.
        options.reset();
        program.reset();
    }

    ShownMessages shown;
    TForm_Info info;
    TForm_Question question;
    std::unique_ptr<PtyEcuServer> server;
    std::unique_ptr<Startup> program;
    TForm_Main* main = nullptr;
    std::unique_ptr<TForm_Options> options;
};

TEST_F(OptionsLinkTest, F7TestsThePortInUseAndTheConnectionTakesItBack)
{
    ASSERT_TRUE(main->Connection().PortOpen());
    EXPECT_TRUE(pressKey(options.get(), Qt::Key_F7));
    EXPECT_TRUE(options->LinkTestRunning());
    EXPECT_FALSE(main->Connection().PortOpen()) << "the test has the port to itself";
    EXPECT_TRUE(options->Label_LinkReport->text().startsWith("Testing the link on"));
    // The port is real, so the wait is measured in wall time and capped at 15 s.
    ASSERT_TRUE(waitUntil([&] { return !options->LinkTestRunning(); }, 15000));
    const QString report = options->Label_LinkReport->text();
    EXPECT_TRUE(report.contains("Replies: 12 (100%)")) << report.toStdString();
    EXPECT_TRUE(report.contains("Verdict: The link is healthy.")) << report.toStdString();
    // Once the test ends, the connection has the port open again and is polling, without any call
    // from the test.
    EXPECT_TRUE(main->Connection().PortOpen());
    EXPECT_TRUE(main->Connection().Polling());
    EXPECT_EQ(options->Button_LinkTest->text(), "F7  Link test");
    EXPECT_TRUE(shown.plain.isEmpty());
}

// The simulator pulled away from a working link on a real port: the indicator says none
// soon after, by the connection's own clock.
TEST_F(OptionsLinkTest, PullingTheSimulatorAwayTurnsTheIndicatorToNone)
{
    main->Connection().Connect();
    LinkIndicator* indicator = main->Link_Indicator;
    ASSERT_TRUE(waitUntil(
        [&] {
            // The indicator is refreshed on every check of the wait, so the health read is
            // current.
            main->RefreshLinkIndicator();
            return indicator->Health() == LinkHealth::Good;
        },
        10000));
    server->stop();
    // The moment of loss is taken on the connection's own clock, the clock the indicator is judged
    // by.
    const int64_t pulledAt = main->Connection().LinkClockMs();
    EXPECT_TRUE(waitUntil(
        [&] {
            main->RefreshLinkIndicator();
            return indicator->Health() == LinkHealth::None;
        },
        10000));
    // The delay is printed for people to read and is not asserted, since it depends on wall time
    // on a real port.
    std::printf("link indicator: none %lld ms after the simulator went away\n",
                static_cast<long long>(main->Connection().LinkClockMs() - pulledAt));
}

TEST_F(OptionsLinkTest, EscStopsTheTestAndTheWindowStays)
{
    // A thousand exchanges keep the test running long enough for Esc to arrive while it is still
    // going.
    options->LinkTestExchanges = 1000;
    options->show();
    options->Button_LinkTestClick();
    // The connection letting go of the port is the sign that the link test has started.
    ASSERT_TRUE(waitUntil([&] { return main->Connection().PortOpen() == false; }, 1000));
    EXPECT_TRUE(pressKey(options.get(), Qt::Key_Escape));
    EXPECT_FALSE(options->LinkTestRunning());
    EXPECT_TRUE(options->isVisible()) << "Esc stopped the test, not the window";
    // A stopped test still writes a report with a verdict.
    EXPECT_TRUE(options->Label_LinkReport->text().contains("Verdict:"));
    options->hide();
}

TEST_F(OptionsLinkTest, ScreenshotsInBothLanguages)
{
    // Windowed mode is switched on for the screenshots and switched off again at the end of the
    // test.
    TForm::SetWindowed(true);
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        main->TranslateComponents();
        options->TranslateComponents();
        options->Button_LinkTestClick();
        ASSERT_TRUE(waitUntil([&] { return !options->LinkTestRunning(); }, 15000));
        // Some polls of the connection for the indicator's figures.
        waitUntil([] { return false; }, 1500);
        main->Link_Indicator->SetFiguresShown(true);
        main->RefreshLinkIndicator();
        for (auto [window, name] : {std::pair<QWidget*, const char*>{main, "main-link"},
                                    {options.get(), "options-link-test"}}) {
            window->resize(1024, 768);
            window->show();
            SaveScreenshot(window, QString("%1-%2").arg(name, language));
            window->hide();
        }
    }
    // These checks come after the loop, so they see the last language it set, Polish.
    EXPECT_TRUE(options->Label_LinkReport->text().contains("Werdykt: ")) << "the report in Polish";
    EXPECT_TRUE(main->Link_Indicator->Label_Figures->text().startsWith("Odpowiedzi na sekund"));
    TForm::SetWindowed(false);
}

} // namespace
