/*
 * Drives the live-values window against a simulated ECU port in virtual time and checks what it
 * shows, what it sends and what it writes to capture files. The fixture builds a fresh connection,
 * form registry, context and window for each test. tick() sends one frame and moves the simulator
 * and the window's clock on by 150 ms together, while Timer_ReadTimer() refreshes the window from
 * the connection's block as the test left it. Tests set block fields, refresh, then compare
 * labels, meters, LEDs, queued frames and file bytes. A last test starts the whole program to
 * check that the debug window's switch reaches the window's capture.
 */
#include "ShellTestSupport.h"
#include "connection/AppContext.h"
#include "connection/EcuConnection.h"
#include "dialogs/Unit_Debug.h"
#include "dialogs/Unit_Info.h"
#include "live/CaptureCsv.h"
#include "live/CaptureReader.h"
#include "live/EventRecorder.h"
#include "live/LambdaTrace.h"
#include "live/Unit_Display.h"
#include "model/Nodes.h"
#include "runtime/Translator.h"
#include "shell/Startup.h"
#include "shell/Unit_Main.h"
#include "support/HeldTimers.h"
#include "support/Screenshot.h"
#include "support/SimComPort.h"
#include "widgets/AngularMeter.h"
#include "widgets/ColourPanel.h"
#include "widgets/LedShape.h"
#include "widgets/LineMeter.h"
#include "widgets/Look.h"
#include "widgets/ShadowButton.h"
#include "widgets/SwitchPanel.h"
#include "widgets/ValueLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// Suffix of every temperature label, so expectations read as the value followed by this unit.
const QString Degrees = QStringLiteral("°C");

// The live window on a simulated ECU in virtual time. Refreshes are driven by calling the
// timer handler against a block the test sets, so nothing the ECU sends changes it between.
class DisplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Polish formats decimals with a comma, which is why the screen expectations read "0,95"
        // while the capture rows keep a dot.
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        TForm::SetWindowed(true);
        startWith({});
    }
    // Restores the C locale so later suites do not format numbers with commas.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // Rebuilds the objects in dependency order: the window is dropped before the context it holds
    // and the context before the connection. Tests that need other simulator options call this
    // again after SetUp.
    void startWith(SimEcuOptions options)
    {
        display.reset();
        context.reset();
        ecu.reset();
        auto port = std::make_unique<SimComPort>(options);
        // Kept as a raw pointer before the port is moved into the connection; it stays valid only
        // while `ecu` owns the port.
        sim = port.get();
        ecu = std::make_unique<EcuConnection>(std::move(port));
        ecu->SetPortName(QStringLiteral("ttyS0"));
        // Applied before the window exists, so the tests move the connection's frame timer
        // themselves through tick().
        HoldTimers(*ecu);
        forms = std::make_unique<FormRegistry>();
        forms->Register(FormId::Info, &info);
        context = std::make_unique<AppContext>(*ecu, *forms, shown.folder());
        display = std::make_unique<TForm_Display>(*context);
        // The picker returns `pickedName`, so a test chooses the capture file, or cancels by
        // leaving it empty, without a dialog.
        display->SetCaptureFilePicker([this] { return pickedName; });
        // The window's clock is `nowMs`, so a capture row is due only once tick() has moved it on.
        display->SetClock([this] { return nowMs; });
    }

    // A refresh after a live-value reply as the connection reports it, leaving the block as
    // the test set it.
    void refresh()
    {
        // Reports a live-value reply to the window without letting the simulator write the block,
        // so the values stay the ones the test set.
        ecu->Replies().Route(Nodes::Live);
        display->Timer_ReadTimer();
    }

    void tick()
    {
        // One frame out, then 150 ms of simulated time, matching the window's refresh period. The
        // simulator and `nowMs` advance by the same amount, so replies and capture rows line up.
        ecu->Timer_Send_FrameTimer();
        sim->Advance(150);
        nowMs += 150;
    }

    void connectToEcu()
    {
        ecu->Connect();
        // At most five frames, 750 ms of simulated time, for the handshake to finish.
        for (int i = 0; i < 5 && !ecu->Connected(); ++i)
            tick();
        ASSERT_TRUE(ecu->Connected());
        // An empty queue lets later tests assert that exactly one frame was queued by the button
        // under test.
        ASSERT_TRUE(ecu->Communication().QueueEmpty());
    }

    // The example of the capture file's description, with the ignition on.
    CONTROLLER_BLOCK& setExample()
    {
        // A reference to the connection's own block, the one the window reads, so edits made
        // through the return value show on the next refresh.
        CONTROLLER_BLOCK& b = ecu->Block();
        b.Ster = 2;
        b.RPM = 850;
        b.TPS = 30;
        b.Petrol_inj = 3250;
        b.Gas_inj = 4100;
        b.Press = 95;
        b.Lambda1 = 23;
        b.T_gas = 45;
        b.T_redukt = 60;
        b.Battery_Voltage = 138;
        b.ECU_Temp = 35;
        b.Gas_Level = 3;
        b.Status_Flags = 1;
        return b;
    }

    QByteArray fileBytes(const QString& name) const
    {
        QFile file(name);
        // A missing file yields a marker rather than empty bytes, so it can never match an
        // expected header.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    ShownMessages shown;
    TForm_Info info;
    SimComPort* sim = nullptr;
    std::unique_ptr<EcuConnection> ecu;
    std::unique_ptr<FormRegistry> forms;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<TForm_Display> display;
    QString pickedName;
    int64_t nowMs = 0; // the window's clock, moved by tick()
};

// Eleven columns. Gas_Level and Status_Flags are set in the example but are not written.
const QByteArray Header =
    "Ster RPM TPS Petrol_inj Gas_inj Press Lambda1 T_gas T_redukt Battery_Voltage ECU_Temp\r\n";
// Scaled values from setExample: TPS 30/51 = 0.588235, Petrol_inj 3250 → 3.25, Gas_inj 4100 → 4.1,
// Press 95 → 0.95, Lambda1 23/51 = 0.45098. Battery_Voltage stays raw at 138. Each value is
// followed by a space, then CRLF.
const QByteArray ExampleRow = "2 850 0.588235 3.25 4.1 0.95 0.45098 45 60 138 35 \r\n";

TEST_F(DisplayTest, RefreshShowsTheBlockInTheScreensFormats)
{
    connectToEcu();
    CONTROLLER_BLOCK& b = setExample();
    display->Timer_ReadTimer();

    // Fuel state 2 with the ignition flag clear lights this shape blue.
    EXPECT_EQ(display->Shape9->Colour(), Look::Blue);
    EXPECT_EQ(display->VrLabel_RPM->Text(), "850");
    // The dial takes thousands of RPM: 850 → 0.85.
    EXPECT_DOUBLE_EQ(display->AngularMeter_RPM->Value(), 0.85);
    EXPECT_EQ(display->VrLabel_MAP->Text(), "0,95");
    EXPECT_DOUBLE_EQ(display->LineMeter_pressure->Value(), 0.95);
    EXPECT_EQ(display->VrLabel_TPS->Text(), "0,59");
    // TPS on the meter is the raw byte over 51, 30/51 ≈ 0.588, shown rounded as "0,59".
    EXPECT_NEAR(display->LineMeter_TPS->Value(), 30 / 51.0, 1e-12);
    EXPECT_EQ(display->VrLabel_Lambda1->Text(), "0,45");
    EXPECT_EQ(display->VrLabel_Injection_Petrol->Text(), "3,25");
    EXPECT_EQ(display->VrLabel_Injection_Gas->Text(), "4,10");
    EXPECT_EQ(display->VrLabel_Gas_Tmp->Text(), "45" + Degrees);
    EXPECT_EQ(display->VrLabel_Red_Tmp->Text(), "60" + Degrees);
    EXPECT_DOUBLE_EQ(display->LineMeter_Temp_szyna->Value(), 45);
    EXPECT_EQ(display->Label_ECU_Temp->Text(), "35" + Degrees);
    // Battery_Voltage is in tenths of a volt: 138 → "13,8V".
    EXPECT_EQ(display->Label13->Text(), "13,8V");
    // The newest trace point is Lambda1/51 stored as float, so it is compared at float precision.
    EXPECT_EQ(display->Chart_Injecton_Time->Point(LambdaTrace::Points - 1).y(), float(23 / 51.0));

    b.RPM = 0;
    b.Battery_Voltage = 95;
    b.T_redukt = -5;
    b.ECU_Temp = -12;
    display->Timer_ReadTimer();
    // Zero RPM is padded to three digits, and 9.5 V gains a leading zero to "09,5V", keeping the
    // labels' width.
    EXPECT_EQ(display->VrLabel_RPM->Text(), "000");
    EXPECT_EQ(display->Label13->Text(), "09,5V");
    EXPECT_EQ(display->VrLabel_Red_Tmp->Text(), "-5" + Degrees);
    EXPECT_EQ(display->Label_ECU_Temp->Text(), "-12" + Degrees);

    // Ignition off: no gas temperatures, empty temperature gauges.
    b.Status_Flags = 0x8000;
    // With the high flag bit set, the gas and reducer temperatures are blanked and both
    // temperature meters drop to 0.
    display->Timer_ReadTimer();
    EXPECT_EQ(display->VrLabel_Gas_Tmp->Text(), "---   ");
    EXPECT_EQ(display->VrLabel_Red_Tmp->Text(), "---   ");
    EXPECT_EQ(display->LineMeter_Temp_szyna->Value(), 0);
    EXPECT_EQ(display->LineMeter_Temp_Redukt->Value(), 0);
}

TEST_F(DisplayTest, WithoutTheEcuTheBlockIsNotShownAsLive)
{
    // No connectToEcu here: the block holds the example, yet the window must treat it as not live.
    setExample();
    display->Timer_ReadTimer();
    EXPECT_FALSE(display->ShowsLiveValues());
    EXPECT_EQ(display->Shape9->Colour(), Look::Silver);
    EXPECT_EQ(display->VrLabel_RPM->Text(), "---");
    EXPECT_EQ(display->VrLabel_Gas_Tmp->Text(), "---");
    EXPECT_EQ(display->Label_NoConnection->text(), "No connection");
    EXPECT_FALSE(display->AngularMeter_RPM->IsLive());
    // No point is added, and none was before: the trace holds no value, not a 0 V line.
    EXPECT_EQ(display->Chart_Injecton_Time->Point(LambdaTrace::Points - 1).x(),
              LambdaTrace::Points - 1);
    EXPECT_TRUE(std::isnan(display->Chart_Injecton_Time->Point(LambdaTrace::Points - 1).y()));
    // Without a connection the switch panel's blink counter does not advance.
    EXPECT_EQ(display->Panel1->FuelState().blinkCounter, 0);
}

TEST_F(DisplayTest, ShowSetsBandsZonesAndTheLambdaRangeFromTheConfiguration)
{
    CONTROLLER_BLOCK& b = ecu->Block();
    b.TPS_SENSOR_Min = 51;  // 1 V
    b.TPS_SENSOR_Max = 204; // 4 V
    b.CHANGE_OVER_Rail_Temperature_ON = 35;
    b.CHANGE_OVER_Reducer_Temperature_ON = 40;
    b.CHANGE_OVER_Pressure_ON = 80;
    b.CHANGE_OVER_RPM_ON = 1800;
    b.CHANGE_OVER_RPM_Cut_Off = 6000;
    b.LAMBDA_SENSOR_Type = 4;
    // FormShow reads the configuration fields from the block, so the bands and ranges are set when
    // the window is shown, not on each refresh.
    display->FormShow();

    // TPS bands in volts: below the sensor minimum (1 V) and above the maximum (4 V) are yellow,
    // the span between is green, on a 0–5 V scale.
    EXPECT_EQ(display->LineMeter_TPS->BandAt(0), (LineMeter::Band{0, 1, Look::Yellow}));
    EXPECT_EQ(display->LineMeter_TPS->BandAt(1), (LineMeter::Band{1, 4, Look::BrightGreen}));
    EXPECT_EQ(display->LineMeter_TPS->BandAt(2), (LineMeter::Band{4, 5, Look::Yellow}));
    EXPECT_EQ(display->LineMeter_Temp_szyna->BandAt(1),
              (LineMeter::Band{35, 120, Look::BrightGreen}));
    EXPECT_EQ(display->LineMeter_Temp_szyna->BandAt(2),
              (LineMeter::Band{120, 140, Look::BrightGreen}));
    EXPECT_EQ(display->LineMeter_Temp_Redukt->BandAt(0), (LineMeter::Band{0, 40, Look::Yellow}));
    // Pressure ON 80 becomes 0.8 on the meter's scale, the edge between the yellow and green
    // bands.
    EXPECT_EQ(display->LineMeter_pressure->BandAt(0), (LineMeter::Band{0, 0.8, Look::Yellow}));
    EXPECT_EQ(display->LineMeter_pressure->BandAt(1),
              (LineMeter::Band{0.8, 1.5, Look::BrightGreen}));
    EXPECT_EQ(display->AngularMeter_RPM->Percent1(), 22);
    EXPECT_EQ(display->AngularMeter_RPM->Percent2(), 53);
    // Probe type 4 sets the lambda trace to 0.8–1.6.
    EXPECT_EQ(display->Chart_Injecton_Time->Minimum(), 0.8);
    EXPECT_EQ(display->Chart_Injecton_Time->Maximum(), 1.6);

    // Maximum speed on gas below the change-over speed: the difference wraps to 8 bits.
    b.CHANGE_OVER_RPM_Cut_Off = 1000;
    const struct
    {
        uint8_t type;
        double minimum, maximum;
    } ranges[] = {{0, 0, 1}, {9, 0, 1}, {5, 0, 5}, {2, 0, 1}, {6, 0, 5}, {255, 0, 5}};
    for (const auto& r : ranges) {
        b.LAMBDA_SENSOR_Type = r.type;
        display->FormShow();
        EXPECT_EQ(display->Chart_Injecton_Time->Minimum(), r.minimum) << int(r.type);
        EXPECT_EQ(display->Chart_Injecton_Time->Maximum(), r.maximum) << int(r.type);
    }
    // With Cut_Off 1000 below ON 1800, the second dial percentage comes out as 246 instead of a
    // negative value.
    EXPECT_EQ(display->AngularMeter_RPM->Percent2(), 246);
}

TEST_F(DisplayTest, LambdaTraceClampsToTheProbeRangeAndKeeps150Points)
{
    connectToEcu();
    CONTROLLER_BLOCK& b = setExample();
    b.LAMBDA_SENSOR_Type = 0;
    // Type 0 gives the trace a 0–1 range before the out-of-range reading.
    display->FormShow();
    b.Lambda1 = 255;
    refresh();
    // The label is not clamped: 255/51 = 5.00, while the trace point below is held at the range
    // top 1.0.
    EXPECT_EQ(display->VrLabel_Lambda1->Text(), "5,00");
    LambdaTrace* trace = display->Chart_Injecton_Time;
    // Each added point shifts x by one, so after one refresh the newest point has x = Points and
    // the oldest x = 1.
    EXPECT_EQ(trace->Point(LambdaTrace::Points - 1), QPointF(LambdaTrace::Points, 1.0));
    EXPECT_EQ(trace->Point(0).x(), 1.0);

    b.LAMBDA_SENSOR_Type = 4;
    display->FormShow();
    b.Lambda1 = 0;
    refresh();
    // After the range changes to 0.8–1.6 a reading of 0 clamps to 0.8, while the previous point
    // keeps its 1.0 and is not clamped again.
    EXPECT_FLOAT_EQ(trace->Point(LambdaTrace::Points - 1).y(), 0.8f);
    EXPECT_EQ(trace->Point(LambdaTrace::Points - 2).y(), 1.0);
    EXPECT_EQ(trace->Point(LambdaTrace::Points - 1).x(), LambdaTrace::Points + 1.0);
}

TEST_F(DisplayTest, FuelStateFramesTheBoxesAndDrivesTheSwitchPanel)
{
    connectToEcu();
    CONTROLLER_BLOCK& b = setExample();
    ValueLabel* petrol = display->VrLabel_Injection_Petrol;
    ValueLabel* gas = display->VrLabel_Injection_Gas;
    refresh();
    // Fuel state 2 marks the gas box with a thick red frame and leaves petrol thin and black.
    EXPECT_EQ(gas->FrameColour(), Look::Red);
    EXPECT_EQ(gas->FrameWidth(), 8);
    EXPECT_EQ(petrol->FrameColour(), Look::Black);
    EXPECT_EQ(petrol->FrameWidth(), 2);

    // No fuel state: the frames stay; the gas LED is lit.
    b.Ster = 0;
    b.Gas_Level = 0;
    refresh();
    EXPECT_EQ(gas->FrameWidth(), 8);
    EXPECT_EQ(display->Panel1->Shape_Gas->Colour(), Look::BrightGreen);
    EXPECT_EQ(display->Panel1->Shape_cen_poz[0]->Colour(), Look::Red);
    // Gas_Level 0 lights no level LEDs, and Gas_Level 9 below lights five.
    EXPECT_EQ(display->Panel1->LitLevelLeds(), 0);

    b.Ster = 3;
    b.Gas_Level = 9;
    refresh();
    // Fuel state 3 moves the thick red frame to the petrol box.
    EXPECT_EQ(petrol->FrameColour(), Look::Red);
    EXPECT_EQ(petrol->FrameWidth(), 8);
    EXPECT_EQ(gas->FrameWidth(), 2);
    EXPECT_EQ(display->Panel1->Shape_Petrol->Colour(), Look::Red);
    EXPECT_EQ(display->Panel1->LitLevelLeds(), 5);

    // Waiting for gas: the gas LED changes every third refresh.
    b.Ster = 1;
    QString pattern;
    // Nine refreshes with state 1 record the gas LED as G (lit) or g (dark), showing the blink
    // period.
    for (int i = 0; i < 9; ++i) {
        refresh();
        pattern += display->Panel1->Shape_Gas->Colour() == Look::BrightGreen ? 'G' : 'g';
    }
    // The counter starts at 0, so the LED keeps its colour (dark after state 3) three times.
    EXPECT_EQ(pattern, "gggGGGggg");
}

TEST_F(DisplayTest, SwitchButtonOnOldFirmwareSendsTheNextFuelState)
{
    SimEcuOptions options;
    // The simulator runs the old firmware as well, so it answers the button's write in the old
    // way.
    options.firmwareVersion = 10599;
    startWith(options);
    connectToEcu();
    CONTROLLER_BLOCK& b = ecu->Block();
    b.ECU_Firmware_Version = 10599;
    b.Ster = 1;
    // On this firmware the click sets the next state itself: 1 becomes 2, written to the block and
    // queued as one write.
    display->Panel1->Button_centralka->click();

    COMMUNICATION& link = ecu->Communication();
    ASSERT_EQ(link.QueuedFrames(), 1);
    const FRAME_RECORD& frame = link.HeadFrame();
    EXPECT_EQ(frame.Code, COMMUNICATION::CodeWrite);
    EXPECT_EQ(frame.Path, (NodePath{3, 1, 0}));
    EXPECT_EQ(frame.Payload()[0], 2);
    EXPECT_EQ(b.Ster, 2);

    // The ECU takes the new state and reports it back.
    for (int i = 0; i < 3; ++i)
        tick();
    // Three frames later the simulator's reply still carries 2, so the local change matched what
    // the ECU took.
    EXPECT_EQ(ecu->Block().Ster, 2);
}

TEST_F(DisplayTest, SwitchButtonOnNewFirmwareAsksTheEcuToSwitch)
{
    connectToEcu();
    CONTROLLER_BLOCK& b = ecu->Block();
    b.ECU_Firmware_Version = 10600;
    b.Ster = 1;
    // From firmware 10600 the button only queues a request with bit 0 set on another node, and the
    // state comes back from the ECU.
    display->Button_centralkaClick();

    COMMUNICATION& link = ecu->Communication();
    ASSERT_EQ(link.QueuedFrames(), 1);
    const FRAME_RECORD& frame = link.HeadFrame();
    EXPECT_EQ(frame.Code, COMMUNICATION::CodeWrite);
    EXPECT_EQ(frame.Path, (NodePath{5, 16, 0}));
    EXPECT_EQ(frame.Payload()[0] & 1, 1);
    EXPECT_EQ(b.Ster, 1) << "the fuel state is the ECU's to change";

    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(ecu->Block().Ster, 3) << "gas switched off by the ECU";
}

TEST_F(DisplayTest, CaptureWritesHeaderAndConnectedRowsAndPausesWhileDisconnected)
{
    // The picked name has no extension, so the window appends ".dat", as `file` below expects.
    QTemporaryDir folder;
    pickedName = folder.filePath(QStringLiteral("run1"));
    setExample();
    display->ToggleCapture();
    ASSERT_TRUE(display->Capturing());
    const QString file = pickedName + QStringLiteral(".dat");
    EXPECT_EQ(display->Button_Save_To_File->text(), " F6 Capturing...");
    EXPECT_EQ(display->Button_Save_To_File->FaceColour(), Look::Yellow);

    // Disconnected: only the header.
    display->Timer_ReadTimer();
    // Before connecting, a refresh writes no row, so the file holds only the header written when
    // the capture started.
    EXPECT_EQ(fileBytes(file), Header);

    connectToEcu();
    setExample();
    display->Timer_ReadTimer();
    EXPECT_EQ(fileBytes(file), Header + ExampleRow);

    // No time since: no row.
    display->Timer_ReadTimer();
    EXPECT_EQ(fileBytes(file), Header + ExampleRow);

    // The debug window ticks its box: the following rows carry eleven more values.
    display->Capture().SetDebugColumns(true);
    tick();
    setExample();
    ecu->Block().vl[2] = -3;
    display->Timer_ReadTimer();
    EXPECT_EQ(fileBytes(file),
              Header + ExampleRow + ExampleRow.chopped(2) + "0 0 0 0 0 0 0 0 0 0 -3 \r\n");
    display->Capture().SetDebugColumns(false);

    // Closing the window does not stop capturing; F6 does.
    display->show();
    // F10 hides the window while the capture stays on.
    pressKey(display.get(), Qt::Key_F10);
    EXPECT_FALSE(display->isVisible());
    EXPECT_TRUE(display->Capturing());
    pressKey(display.get(), Qt::Key_F6);
    EXPECT_FALSE(display->Capturing());
    EXPECT_EQ(display->Button_Save_To_File->text(), " F6 Capture to file");
    EXPECT_EQ(display->Button_Save_To_File->FaceColour(), Look::Black);
    display->Timer_ReadTimer();
    // Header plus two rows: the refresh after F6 adds none.
    EXPECT_EQ(fileBytes(file).count('\n'), 3);
}

TEST_F(DisplayTest, ALostLinkShowsNoConnectionWithinASecondAndCapturesNoStaleRowsAfter)
{
    QTemporaryDir folder;
    // This name already ends in ".dat" and is used unchanged.
    pickedName = folder.filePath(QStringLiteral("cut.dat"));
    connectToEcu();
    display->ToggleCapture();
    for (int i = 0; i < 3; ++i) {
        tick();
        display->Timer_ReadTimer();
    }
    ASSERT_TRUE(display->ShowsLiveValues());
    const QString file = pickedName;
    // Header plus one row for each of the three connected refreshes.
    EXPECT_EQ(fileBytes(file).count('\n'), 4);
    const QString lastRpm = display->VrLabel_RPM->Text();
    EXPECT_NE(lastRpm, "---");

    // The ECU stops answering. The link is given up only after ten unanswered frames; the
    // window must not show the last reading as live meanwhile, nor write it again once it
    // no longer does (until then the rows keep the time, repeating the last values).
    sim->Ecu().setDropProbability(1.0);
    int liveRefreshes = 0;
    // The window may keep reporting live for a few refreshes; each of those still writes a row,
    // and the count below depends on that.
    for (int i = 0; i < 7; ++i) {
        tick();
        display->Timer_ReadTimer();
        liveRefreshes += display->ShowsLiveValues() ? 1 : 0;
    }
    const qsizetype rowsWhenStale = fileBytes(file).count('\n');
    // Rows stop as soon as the window stops showing live values, well before the connection gives
    // up.
    EXPECT_EQ(rowsWhenStale, 4 + liveRefreshes);
    for (int i = 0; i < 3; ++i) {
        tick();
        display->Timer_ReadTimer();
    }
    EXPECT_TRUE(ecu->Connected()) << "not yet given up";
    EXPECT_FALSE(display->ShowsLiveValues());
    // Six refreshes of 150 ms is 900 ms.
    EXPECT_LE(liveRefreshes, 6) << "live for at most a second";
    EXPECT_EQ(display->VrLabel_RPM->Text(), "---");
    EXPECT_EQ(display->Label13->Text(), "---");
    EXPECT_EQ(display->Label_NoConnection->text(), "No connection");
    EXPECT_EQ(display->Shape9->Colour(), Look::Silver);
    EXPECT_FALSE(display->AngularMeter_RPM->IsLive());
    EXPECT_FALSE(display->LineMeter_pressure->IsLive());
    // Each LED must be in one of the two dark colours once the values stop being live.
    for (LedShape* led : display->Panel1->Leds())
        EXPECT_TRUE(led->Colour() == Look::DarkRed || led->Colour() == Look::DarkGreen)
            << "a LED still shows a state the ECU may have left";
    EXPECT_EQ(fileBytes(file).count('\n'), rowsWhenStale) << "no rows of values shown as old";

    // The ECU answers again: live values and rows come back.
    sim->Ecu().setDropProbability(0.0);
    // At most fifteen refreshes, about 2.25 s, for replies to bring the live view back.
    for (int i = 0; i < 15 && !display->ShowsLiveValues(); ++i) {
        tick();
        display->Timer_ReadTimer();
    }
    EXPECT_TRUE(display->ShowsLiveValues());
    EXPECT_NE(display->VrLabel_RPM->Text(), "---");
    EXPECT_TRUE(display->Label_NoConnection->text().isEmpty());
    EXPECT_GT(fileBytes(file).count('\n'), rowsWhenStale);
}

// The debug window's reads take turns with the live values on the link, so replies come
// less often than the refreshes; the capture's rows must still be one per refresh, or a
// minute of driving reads back as 45 seconds in the viewer, the CSV and the map.
TEST_F(DisplayTest, ACaptureWithTheDebugWindowOpenKeepsItsTrueLength)
{
    QTemporaryDir folder;
    pickedName = folder.filePath(QStringLiteral("debug.dat"));
    connectToEcu();
    TForm_Debug debug(*context);
    display->ToggleCapture();
    ASSERT_TRUE(display->Capturing());
    const uint64_t repliesBefore = ecu->LiveReplyCount();
    // 400 refreshes × 150 ms = 60 s of capture.
    const int refreshes = 400; // 60 s
    int64_t nextDebugMs = nowMs;
    for (int i = 0; i < refreshes; ++i) {
        // The debug window's timer runs at its own interval on the same virtual clock and puts its
        // reads on the link between the live ones.
        if (nowMs >= nextDebugMs) {
            debug.TimerTimer();
            nextDebugMs += TForm_Debug::TimerIntervalMs;
        }
        tick();
        display->Timer_ReadTimer();
        ASSERT_TRUE(display->ShowsLiveValues()) << i;
    }
    const uint64_t replies = ecu->LiveReplyCount() - repliesBefore;
    // Fewer than 360 live replies in 400 refreshes shows the debug reads displaced some, so rows
    // cannot simply follow replies.
    EXPECT_LT(replies, uint64_t(refreshes) * 9 / 10) << "the debug reads took their turns";
    display->ToggleCapture();

    Capture::CaptureData data;
    ASSERT_EQ(Capture::ReadCapture(pickedName.toStdString(), data), Capture::ReadStatus::Ok);
    // The reader's row count times RowSeconds must come within 1% of 60 s.
    const double seconds = double(data.Rows()) * Capture::RowSeconds;
    EXPECT_NEAR(seconds, refreshes * 0.15, refreshes * 0.15 * 0.01);
    // The CSV's time column ends there too.
    const std::string csv =
        Capture::CsvText(data, Capture::AllCsvColumns(data), "t", 0, data.Rows());
    // Starting the search two characters from the end skips the final newline, finding the start
    // of the last line, whose first field is the time.
    const size_t lastLine = csv.rfind('\n', csv.size() - 2);
    ASSERT_NE(lastLine, std::string::npos);
    EXPECT_NEAR(std::stod(csv.substr(lastLine + 1)), refreshes * 0.15, refreshes * 0.15 * 0.01)
        << csv.substr(lastLine + 1, 40);
}

TEST_F(DisplayTest, CancelledDialogAndUnopenableFileLeaveCaptureOff)
{
    // An empty name stands for a cancelled dialog: the capture stays off and no message is shown.
    pickedName.clear();
    display->ToggleCapture();
    EXPECT_FALSE(display->Capturing());
    EXPECT_EQ(display->Button_Save_To_File->text(), "   F6  Capture to file");
    EXPECT_TRUE(info.isHidden());

    QTemporaryDir folder;
    // The folder "missing" does not exist, so opening fails and the message names the path with
    // ".dat" appended.
    pickedName = folder.filePath(QStringLiteral("missing/capture"));
    display->ToggleCapture();
    EXPECT_FALSE(display->Capturing());
    EXPECT_EQ(info.Text(), QStringLiteral("Error opening file:\n") + pickedName + ".dat");
    EXPECT_EQ(display->Button_Save_To_File->text(), "   F6  Capture to file");
}

// F6's save dialog starts where the capture viewer (F9) looks for captures, not in
// whatever folder the program was started from.
TEST_F(DisplayTest, CaptureDialogStartsInTheCaptureFolder)
{
    // Without a picker the window opens a real file dialog, and the call below waits inside it.
    display->SetCaptureFilePicker(nullptr);
    QString shownFolder;
    QTimer closer;
    // Fires every 10 ms while ToggleCapture is waiting, records the folder of any visible file
    // dialog and cancels it.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible()) {
                shownFolder = dialog->directory().absolutePath();
                dialog->reject();
            }
    });
    closer.start(10);
    display->ToggleCapture();
    closer.stop();
    EXPECT_EQ(shownFolder, QDir(EventRecorder::CaptureFolder()).absolutePath());
    EXPECT_FALSE(display->Capturing());
}

TEST_F(DisplayTest, FullDiskStopsTheCaptureAndSaysSoOnce)
{
    QTemporaryDir folder;
    pickedName = folder.filePath(QStringLiteral("full.dat"));
    // Writes to /dev/full fail with a full-device error, so the header written at start fails and
    // the capture never turns on.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), pickedName));
    display->ToggleCapture();
    EXPECT_FALSE(display->Capturing());
    EXPECT_TRUE(info.Text().startsWith(QStringLiteral("Error writing file:\n") + pickedName))
        << info.Text().toStdString();
    EXPECT_EQ(display->Button_Save_To_File->text(), "   F6  Capture to file");
}

TEST_F(DisplayTest, RowThatCannotBeWrittenStopsTheCaptureOnceAndKeepsTheRowsBefore)
{
    QTemporaryDir folder;
    pickedName = folder.filePath(QStringLiteral("limited.dat"));
    connectToEcu();
    setExample();
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error rather than end the
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    // The header and one row fit within the limit, and a second row would cross it.
    limited.rlim_cur = rlim_t(Header.size() + ExampleRow.size() + 10);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    display->ToggleCapture();
    display->Timer_ReadTimer();
    const bool capturingAfterOne = display->Capturing();
    tick();
    setExample();
    display->Timer_ReadTimer();
    const QString firstMessage = info.Text();
    // Closing the message lets the check below see whether the next refresh raises it again.
    info.close();
    tick();
    setExample();
    display->Timer_ReadTimer();
    // Limits and signal handling are restored before the assertions, so a failed expectation
    // cannot leave them in place.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(capturingAfterOne);
    EXPECT_FALSE(display->Capturing());
    EXPECT_TRUE(firstMessage.startsWith(QStringLiteral("Error writing file:\n") + pickedName));
    EXPECT_TRUE(info.isHidden()) << "the failure is told once";
    EXPECT_EQ(display->Button_Save_To_File->text(), " F6 Capture to file");
    EXPECT_EQ(fileBytes(pickedName), Header + ExampleRow);
}

TEST_F(DisplayTest, KeysActOnlyWithoutModifiers)
{
    // A plain dialog registered as the debug form, so F12 has a window to open.
    TForm debug(TForm::Kind::Dialog);
    forms->Register(FormId::Debug, &debug);
    display->show();
    // pressKey returns false when the window ignores the key; Shift+F10 must not close it.
    EXPECT_FALSE(pressKey(display.get(), Qt::Key_F10, Qt::ShiftModifier));
    EXPECT_TRUE(display->isVisible());
    pressKey(display.get(), Qt::Key_F12);
    EXPECT_TRUE(debug.isVisible());
    debug.close();
    pressKey(display.get(), Qt::Key_F2);
    EXPECT_FALSE(display->isVisible()) << "F2 closes the window even without a configuration one";
    display->show();
    pressKey(display.get(), Qt::Key_Escape);
    EXPECT_FALSE(display->isVisible());
}

TEST_F(DisplayTest, ScreenshotOfTheLiveWindow)
{
    connectToEcu();
    CONTROLLER_BLOCK& b = ecu->Block();
    b.TPS_SENSOR_Min = 31;
    b.TPS_SENSOR_Max = 200;
    b.LAMBDA_SENSOR_Type = 0;
    b.ECU_Firmware_Version = 10600;
    display->resize(1024, 768);
    display->show();
    // A minute of the simulated car, read the way the window reads it.
    for (int i = 0; i < 400; ++i) {
        tick();
        display->Timer_ReadTimer();
    }
    SaveScreenshot(display.get(), QStringLiteral("live-display"));
    EXPECT_NE(display->VrLabel_RPM->Text(), "000");
    // The readout under the dial, clear of its numbers in every language.
    EXPECT_FALSE(
        display->VrLabel_RPM->geometry().intersects(display->AngularMeter_RPM->geometry()));

    ASSERT_TRUE(Translator::instance().setLanguage("pl"));
    // The labels are translated again after the language changes; refreshes alone do not do it.
    display->TranslateComponents();
    tick();
    display->Timer_ReadTimer();
    SaveScreenshot(display.get(), QStringLiteral("live-display-pl"));
    EXPECT_FALSE(
        display->VrLabel_RPM->geometry().intersects(display->AngularMeter_RPM->geometry()));

    sim->Ecu().setDropProbability(1.0);
    // Eight refreshes of dropped frames, 1.2 s, go past the one second within which the window
    // must show no connection.
    for (int i = 0; i < 8; ++i) {
        tick();
        display->Timer_ReadTimer();
    }
    EXPECT_EQ(display->Label_NoConnection->text(), "Brak połączenia");
    SaveScreenshot(display.get(), QStringLiteral("live-display-no-connection-pl"));
    ASSERT_TRUE(Translator::instance().setLanguage("en"));
    display->TranslateComponents();
    SaveScreenshot(display.get(), QStringLiteral("live-display-no-connection-en"));
}

} // namespace

namespace {

// Uses the whole program's startup with a default simulator port, so the link between the two
// windows is the one the program itself makes.
TEST(DisplayWithDebugWindow, TheDebugWindowsSaveToFileSwitchAddsTheDebugColumns)
{
    ShownMessages shown;
    Startup startup(std::make_unique<SimComPort>());
    auto* display = startup.Main()->Forms().Get<TForm_Display>();
    auto* debug = startup.Main()->Forms().Get<TForm_Debug>();
    ASSERT_TRUE(display && debug);
    EXPECT_FALSE(display->Capture().DebugColumns());
    // The checkbox on the debug window switches the live window's debug columns directly, with no
    // refresh in between.
    debug->CB_SaveToFile->setChecked(true);
    EXPECT_TRUE(display->Capture().DebugColumns());
    debug->CB_SaveToFile->setChecked(false);
    EXPECT_FALSE(display->Capture().DebugColumns());
}

} // namespace
