#include "ShellTestSupport.h"
#include "live/ElementPicture.h"
#include "live/Unit_Diagnostyka.h"
#include "runtime/Translator.h"
#include "shell/AppContext.h"
#include "shell/EcuConnection.h"
#include "support/Screenshot.h"
#include "support/SimComPort.h"

#include <gtest/gtest.h>

namespace {

// Saves the window as it would appear, for people to look at; checks only that it drew.
void render(QWidget* window, const QString& name)
{
    window->resize(1024, 768);
    SaveScreenshot(window, name);
}

TEST(DiagnosticsScreenshots, BothPagesInEnglishAndPolish)
{
    ShownMessages shown;
    EcuConnection ecu{std::make_unique<SimComPort>()};
    FormRegistry forms;
    AppContext context{ecu, forms, QString()};
    TForm::SetWindowed(true);
    TForm_Diagnostyka form(context);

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
        form.Timer_ReadTimer();
        render(&form, QStringLiteral("diagnostics-tests-%1").arg(language));

        form.VrShadowButton_Error_CodesClick();
        ecu.Replies().Route(410);
        render(&form, QStringLiteral("diagnostics-errors-%1").arg(language));
        form.close();
    }
    // The eight-channel model offers every injector.
    b.ECU_Channel_Count = 8;
    b.Injectors_Active = 0xFF;
    form.show();
    form.VrShadowButton_TestsClick();
    form.Timer_ReadTimer();
    render(&form, QStringLiteral("diagnostics-tests-8-channels"));
    form.close();
    Translator::instance().setLanguage("en");
    TForm::SetWindowed(false);
}

} // namespace
