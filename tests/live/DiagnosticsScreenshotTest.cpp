/*
 * Renders the diagnostics window into screenshots in English and Polish: on its test page, after
 * the live replies stop, and on its error page, then once more with eight injector channels. A
 * simulated ECU is connected by driving the frame tick by hand. The controller block is then
 * filled with fixed readings, and each Nodes::Live reply routed through the connection supplies
 * what the form's read tick shows. Besides saving the pictures, it checks that the test status
 * label fits its text and lies clear of the two test buttons.
 */
#include "ShellTestSupport.h"
#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "live/ElementPicture.h"
#include "live/Unit_Diagnostyka.h"
#include "model/Nodes.h"
#include "runtime/Translator.h"
#include "support/HeldTimers.h"
#include "support/Screenshot.h"
#include "support/SimComPort.h"
#include "widgets/LiveStrip.h"
#include "widgets/ShadowButton.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Saves the window as it would appear, for people to look at; checks only that it drew.
void render(QWidget* window, const QString& name)
{
    window->resize(1024, 768);
    SaveScreenshot(window, name);
}

// The test status is shown whole: its text fits its label and no button covers the label.
void expectWholeStatus(TForm_Diagnostyka& form)
{
    QLabel* status = form.Label_Test_State;
    // The text is wrapped at the label's width with 10000 pixels of height allowed, so the
    // returned rectangle gives the height the wrapped text really needs.
    const QRect needed = status->fontMetrics().boundingRect(QRect(0, 0, status->width(), 10000),
                                                            Qt::TextWordWrap, status->text());
    EXPECT_LE(needed.width(), status->width()) << status->text().toStdString();
    EXPECT_LE(needed.height(), status->height()) << status->text().toStdString();
    // The label and buttons are mapped into form coordinates, so overlap is compared in one frame
    // even when they sit in different parents.
    const QRect at(status->mapTo(&form, QPoint()), status->size());
    for (ShadowButton* button : {form.Button_Test_Off, form.Button_Exit_Tests})
        EXPECT_FALSE(at.intersects(QRect(button->mapTo(&form, QPoint()), button->size())))
            << button->text().toStdString();
}

TEST(DiagnosticsScreenshots, BothPagesInEnglishAndPolish)
{
    ShownMessages shown;
    auto* sim = new SimComPort;
    EcuConnection ecu{std::unique_ptr<ComPort>(sim)};
    FormRegistry forms;
    AppContext context{ecu, forms, QString()};
    TForm::SetWindowed(true);
    TForm_Diagnostyka form(context);
    ecu.SetPortName(QStringLiteral("ttyS0"));
    HoldTimers(ecu);
    ecu.Connect();
    // Up to five frame ticks are run, each followed by 150 ms of simulated time, stopping as soon
    // as the connection reports Connected.
    for (int i = 0; i < 5 && !ecu.Connected(); ++i) {
        ecu.Timer_Send_FrameTimer();
        sim->Advance(150);
    }
    ASSERT_TRUE(ecu.Connected());
    // A live-value reply as the connection reports it, keeping the values set below.
    auto liveReply = [&ecu] { ecu.Replies().Route(Nodes::Live); };

    CONTROLLER_BLOCK& b = ecu.Block();
    b.ECU_Channel_Count = 4;
    b.Status_Flags = 1;
    b.Ster = 2;
    b.RPM = 2350;
    b.TPS = 92;
    b.Petrol_inj = 4210;
    b.Gas_inj = 5120;
    b.Press = 104;
    b.Lambda1 = 41;
    b.T_redukt = 68;
    b.T_gas = 39;
    b.Battery_Voltage = 138;
    b.V5_OUT_Voltage = 50;
    b.ECU_Temp = 31;
    b.ECU_Startup_Counter = 412;
    b.ECU_Operating_Time = 1995;
    b.Injectors_Active = 0b0100;
    const uint8_t codes[] = {30, 102, 3, 200, 109, 117};
    std::memcpy(b.ERROR_List, codes, sizeof codes);

    for (const char* language : {"en", "pl"}) {
        ASSERT_TRUE(Translator::instance().setLanguage(language));
        form.TranslateComponents();
        form.show();
        form.VrShadowButton_TestsClick();
        form.GIF_WielozaworClick();
        form.Timer_Test_StartTimer();
        form.GIF_Wielozawor->SetFrame(1);
        liveReply();
        form.Timer_ReadTimer();
        render(&form, QStringLiteral("diagnostics-tests-%1").arg(language));
        expectWholeStatus(form);
        // The longest status: the last injector.
        const uint8_t running = b.TEST_Element;
        // 18 selects the last injector's test, whose status ends in " 8" and is the longest text;
        // the running element is put back afterwards so the next language starts alike.
        b.TEST_Element = 18;
        liveReply();
        form.Timer_ReadTimer();
        EXPECT_TRUE(form.Label_Test_State->text().endsWith(QLatin1String(" 8")));
        expectWholeStatus(form);
        b.TEST_Element = running;

        // The replies stop: the readings give way to "No connection".
        for (int i = 0; i < 3; ++i)
            form.Timer_ReadTimer();
        // With no reply routed between them, three read ticks are enough for the strip to leave
        // its connected look.
        EXPECT_FALSE(form.Strip->ConnectedLook());
        render(&form, QStringLiteral("diagnostics-no-connection-%1").arg(language));

        form.VrShadowButton_Error_CodesClick();
        liveReply();
        form.Timer_ReadTimer();
        // The error-list reply fills the grid from ERROR_List, whose codes include values above
        // 100 and the code 200.
        ecu.Replies().Route(Nodes::ErrorList);
        render(&form, QStringLiteral("diagnostics-errors-%1").arg(language));
        form.close();
    }
    // The eight-channel model offers every injector.
    b.ECU_Channel_Count = 8;
    // 0xFF sets all eight bits, one for each injector.
    b.Injectors_Active = 0xFF;
    form.show();
    form.VrShadowButton_TestsClick();
    liveReply();
    form.Timer_ReadTimer();
    render(&form, QStringLiteral("diagnostics-tests-8-channels"));
    form.close();
    // The language and windowed mode are restored for later tests.
    Translator::instance().setLanguage("en");
    TForm::SetWindowed(false);
}

} // namespace
