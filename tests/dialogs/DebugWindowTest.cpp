/*
 * Tests the debug window, which while shown polls node 7.0.0 of the ECU on a 500 ms timer and
 * shows the byte, word and long variables held in the connection block. The fixture builds a main
 * window on a simulated serial port with its timers held, so tick() stands in for time: it fires
 * the connection's frame timer by hand and then advances the simulated line by 150 ms. Each
 * TimerTimer call fills the labels from the block and then queues the next read, so the labels
 * show what an earlier tick fetched. Windowed mode is switched on for each test and off again in
 * TearDown.
 */
#include "ShellTestSupport.h"
#include "dialogs/Unit_Debug.h"
#include "runtime/Translator.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "support/HeldTimers.h"
#include "support/Screenshot.h"
#include "support/SimComPort.h"
#include "widgets/ShadowButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <climits>
#include <gtest/gtest.h>

namespace {

// The debug window on the main window's connection to a simulated ECU, in virtual time.
class DebugWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Windowed mode is set on TForm as a whole, so TearDown sets it back and later tests start
        // as before.
        TForm::SetWindowed(true);
        auto port = std::make_unique<SimComPort>();
        sim = port.get();
        program = std::make_unique<Startup>(std::move(port), Startup::Windows::MainOnly);
        main = program->Main();
        main->Connection().SetPortName("ttyS0");
        HoldTimers(main->Connection());
        debug = std::make_unique<TForm_Debug>(main->Context());
    }
    void TearDown() override
    {
        // The debug window is destroyed first because it was built from the main window's context,
        // which lives in the program.
        debug.reset();
        program.reset();
        TForm::SetWindowed(false);
    }

    COMMUNICATION& link() { return main->Connection().Communication(); }
    CONTROLLER_BLOCK& block() { return main->Connection().Block(); }
    void tick()
    {
        main->Connection().Timer_Send_FrameTimer();
        sim->Advance(150);
    }
    // Collects the label texts as bytes, then words, then longs, matching the 4 bytes, 4 words and
    // 3 longs each case below writes, 11 strings in all.
    QStringList shownValues() const
    {
        QStringList values;
        for (QLabel* label : debug->Label_var_byte)
            values << label->text();
        for (QLabel* label : debug->Label_var_int)
            values << label->text();
        for (QLabel* label : debug->Label_var_long)
            values << label->text();
        return values;
    }

    ShownMessages shown;
    SimComPort* sim = nullptr;
    std::unique_ptr<Startup> program;
    TForm_Main* main = nullptr;
    std::unique_ptr<TForm_Debug> debug;
};

TEST_F(DebugWindowTest, RequestsNodeSevenEveryHalfSecondOnlyWhileShown)
{
    // The timer runs only between ShowForm and closing, whether the window is closed by the Exit
    // button or by Escape.
    EXPECT_EQ(debug->Timer->interval(), 500);
    EXPECT_FALSE(debug->Timer->isActive());

    debug->ShowForm();
    EXPECT_TRUE(debug->Timer->isActive());
    ASSERT_TRUE(link().QueueEmpty());
    // TimerTimer is called directly instead of waiting 500 ms; it only queues the frame, which
    // goes out on a later tick.
    debug->TimerTimer();
    ASSERT_EQ(link().QueuedFrames(), 1);
    // A read request (18) of 7.0.0: flag, code, reserved, path.
    const uint8_t* frame = link().HeadFrame().Frame.data();
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(frame), 6),
              QByteArray::fromHex("7e1200070000"));

    debug->Button_ExitClick();
    EXPECT_FALSE(debug->isVisible());
    EXPECT_FALSE(debug->Timer->isActive());
    debug->ShowForm();
    EXPECT_TRUE(debug->Timer->isActive());
    pressKey(debug.get(), Qt::Key_Escape);
    EXPECT_FALSE(debug->Timer->isActive());
}

TEST_F(DebugWindowTest, ShowsWhatThePreviousTickFetchedAndTheSimulatedValuesMove)
{
    // A real connection is needed so the queued read reaches the simulated ECU and its answer
    // fills the block.
    main->Connection().Connect();
    for (int i = 0; i < 5 && !main->Connection().Connected(); ++i)
        tick();
    ASSERT_TRUE(main->Connection().Connected());
    debug->ShowForm();

    // The labels are filled first, while the block is still zero, and only then is the read of
    // node 7 queued; the next tick sends it as the first written frame and stores the answer in
    // vl[0].
    debug->TimerTimer();
    sim->ClearWritten();
    tick();
    ASSERT_FALSE(sim->Written().isEmpty());
    EXPECT_TRUE(sim->Written().first().startsWith(QByteArray::fromHex("7e1200070000")));
    const int32_t firstClock = block().vl[0];
    EXPECT_GT(firstClock, 0);
    EXPECT_EQ(debug->Label_var_long[0]->text(), "0"); // the labels lag one tick behind

    // Plain ticks do not fetch node 7, since only TimerTimer queues that read, so the block still
    // holds firstClock when the labels are refreshed.
    for (int i = 0; i < 3; ++i)
        tick();
    debug->TimerTimer();
    EXPECT_EQ(debug->Label_var_long[0]->text(), QString::number(firstClock));
    // This tick carries the read queued just above, so vl[0] has grown with virtual time.
    tick();
    EXPECT_GT(block().vl[0], firstClock);
    debug->TimerTimer();
    EXPECT_EQ(debug->Label_var_long[0]->text(), QString::number(block().vl[0]));
    // Words are shown as signed 16-bit numbers, hence the int16_t cast of the raw word.
    EXPECT_EQ(debug->Label_var_int[0]->text(), QString::number(int16_t(block().vi[0])));
}

// Raw arrays go straight into the block and the rendered text is checked: bytes are unsigned, so
// 128 and 255 stay positive; words are signed 16-bit, so 0xFFFF shows -1 and 0x8000 shows -32768;
// longs cover the whole int32_t range.
TEST_F(DebugWindowTest, BytesUnsignedWordsSignedLongsSigned)
{
    struct Case
    {
        std::array<uint8_t, 4> bytes;
        std::array<uint16_t, 4> words;
        std::array<int32_t, 3> longs;
        QStringList shown;
    };
    const Case cases[] = {
        {{0, 0, 0, 0},
         {0, 0, 0, 0},
         {0, 0, 0},
         {"0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "0"}},
        {{1, 127, 128, 255},
         {0xFFFF, 0x8000, 0x7FFF, 1},
         {INT32_MIN, -1, INT32_MAX},
         {"1", "127", "128", "255", "-1", "-32768", "32767", "1", "-2147483648", "-1",
          "2147483647"}},
    };
    for (const Case& c : cases) {
        std::copy(c.bytes.begin(), c.bytes.end(), block().vb);
        std::copy(c.words.begin(), c.words.end(), block().vi);
        std::copy(c.longs.begin(), c.longs.end(), block().vl);
        debug->TimerTimer();
        EXPECT_EQ(shownValues(), c.shown);
        // Each TimerTimer queues a read, so the queue and the session's pending list are emptied
        // before the next case.
        link().ClearQueue();
        main->Connection().Session().Pending().Clear();
    }
}

TEST_F(DebugWindowTest, SaveToFileAndOnTopSwitches)
{
    // The spy records one signal per click, carrying the new state as its first argument.
    QSignalSpy changed(debug.get(), &TForm_Debug::saveToFileChanged);
    EXPECT_FALSE(debug->SaveToFile());
    debug->CB_SaveToFile->click();
    EXPECT_TRUE(debug->SaveToFile());
    debug->CB_SaveToFile->click();
    EXPECT_FALSE(debug->SaveToFile());
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[0][0].toBool(), true);
    EXPECT_EQ(changed[1][0].toBool(), false);

    debug->ShowForm();
    EXPECT_FALSE(debug->windowFlags() & Qt::WindowStaysOnTopHint);
    // Changing window flags hides a visible Qt window, so these checks confirm the window is shown
    // again with its timer still running.
    debug->CB_OnTop->click();
    EXPECT_TRUE(debug->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(debug->isVisible());
    EXPECT_TRUE(debug->Timer->isActive());
    debug->CB_OnTop->click();
    EXPECT_FALSE(debug->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(debug->isVisible());
}

TEST_F(DebugWindowTest, Screenshot)
{
    const uint8_t bytes[] = {3, 1, 0, 255};
    const uint16_t words[] = {2430, 5120, 0xFFFF, 104};
    const int32_t longs[] = {183250, -1, 12};
    std::copy(std::begin(bytes), std::end(bytes), block().vb);
    std::copy(std::begin(words), std::end(words), block().vi);
    std::copy(std::begin(longs), std::end(longs), block().vl);
    // The save switch is ticked so the screenshot shows it on.
    debug->CB_SaveToFile->setChecked(true);
    debug->ShowForm();
    debug->TimerTimer();
    SaveScreenshot(debug.get(), "debug-window");
    EXPECT_EQ(debug->CB_OnTop->text(), "Always on top");
    EXPECT_EQ(debug->Button_Exit->text(), "Exit");

    // The window follows a change of language by itself.
    ASSERT_TRUE(Translator::instance().setLanguage("pl"));
    // Processing events delivers the language change, after which the window retranslates its own
    // texts without any call from the test.
    QCoreApplication::processEvents();
    EXPECT_EQ(debug->CB_OnTop->text(), "Zawsze na wierzchu");
    EXPECT_EQ(debug->CB_SaveToFile->text(), "Zapis do pliku");
    EXPECT_EQ(debug->windowTitle(), "Okno debugowania");
    SaveScreenshot(debug.get(), "debug-window-pl");
    Translator::instance().setLanguage("en");
    QCoreApplication::processEvents();
}

} // namespace
