/*
 * Checks the diagnostics window against a simulated ECU: error texts in both languages, the error
 * grid, when error lists are requested, delayed element test starts, the test timeout and stop on
 * close, the delete question, injector controls per channel count, and live readings. Frames the
 * form sends are taken off the link queue by queued() and compared byte for byte with frames built
 * by frame(), so each test sees exactly what would be sent and in which order. The fixture
 * registers the question dialog and answers it through the modal hook with answerKey. Replies are
 * simulated by routing nodes through the connection, which updates the form from the block.
 */
#include "ShellTestSupport.h"
#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "dialogs/Unit_Question.h"
#include "live/ElementPicture.h"
#include "live/Unit_Diagnostyka.h"
#include "model/Nodes.h"
#include "runtime/Translator.h"
#include "support/HeldTimers.h"
#include "support/SimComPort.h"
#include "widgets/LiveStrip.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"
#include "widgets/ValueLabel.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A whole frame as the link would write it: flags, escaping and check value.
QByteArray frame(uint8_t code, NodePath path, const std::vector<uint8_t>& payload = {})
{
    // Encodes into a 1024-byte buffer and keeps only the n bytes that EncodeFrame reports.
    std::array<uint8_t, 1024> out;
    const size_t n =
        COMMUNICATION::EncodeFrame(code, &path, payload.data(), payload.size(), out.data(), 1024);
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(n));
}

QByteArray testElement(uint8_t code)
{
    // Every element test is a write of one code byte to node 4/3/0; the tests below send 255 to
    // end a running test.
    return frame(COMMUNICATION::CodeWrite, {4, 3, 0}, {code});
}

// The diagnostics window on a connection to a simulated ECU, with the question dialog.
// Frames are read off the link queue; nothing is sent unless a test drives the frame tick.
class DiagnosticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The English locale makes values such as 13.8V compare with a decimal point; TearDown
        // restores the system locale.
        QLocale::setDefault(QLocale(QLocale::English));
        forms.Register(FormId::Question, &question);
        form = std::make_unique<TForm_Diagnostyka>(context);
        forms.Register(FormId::Diagnostics, form.get());
        // Whenever the question dialog is shown modally, its text is recorded and answerKey is
        // pressed, so no test blocks on it.
        shown.onModal = [this](TForm& shownForm) {
            if (&shownForm == &question) {
                asked << question.Label->text();
                pressKey(&question, answerKey);
            }
        };
    }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // Takes every frame off the link queue, in order.
    QList<QByteArray> queued()
    {
        // Pops the queue as it reads, so each call also discards what was queued; tests call it
        // bare to start from an empty queue.
        QList<QByteArray> frames;
        COMMUNICATION& link = ecu.Communication();
        while (!link.QueueEmpty()) {
            const FRAME_RECORD& head = link.HeadFrame();
            frames << QByteArray(reinterpret_cast<const char*>(head.Frame.data()),
                                 head.FrameLength);
            link.AdvanceQueue();
        }
        return frames;
    }

    void showWindow()
    {
        // Windowed mode is on only while showing, so the form appears as a window and the code
        // after it sees the default again.
        TForm::SetWindowed(true);
        form->resize(1024, 768);
        form->show();
        TForm::SetWindowed(false);
    }

    void connectToEcu()
    {
        ecu.SetPortName(QStringLiteral("ttyS0"));
        // From here the frame tick is driven by hand, each call followed by 150 ms of simulated
        // time, up to five times.
        HoldTimers(ecu);
        ecu.Connect();
        for (int i = 0; i < 5 && !ecu.Connected(); ++i) {
            ecu.Timer_Send_FrameTimer();
            sim->Advance(150);
        }
        ASSERT_TRUE(ecu.Connected());
    }
    // A live-value reply as the connection reports it, leaving the block as the test set it.
    void liveReply() { ecu.Replies().Route(Nodes::Live); }

    CONTROLLER_BLOCK& block() { return ecu.Block(); }
    QString cell(int row, int column)
    {
        return form->StringGrid_Errors_Tab->item(row, column)->text();
    }

    ShownMessages shown;
    // sim is handed to ecu, which owns it, and the raw pointer is kept for driving the simulation.
    // Members are built in declaration order, so ecu and forms exist before context takes them.
    SimComPort* sim = new SimComPort;
    EcuConnection ecu{std::unique_ptr<ComPort>(sim)};
    FormRegistry forms;
    TForm_Question question;
    AppContext context{ecu, forms, QString()};
    std::unique_ptr<TForm_Diagnostyka> form;
    QStringList asked;
    // N by default, which answers no to the question.
    int answerKey = Qt::Key_N;
};

TEST_F(DiagnosticsTest, ErrorTextsInEnglishAndPolish)
{
    struct Case
    {
        int code;
        const char* english;
        const char* polish;
    };
    // Codes above 100 read as the code minus 100 with a back-to-normal suffix, so 101 reads as 1
    // and 130 as 30. 109 is unknown because 9 is, and 200 has its own text.
    const Case cases[] = {
        {0, "No errors", "Brak błęu"},
        {1, "RPM sensor signal level", "Poziom sygnału z czujnika prędkości obrotowej"},
        {9, "Unknow error", "Kod błędu nierozpoznany"},
        // A fault that has gone is said in plain words, in the program's language.
        {101, "RPM sensor signal level (now back to normal)",
         "Poziom sygnału z czujnika prędkości obrotowej (już w normie)"},
        {109, "Unknow error", "Kod błędu nierozpoznany"},
        {130, "Gas pressure too low (now back to normal)",
         "Zbyt niskie ciśnienie gazu (już w normie)"},
        {200, "Unauthorized access", "Nieuprawniony dostęp"},
        {255, "Unknow error", "Kod błędu nierozpoznany"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TForm_Diagnostyka::ErrorText(c.code), QString::fromUtf8(c.english)) << c.code;
    ASSERT_TRUE(Translator::instance().setLanguage("pl"));
    for (const Case& c : cases)
        EXPECT_EQ(TForm_Diagnostyka::ErrorText(c.code), QString::fromUtf8(c.polish)) << c.code;

    // The grid on screen follows a change of language.
    std::memset(block().ERROR_List, 0, 200);
    // A single code followed by zeros gives one grid row; TranslateComponents rewrites that row in
    // the new language without a new reply.
    block().ERROR_List[0] = 130;
    form->RefreshErrors();
    form->TranslateComponents();
    EXPECT_EQ(cell(0, 1), QString::fromUtf8("Zbyt niskie ciśnienie gazu (już w normie)"));
    Translator::instance().setLanguage("en");
    form->TranslateComponents();
    EXPECT_EQ(cell(0, 1), "Gas pressure too low (now back to normal)");
}

TEST_F(DiagnosticsTest, ReplyFillsTheGridUpToTheFirstZeroAndEmptiesTheRest)
{
    const uint8_t full[200] = {};
    // With no zero anywhere, all 200 rows are filled, the last one with code 200.
    std::memset(block().ERROR_List, 7, 200);
    block().ERROR_List[199] = 200;
    ecu.Replies().Route(Nodes::ErrorList);
    EXPECT_EQ(cell(0, 0), "7");
    EXPECT_EQ(cell(0, 1), "MAP sensor signal level too high");
    EXPECT_EQ(cell(199, 0), "200");
    EXPECT_EQ(cell(199, 1), "Unauthorized access");

    std::memcpy(block().ERROR_List, full, 200);
    block().ERROR_List[0] = 2;
    block().ERROR_List[1] = 109;
    // The zero at index 2 ends the list, so the 5 after it is not shown and rows 2 to 199 are
    // blanked.
    block().ERROR_List[3] = 5; // behind the end of the list
    ecu.Replies().Route(Nodes::ErrorList);
    EXPECT_EQ(cell(0, 0), "2");
    EXPECT_EQ(cell(1, 0), "109");
    EXPECT_EQ(cell(1, 1), "Unknow error");
    for (int row = 2; row < 200; ++row)
        ASSERT_TRUE(cell(row, 0).isEmpty() && cell(row, 1).isEmpty()) << row;

    std::memcpy(block().ERROR_List, full, 200);
    ecu.Replies().Route(Nodes::ErrorList);
    EXPECT_TRUE(cell(0, 0).isEmpty()) << "an empty list lists nothing";
    EXPECT_TRUE(cell(0, 1).isEmpty());
}

TEST_F(DiagnosticsTest, ErrorListIsFetchedEveryFifthTickOnlyWhileTheErrorPageIsShown)
{
    // The simulated ECU answers an error-list read with codes 3 and 105.
    sim->Ecu().setErrorCodes({3, 105});
    showWindow();
    EXPECT_FALSE(form->ErrorPageShown()) << "the window opens on the element test page";
    for (int i = 0; i < 10; ++i)
        form->Timer_ReadTimer();
    EXPECT_TRUE(queued().isEmpty());

    pressKey(form.get(), Qt::Key_F3);
    ASSERT_TRUE(form->ErrorPageShown());
    EXPECT_TRUE(form->VrShadowButton_Error_Codes->Latched());
    EXPECT_FALSE(form->VrShadowButton_Tests->Latched());
    // The tick count carries on from the ten ticks on the test page, so ticks 11 to 14 send
    // nothing and tick 15 sends a read of node 4/1/0.
    for (int i = 0; i < 4; ++i)
        form->Timer_ReadTimer();
    EXPECT_TRUE(queued().isEmpty());
    form->Timer_ReadTimer(); // tick 15
    EXPECT_EQ(queued(), QList<QByteArray>{frame(COMMUNICATION::CodeRead, {4, 1, 0})});

    // Through the link and back: the ECU's list reaches the grid.
    ecu.SetPortName("ttyS0");
    HoldTimers(ecu);
    ecu.OpenPort();
    form->Timer_ReadTimer(); // ...16-20: one request on the 20th
    for (int i = 0; i < 4; ++i)
        form->Timer_ReadTimer();
    // With the port open, each frame tick sends the queued read and the simulated ECU replies,
    // until the grid's first cell fills or three rounds pass.
    for (int i = 0; i < 3 && cell(0, 0).isEmpty(); ++i) {
        ecu.Timer_Send_FrameTimer();
        sim->Advance(150);
    }
    EXPECT_EQ(cell(0, 0), "3");
    // 105 is shown as code 5's text with the back-to-normal suffix.
    EXPECT_EQ(cell(1, 1), "Gas rail temperature too high (now back to normal)");

    // F2 returns to the test page, and queued() discards anything still waiting, so the next ten
    // ticks must send nothing.
    pressKey(form.get(), Qt::Key_F2);
    queued();
    for (int i = 0; i < 10; ++i)
        form->Timer_ReadTimer();
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(DiagnosticsTest, StartSendsTheEndFirstAndTheCodeAfterTheWaitWithoutBlocking)
{
    showWindow();
    // Seventeen ticks make a test count as running, so the click first has to end it.
    for (int i = 0; i < 17; ++i)
        form->Test().Tick();
    form->GIF_WielozaworClick();
    // Only the end of the running test so far; the window is free meanwhile.
    EXPECT_EQ(queued(), QList<QByteArray>{testElement(255)});
    // The click resets the tick count and starts Timer_Test_Start instead of waiting inline, so
    // the code goes out only when that timer fires at least 200 ms later.
    EXPECT_EQ(form->Test().Ticks(), 0);
    EXPECT_TRUE(form->Timer_Test_Start->isActive());
    EXPECT_GE(form->Timer_Test_Start->interval(), 200);
    EXPECT_TRUE(form->GIF_Wielozawor->Animate());
    pressKey(form.get(), Qt::Key_F3);
    EXPECT_TRUE(form->ErrorPageShown()) << "keys work during the wait";

    // The real timer sends the code.
    ASSERT_TRUE(waitUntil([this] { return !ecu.Communication().QueueEmpty(); }, 2000));
    // The timer sends the multivalve code, 2, and clears the pending start; the next read tick
    // lights the test button.
    EXPECT_EQ(queued(), QList<QByteArray>{testElement(2)});
    EXPECT_EQ(form->PendingTest(), -1);
    form->Timer_ReadTimer();
    EXPECT_EQ(form->Button_Test_Off->FaceColour(), Look::BrightGreen);
}

TEST_F(DiagnosticsTest, AnotherElementClickedDuringTheWaitReplacesTheCode)
{
    showWindow();
    form->GIF_WielozaworClick();
    // A second click during the wait replaces the pending code and stops the first picture's
    // animation at frame 0; only one end frame was queued.
    form->Button_LPG_INJClick(3);
    EXPECT_EQ(queued(), QList<QByteArray>{testElement(255)});
    EXPECT_FALSE(form->GIF_Wielozawor->Animate());
    EXPECT_EQ(form->GIF_Wielozawor->Frame(), 0);
    form->Timer_Test_StartTimer();
    EXPECT_EQ(queued(), QList<QByteArray>{testElement(13)});
    // Firing the start timer again sends nothing, because the pending code has been used.
    form->Timer_Test_StartTimer();
    EXPECT_TRUE(queued().isEmpty()) << "one code per start";

    // Injector 3 while the multivalve test runs: its end, then injector 3.
    form->GIF_WielozaworClick();
    form->Timer_Test_StartTimer();
    // Clicking another element while a test runs sends that test's end before the new start, so
    // the queue holds end, 2, end, 13.
    form->Button_LPG_INJClick(3);
    form->Timer_Test_StartTimer();
    EXPECT_EQ(queued(), (QList<QByteArray>{testElement(255), testElement(2), testElement(255),
                                           testElement(13)}));
    EXPECT_FALSE(form->GIF_Wielozawor->Animate());

    // Each picture element starts its own code and animation; the end test key stops it.
    const std::pair<ElementPicture*, uint8_t> elements[] = {
        {form->GIF_5V, 1}, {form->GIF_12V, 3}, {form->GIF_Lambda, 5}, {form->GIF_Centralka, 30}};
    for (const auto& [picture, code] : elements) {
        // Each picture click queues an end before its own code, and the picture animates once its
        // code is sent.
        emit picture->clicked();
        form->Timer_Test_StartTimer();
        EXPECT_EQ(queued(), (QList<QByteArray>{testElement(255), testElement(code)})) << code;
        EXPECT_TRUE(picture->Animate());
    }
    // F7 sends the end and stops the last picture at frame 0.
    pressKey(form.get(), Qt::Key_F7);
    EXPECT_EQ(queued(), QList<QByteArray>{testElement(255)});
    EXPECT_FALSE(form->GIF_Centralka->Animate());
    EXPECT_EQ(form->GIF_Centralka->Frame(), 0);
}

// An injector's picture is clicked as readily as its number: both start its test.
TEST_F(DiagnosticsTest, ClickingAnInjectorPictureStartsThatInjectorsTest)
{
    block().ECU_Channel_Count = 4;
    showWindow();
    ElementPicture* picture = form->GIF_Wtryskiwacz[2];
    ASSERT_TRUE(picture->isVisible());
    // A mouse click on the third injector picture queues injector 3's code, 13, as the last frame.
    QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
    form->Timer_Test_StartTimer();
    const QList<QByteArray> sent = queued();
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.back(), testElement(13)) << "injector 3";
}

// A full frame queue refuses no start: it waits behind the end of the old test, in order.
TEST_F(DiagnosticsTest, AStartBehindAFullQueueWaitsItsTurnBehindTheEndOfTheOldTest)
{
    showWindow();
    form->GIF_12VClick();
    // After the end frame queued by the click, these requests fill the link queue.
    for (uint8_t b = 1; b <= COMMUNICATION::QueueSize; ++b)
        ASSERT_TRUE(ecu.RequestNode({3, b, 0}));
    // The start is still handed off and leaves no pending code. The session's outbox keeps the end
    // and the 12 V code 3 in that order, and the link queue stays full with the end frame at its
    // head.
    form->Timer_Test_StartTimer();
    EXPECT_EQ(form->PendingTest(), -1) << "the start was refused";
    std::vector<int> tests;
    const Outbox& box = ecu.Session().Pending();
    for (int i = 0; i < box.Count(); ++i)
        if (box.At(i).path == Nodes::TestElement)
            tests.push_back(box.At(i).bytes[0]);
    EXPECT_EQ(tests, (std::vector<int>{255, 3}));
    const QList<QByteArray> waiting = queued();
    ASSERT_EQ(waiting.size(), COMMUNICATION::QueueSize);
    EXPECT_EQ(waiting.front(), testElement(255));
}

TEST_F(DiagnosticsTest, TestEndsAfterSixtyTicksAndTheButtonShowsIt)
{
    showWindow();
    form->GIF_LambdaClick();
    form->Timer_Test_StartTimer();
    queued();
    // 59 read ticks leave the lambda test running; the 60th sends the end, resets the count, and
    // restores the button face and picture.
    for (int i = 0; i < 59; ++i)
        form->Timer_ReadTimer();
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(form->Button_Test_Off->FaceColour(), Look::BrightGreen);
    EXPECT_TRUE(form->GIF_Lambda->Animate());
    form->Timer_ReadTimer();
    EXPECT_EQ(queued(), QList<QByteArray>{testElement(255)});
    EXPECT_EQ(form->Test().Ticks(), 0);
    EXPECT_FALSE(form->GIF_Lambda->Animate());
    EXPECT_EQ(form->Button_Test_Off->FaceColour(), Look::ButtonFace);
}

TEST_F(DiagnosticsTest, ClosingEndsARunningTestUnlessTheNodeIsZero)
{
    showWindow();
    // With TEST_Element at 0, closing sends nothing.
    block().TEST_Element = 0;
    form->close();
    EXPECT_TRUE(queued().isEmpty());

    showWindow();
    // With 255 and nine ticks run, Escape closes the window and sends one end frame, resetting the
    // count.
    block().TEST_Element = 255;
    for (int i = 0; i < 9; ++i)
        form->Test().Tick();
    pressKey(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(queued(), QList<QByteArray>{testElement(255)});
    EXPECT_EQ(form->Test().Ticks(), 0);

    // Closed during the wait: the start is dropped, never sent after the window is gone.
    showWindow();
    // The click queues an end. F10 then closes during the wait and queues a second end, stops both
    // timers, and a late start call sends nothing.
    form->Button_LPG_INJClick(1);
    pressKey(form.get(), Qt::Key_F10);
    EXPECT_EQ(queued(), (QList<QByteArray>{testElement(255), testElement(255)}));
    EXPECT_FALSE(form->Timer_Test_Start->isActive());
    form->Timer_Test_StartTimer();
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_FALSE(form->Timer_Read->isActive());
}

TEST_F(DiagnosticsTest, DeleteAsksInTheProgramsLanguageAndSendsOnlyOnYes)
{
    showWindow();
    pressKey(form.get(), Qt::Key_F3);
    answerKey = Qt::Key_N;
    // Shift+F8 is ignored. Plain F8 asks the question, and answering N sends nothing and leaves
    // ERROR_Delete at 0.
    pressKey(form.get(), Qt::Key_F8, Qt::ShiftModifier);
    EXPECT_TRUE(asked.isEmpty()) << "keys act only without modifiers";
    pressKey(form.get(), Qt::Key_F8);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], "Do you really want to\ndelete the error codes from the ECU?");
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(block().ERROR_Delete, 0);

    // Answering T lets the write of 1 to node 4/2/0 through.
    answerKey = Qt::Key_T;
    form->Button_Error_Delete->click();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(queued(), QList<QByteArray>{frame(COMMUNICATION::CodeWrite, {4, 2, 0}, {1})});

    // Its Polish key is the Polish text.
    ASSERT_TRUE(Translator::instance().setLanguage("pl"));
    answerKey = Qt::Key_N;
    form->Button_Error_DeleteClick();
    EXPECT_EQ(asked.value(2), QString::fromUtf8("Czy na pewno chcesz \nusunąć kody błędy z ECU?"));
    Translator::instance().setLanguage("en");
}

TEST_F(DiagnosticsTest, InjectorControlsFollowTheEcuChannelCount)
{
    // Pairs of channel count and shown injectors: counts up to 8 show that many, 12 is capped at
    // the 8 controls, and 0 shows none.
    const std::pair<uint8_t, int> cases[] = {{4, 4}, {8, 8}, {0, 0}, {6, 6}, {12, 8}};
    for (const auto& [channels, shownCount] : cases) {
        block().ECU_Channel_Count = channels;
        showWindow();
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(form->Panel_Inj[i]->isVisible(), i < shownCount)
                << int(channels) << " channels, injector " << i + 1;
            EXPECT_EQ(form->Button_LPG_INJ[i]->isVisible(), i < shownCount);
        }
        // Hidden before the next case, so showWindow shows the form again with the new count.
        form->hide();
    }
}

TEST_F(DiagnosticsTest, RefreshShowsTheBlockValuesOnlyWhileLiveRepliesCome)
{
    showWindow();
    connectToEcu();
    // Status_Flags 1 shows the ignition picture at frame 1. 138 and 49 read in tenths as 13.8V and
    // 4.9V, and 1995 minutes read as 01 / 09:15, that is one day, nine hours and fifteen minutes.
    block().Status_Flags = 1;
    block().T_redukt = -12;
    block().T_gas = 41;
    block().Battery_Voltage = 138;
    block().V5_OUT_Voltage = 49;
    block().ECU_Temp = -5;
    block().ECU_Startup_Counter = 65535;
    block().ECU_Operating_Time = 1995;
    block().Injectors_Active = 0b10000101;
    form->Timer_ReadTimer();
    EXPECT_EQ(form->GIF_Stacyjka->Frame(), 1);
    EXPECT_EQ(form->Edit_Reducer_Temp->text(), QString::fromUtf8("-12°C"));
    EXPECT_EQ(form->Edit_Rail_Temp->text(), QString::fromUtf8("41°C"));
    EXPECT_EQ(form->Edit_Battery_Voltage->text(), "13.8V");
    EXPECT_EQ(form->Label_V5_OUT_Voltage->text(), "4.9V");
    EXPECT_EQ(form->Label_ECU_Temp->text(), QString::fromUtf8("-5°C"));
    EXPECT_EQ(form->Label_Startup_Counter->text(), "65535");
    EXPECT_EQ(form->Label_Startup_Time->text(), "01 / 09:15");
    // Bit i of Injectors_Active sets injector i+1's frame, and 0b10000101 sets bits 0, 2 and 7.
    const int frames[8] = {1, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(form->GIF_Wtryskiwacz[i]->Frame(), frames[i]) << "injector " << i + 1;

    // The live strip under both pages.
    EXPECT_TRUE(form->Strip->ConnectedLook());
    block().RPM = 2350;
    block().Ster = 2;
    liveReply();
    form->Timer_ReadTimer();
    EXPECT_EQ(form->Strip->VrLabel_RPM->Text().trimmed(), "2350");
    // Ster 2 frames the gas injection label red and the petrol one black.
    EXPECT_EQ(form->Strip->VrLabel_Injection_Gas->FrameColour(), Look::Red);
    EXPECT_EQ(form->Strip->VrLabel_Injection_Petrol->FrameColour(), Look::Black);

    block().Status_Flags = 0x0100; // other flags, ignition off
    // 150000 minutes are 104 days and 4 hours, shown as 104 / 04:00. With the ignition off both
    // temperatures read as dashes, while the battery voltage stays.
    block().ECU_Operating_Time = 150000;
    liveReply();
    form->Timer_ReadTimer();
    EXPECT_EQ(form->GIF_Stacyjka->Frame(), 0);
    EXPECT_EQ(form->Edit_Reducer_Temp->text(), "  ---");
    EXPECT_EQ(form->Edit_Rail_Temp->text(), "  ---");
    EXPECT_EQ(form->Label_Startup_Time->text(), "104 / 04:00");
    EXPECT_EQ(form->Edit_Battery_Voltage->text(), "13.8V");

    // The replies stop: a second later the old readings give way, while the link is not
    // yet given up.
    form->Timer_ReadTimer();
    form->Timer_ReadTimer();
    EXPECT_TRUE(ecu.Connected());
    EXPECT_FALSE(form->Strip->ConnectedLook());
    EXPECT_EQ(form->Strip->VrLabel_RPM->Text(), "---");
    EXPECT_EQ(form->Strip->NoticeText(), "No connection");
    EXPECT_EQ(form->Edit_Battery_Voltage->text(), "  ---");
    EXPECT_EQ(form->Label_ECU_Temp->text(), "  ---");
    EXPECT_EQ(form->GIF_Wtryskiwacz[0]->Frame(), 0);
}

} // namespace
