/*
 * Drives the calibration window's map grid, its value dialog and the autocalibration progress
 * window through the screen fixture, and checks three things: the shared controller block, the
 * frames queued for the ECU, and the rendered pictures. The fixture builds the four windows,
 * registers them with the main window's form registry so one can open another, and fills every map
 * cell with 100. Most tests open the map page first, then act through keys or the button handlers
 * and compare the queue with expected writes and reads. Phases are fed by setting the block's
 * phase and emitting the connection's refresh signal; one test runs a whole idling calibration
 * against the simulated ECU.
 */
#include "../config/ScreenFixture.h"
#include "calibration/AutocalibrationChart.h"
#include "calibration/Unit_Autocalibration_Progress.h"
#include "calibration/MapPage.h"
#include "calibration/Unit_Kalibracja.h"
#include "calibration/Unit_Value.h"
#include "config/Unit_Konfiguracja.h"
#include "runs/AutocalibrationRun.h"
#include "runtime/Translator.h"
#include "widgets/ShadowButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <cstring>

namespace {

// The calibration window with the value dialog, the configuration window and the
// autocalibration window, as the program registers them.
class MapAutocalibrationTest : public ScreenFixture
{
protected:
    // Each window is built on the main window's context and registered under its form id, which is
    // how the calibration window reaches the value dialog and the autocalibration window here.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        calibration = std::make_unique<TForm_Kalibracja>(main->Context());
        value = std::make_unique<TForm_Value>(main->Context());
        configuration = std::make_unique<TForm_Konfiguracja>(main->Context());
        progress = std::make_unique<TForm_Autocalibration_Progress>(main->Context());
        main->Forms().Register(FormId::Calibration, calibration.get());
        main->Forms().Register(FormId::Value, value.get());
        main->Forms().Register(FormId::Configuration, configuration.get());
        main->Forms().Register(FormId::Autocalibration, progress.get());
        // Every cell starts at 100, so an edited cell shows as a departure from 100 and untouched
        // cells can be checked against it.
        for (uint16_t& cell : block().Map)
            cell = 100;
    }
    // Hides the windows and resets the block's autocalibration mode, which tests drive to non-zero
    // values, so the next use of the block starts from mode 0.
    void TearDown() override
    {
        progress->hide();
        value->hide();
        calibration->hide();
        block().AUTOCALIBRATION_Mode = 0;
    }

    // Opens the window at a fixed size and switches to the map page. It lets pending events run,
    // then clears the queue so frames sent while opening the page are not counted by the test's
    // expectations.
    void showMap()
    {
        calibration->resize(1024, 768);
        calibration->show();
        calibration->Button_MapClick();
        QCoreApplication::processEvents();
        clearQueue();
    }
    // A petrol 1600 cm3 four-cylinder: engine base 5213.
    void engineWithCylinders(uint8_t cylinders)
    {
        // The cylinder count is the value the tests vary; with 0 the F5 key refuses to open the
        // progress window, and with 4 the base written on Idling is 5213.
        block().ENGINE_No_Cylinders = cylinders;
        block().ENGINE_Dispacement = 1600;
        block().ENGINE_Type = 0;
        block().ENGINE_Nozzle_Diameter = 30;
        block().INJECTOR = 0;
    }
    // One calibration-window tick with the ECU reporting this phase.
    void phase(uint8_t p)
    {
        // The phase is written into the block before the refresh signal, so the progress window
        // reads it on that same tick.
        block().AUTOCALIBRATION_Phase = p;
        emit main->Connection().autocalibrationRefresh();
    }

    // The fixture owns the windows; the registry is given only their raw pointers.
    std::unique_ptr<TForm_Kalibracja> calibration;
    std::unique_ptr<TForm_Value> value;
    std::unique_ptr<TForm_Konfiguracja> configuration;
    std::unique_ptr<TForm_Autocalibration_Progress> progress;
};

TEST_F(MapAutocalibrationTest, ValueDialogAddsToTheSelectionAndSendsTheGroupOnce)
{
    showMap();
    // QPoint is (column, row), so this selects columns 0 to 1 of rows 1 to 2, four cells in all.
    calibration->Map->SelectCells(QRect(QPoint(0, 1), QPoint(1, 2)));
    QTest::keyClick(calibration->Map->StringGrid_Mapa_wtrysku, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(value->isVisible());
    QTableView* grid = calibration->Map->StringGrid_Mapa_wtrysku;
    EXPECT_EQ(value->pos(), grid->mapToGlobal(QPoint(grid->width(), 0)));
    EXPECT_EQ(value->Edit_Value->text(), "0");
    EXPECT_TRUE(value->RadioButton_Add->isChecked());

    // Letters are refused, at most four digits.
    value->Edit_Value->selectAll();
    // Typed over the selected 0, only the digit survives the field's input filter, leaving 5.
    QTest::keyClicks(value->Edit_Value, "x5a");
    EXPECT_EQ(value->Edit_Value->text(), "5");
    QTest::keyClick(value->Edit_Value, Qt::Key_Return);
    EXPECT_FALSE(value->isVisible());
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 6; ++c) {
            const bool selected = r >= 1 && r <= 2 && c <= 1;
            // The map is stored row by row with 6 columns, so cell (r, c) sits at index 6 r + c;
            // the four selected cells must read 105 both in the block and in the grid's model.
            EXPECT_EQ(block().Map[6 * r + c], selected ? 105 : 100);
            EXPECT_EQ(grid->model()->index(r, c).data().toString(), selected ? "105" : "100");
        }
    // One map write covers the whole group of four cells.
    expectMapSent();

    // Six digits are cut to the field's limit of four.
    value->Edit_Value->setText("123456");
    EXPECT_EQ(value->Edit_Value->text(), "1234");
}

TEST_F(MapAutocalibrationTest, AbsoluteZeroIsKeptForTheNextUse)
{
    showMap();
    // Columns 4 to 5 of rows 13 to 14: the bottom-right corner block of the 15 by 6 map.
    calibration->Map->SelectCells(QRect(QPoint(4, 13), QPoint(5, 14)));
    calibration->Map->ShowValueDialog();
    value->RadioButton_Absolute->setChecked(true);
    value->Button_OKClick();
    for (int i : {6 * 13 + 4, 6 * 13 + 5, 6 * 14 + 4, 6 * 14 + 5})
        EXPECT_EQ(block().Map[i], 0);
    // Cell (12, 5), just above the block, must stay at 100.
    EXPECT_EQ(block().Map[6 * 12 + 5], 100);
    expectMapSent();

    // Reopening shows the mode and value from the last use; Escape closes the dialog without
    // queuing anything.
    calibration->Map->ShowValueDialog();
    EXPECT_TRUE(value->RadioButton_Absolute->isChecked());
    EXPECT_EQ(value->Edit_Value->text(), "0");
    QTest::keyClick(value->Edit_Value, Qt::Key_Escape);
    EXPECT_FALSE(value->isVisible());
    expectNothingSent();
}

TEST_F(MapAutocalibrationTest, EmptyFieldIsRefusedAndTheDialogStaysOpen)
{
    showMap();
    calibration->Map->SelectCells(QRect(0, 0, 1, 1));
    calibration->Map->ShowValueDialog();
    // An empty field is refused with a message, the dialog stays open, and neither the map nor the
    // queue changes.
    value->Edit_Value->clear();
    value->Button_OKClick();
    EXPECT_EQ(messages, QStringList{"Entered number is incorrect."});
    EXPECT_TRUE(value->isVisible());
    EXPECT_EQ(block().Map[0], 100);
    expectNothingSent();
}

TEST_F(MapAutocalibrationTest, PercentageSumAboveTheCellRangeIsHeldAtTheMaximumAndSaid)
{
    showMap();
    // 60000 lies above the cells' 0 to 9999 range. The refresh puts it into the grid, and adding
    // 9999 to it is then held at 9999, which the status line counts as one held cell.
    block().Map[0] = 60000;
    calibration->RefreshCalibration();
    calibration->Map->SelectCells(QRect(0, 0, 1, 1));
    calibration->Map->ShowValueDialog();
    value->RadioButton_Add->setChecked(true);
    value->Edit_Value->setText("9999");
    value->Button_OKClick();
    EXPECT_EQ(block().Map[0], 9999);
    EXPECT_EQ(calibration->Map->StringGrid_Mapa_wtrysku->model()->index(0, 0).data().toString(),
              "9999");
    EXPECT_EQ(calibration->Map->StatusText(), "1 cell held at the limits (0 to 9999).");
    expectMapSent();
}

TEST_F(MapAutocalibrationTest, NoCylindersOpensNothingAndSaysWhy)
{
    showMap();
    engineWithCylinders(0);
    // Without cylinders F5 opens no progress window, shows the reason, and queues nothing.
    QTest::keyClick(calibration.get(), Qt::Key_F5);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(messages, QStringList{"Set the number of cylinders first."});
    expectNothingSent();
}

TEST_F(MapAutocalibrationTest, IdlingThenCloseWithoutStartSendsOnlyTheBaseAndOff)
{
    showMap();
    engineWithCylinders(4);
    block().AUTOCALIBRATION_Mode = 0;
    // Mode 0 in the block with Idling chosen: the window opens waiting for Start.
    calibration->Button_IdlingClick();
    ASSERT_TRUE(progress->isVisible());
    EXPECT_EQ(progress->Label_Status_aulocal->text(), "IDLING");
    EXPECT_EQ(progress->Label_Wait->text(), "Press Start to begin.");
    // The engine base goes to node {2, 4, 4} as two bytes, low byte first: 5213 is 0x145D, so 0x5D
    // and then 0x14.
    expectOneWrite({2, 4, 4}, {5213 & 0xFF, 5213 >> 8});
    QTest::keyClick(progress.get(), Qt::Key_Escape);
    EXPECT_FALSE(progress->isVisible());
    // Escape without Start writes only the 0 to {2, 4, 1} that switches the run off.
    expectOneWrite({2, 4, 1}, {0});
}

TEST_F(MapAutocalibrationTest, PhasesDrawTheBandOnceAndAddOnePoint)
{
    showMap();
    engineWithCylinders(4);
    calibration->Button_Cal_DriveClick();
    EXPECT_EQ(progress->Label_Status_aulocal->text(), "CALIBRATION DRIVE");
    clearQueue();
    // In calibration drive F7 writes 2 to {2, 4, 1}, where Idling's Start writes 1, and the button
    // turns into Stop.
    QTest::keyClick(progress.get(), Qt::Key_F7);
    expectOneWrite({2, 4, 1}, {2});
    EXPECT_EQ(progress->Button_Start->text(), "F7 Stop");

    // k is shown with two decimals, so 1.0996 becomes 1.10 in Edit_K.
    block().AUTOCALIBRATION_k = 1126; // 1.0996
    block().AUTOCALIBRATION_RPM = 2000;
    block().AUTOCALIBRATION_Petrol_Time = 3250;
    block().RPM = 2100;
    block().Petrol_inj = 3400;
    struct Step
    {
        uint8_t phase;
        int bar;
        int bands;
        int points;
    };
    // Each step is the phase, then the expected progress bar, the number of bands drawn, and the
    // number of chart points. Repeating phases 5 and 7 checks that a tick with an unchanged phase
    // neither draws the band again nor adds a second point.
    const Step steps[] = {{1, 15, 0, 0}, {2, 45, 0, 0},  {5, 75, 1, 0}, {5, 75, 1, 0},
                          {6, 90, 1, 0}, {7, 100, 1, 1}, {7, 100, 1, 1}};
    for (const Step& s : steps) {
        phase(s.phase);
        EXPECT_EQ(progress->ProgressBar->value(), s.bar) << int(s.phase);
        EXPECT_EQ(progress->Chart->BandDrawCount(), s.bands) << int(s.phase);
        EXPECT_EQ(progress->Chart->Points().size(), s.points) << int(s.phase);
        if (s.phase == 2) {
            // Phase 2 shows the point's petrol time, 3250 as 3.25 ms, and its speed, and hides the
            // wait prompt.
            EXPECT_EQ(progress->Label_Petrol_idle_Low->text(), "3.25 ms");
            EXPECT_EQ(progress->Label_RPM_Adapt->text(), "2000 rpm");
            EXPECT_FALSE(progress->Label_Wait->isVisibleTo(progress.get()));
        }
        if (s.phase == 5) {
            ASSERT_TRUE(progress->Chart->Band());
            // The band's two ends on the speed axis, as the phase-5 tick computes them.
            EXPECT_FLOAT_EQ(progress->Chart->Band()->first, 1800.0f);
            EXPECT_FLOAT_EQ(progress->Chart->Band()->second, 2400.0f);
        }
    }
    EXPECT_EQ(progress->Edit_K->text(), "1.10");
    // The point takes its speed from the autocalibration speed, 2000, not the live 2100. Its time
    // comes from the injection time 3400, plotted in ms as 3.4.
    EXPECT_EQ(progress->Chart->Points().front(), QPointF(2000, 3.4));
    // The live marker is centred on the operating point.
    const QRect dot = progress->Shape_Dot->geometry();
    // The marker follows the live speed 2100 and sits within 1.5 pixels of the chart's position
    // for it.
    EXPECT_NEAR(dot.center().x(), progress->Chart->XPosition(2100), 1.5);
    EXPECT_NEAR(dot.center().y(), progress->Chart->YPosition(3.4), 1.5);
    // The next point erases the band at phase 1.
    phase(1);
    EXPECT_FALSE(progress->Chart->Band());
}

TEST_F(MapAutocalibrationTest, StopAndFinishSwitchOffAndReadTheMapBack)
{
    showMap();
    engineWithCylinders(4);
    calibration->Button_IdlingClick();
    clearQueue();

    // Cell 10 is 100 when Start is pressed and 140 by the time Stop is pressed.
    block().Map[10] = 100;
    progress->Button_StartClick();
    expectOneWrite({2, 4, 1}, {1});
    block().Map[10] = 140;
    progress->Button_StartClick();
    // Off, the map from before the start sent back, then read so the grid shows it.
    std::vector<FRAME_RECORD> stopped = queued();
    // Only the second frame's path is checked, not its bytes.
    ASSERT_EQ(stopped.size(), 3u);
    EXPECT_EQ(bytes(stopped[0]), expectedWrite({2, 4, 1}, {0}));
    EXPECT_EQ(stopped[1].Path, (NodePath{2, 0, 0}));
    EXPECT_EQ(bytes(stopped[2]), expectedRead({2, 0, 0}));
    clearQueue();
    // Stop puts back in the block the value cell 10 had at Start.
    EXPECT_EQ(block().Map[10], 100);
    EXPECT_FALSE(progress->Running());
    EXPECT_EQ(progress->Button_Start->text(), "F7 Start");
    EXPECT_EQ(progress->Label_Wait->text(), "Press Start to begin.");
    EXPECT_FALSE(progress->Button_Finish->isEnabled());

    QTest::keyClick(progress.get(), Qt::Key_F7);
    expectOneWrite({2, 4, 1}, {1});
    block().Map[10] = 140;
    // F8 Finish while running: off and a read, with nothing of the block's map written.
    QTest::keyClick(progress.get(), Qt::Key_F8);
    // Off, then the ECU's calibrated map is read back rather than ever sent.
    std::vector<FRAME_RECORD> frames = queued();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(bytes(frames[0]), expectedWrite({2, 4, 1}, {0}));
    EXPECT_EQ(bytes(frames[1]), expectedRead({2, 0, 0}));
    clearQueue();
    // Unlike Stop, Finish leaves the changed value in the block, and the bar goes back to 0.
    EXPECT_EQ(block().Map[10], 140);
    EXPECT_EQ(progress->ProgressBar->value(), 0);
    // One press starts a new run after Finish.
    QTest::keyClick(progress.get(), Qt::Key_F7);
    expectOneWrite({2, 4, 1}, {1});
    EXPECT_TRUE(progress->Running());
}

TEST_F(MapAutocalibrationTest, AfterStopALateReplyLeavesThePromptAndNoPoint)
{
    showMap();
    engineWithCylinders(4);
    calibration->Button_IdlingClick();
    progress->resize(1024, 768);
    progress->Button_StartClick();
    block().AUTOCALIBRATION_RPM = 800;
    block().AUTOCALIBRATION_Petrol_Time = 2000;
    // A reported point makes its labels, such as Label3, visible before the stop.
    phase(2);
    ASSERT_TRUE(progress->Label3->isVisibleTo(progress.get()));
    progress->Button_StartClick();
    // A poll answered after the stop: the ECU had not yet heard it.
    block().AUTOCALIBRATION_Mode = 1;
    phase(2);
    // The mode then returns to 0. Neither tick, with mode 1 or mode 0, may bring back the point's
    // labels after Stop.
    block().AUTOCALIBRATION_Mode = 0;
    phase(2);
    for (QLabel* label : {progress->Label3, progress->Label24, progress->Label_Petrol_idle_Low,
                          progress->Label_RPM_Adapt})
        EXPECT_FALSE(label->isVisibleTo(progress.get()));
    EXPECT_TRUE(progress->Label_Wait->isVisibleTo(progress.get()));
    // The prompt's text is checked and pictured in each language, through Translate so the
    // expected text follows the language.
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        progress->TranslateComponents();
        EXPECT_EQ(progress->Label_Wait->text(), Translate("Press Start to begin."));
        render(progress.get(), QStringLiteral("autocalibration-stopped-%1").arg(language));
    }
    // English is set back so later texts and pictures compare against English.
    Translator::instance().setLanguage("en");
    progress->TranslateComponents();
}

TEST_F(MapAutocalibrationTest, IdlingRunOnTheSimulatedEcuChartsEveryPointOnce)
{
    connectToEcu();
    sim->Advance(40000); // a warm engine
    showMap();
    calibration->Button_IdlingClick();
    ASSERT_TRUE(progress->isVisible());
    progress->Button_StartClick();
    // The calibration window's timer, with the line running in between.
    bool finished = false;
    // The fixture's tick carries frames both ways between the timer reads. The first ten passes
    // are excluded so that mode 0, read before the ECU takes Start, does not end the loop; 1500
    // passes is the cap.
    for (int i = 0; i < 1500 && !finished; ++i) {
        calibration->Timer_ReadTimer();
        tick();
        finished = i > 10 && block().AUTOCALIBRATION_Mode == 0;
    }
    ASSERT_TRUE(finished);
    // One more timer read so the window sees the final state of the run.
    calibration->Timer_ReadTimer();
    const int points = sim->Ecu().engine().autocalibrationPointCount(AutocalibrationRun::Idling);
    EXPECT_EQ(progress->Chart->Points().size(), points);
    // One band is drawn for each charted point.
    EXPECT_EQ(progress->Chart->BandDrawCount(), progress->Chart->Points().size());
    // The run says it is done, how far it got and what each key does with the map.
    EXPECT_TRUE(progress->Running());
    EXPECT_EQ(progress->Label_Wait->text(),
              "The ECU has no point left to calibrate. F8 Finish keeps the map, F7 Stop "
              "discards it.");
    EXPECT_TRUE(progress->Label_Wait->isVisibleTo(progress.get()));
    EXPECT_EQ(progress->Label_Points->text(), QStringLiteral("Points calibrated: %1").arg(points));
    EXPECT_FALSE(progress->Label_Petrol_idle_Low->isVisibleTo(progress.get()));
    EXPECT_TRUE(progress->Button_Finish->isVisibleTo(progress.get()));
    EXPECT_TRUE(progress->Button_Finish->isEnabled());
    EXPECT_TRUE(progress->Label_Keys->isVisibleTo(progress.get()));
    progress->resize(1024, 768);
    for (const char* language : {"en", "pl"}) {
        Translator::instance().setLanguage(language);
        progress->TranslateComponents();
        render(progress.get(), QStringLiteral("autocalibration-done-%1").arg(language));
    }
    Translator::instance().setLanguage("en");
    progress->TranslateComponents();

    // Finish: the grid shows what the ECU learnt, so a later edit cannot undo it.
    QTest::keyClick(progress.get(), Qt::Key_F8);
    // Five ticks let the read queued by Finish be answered.
    for (int i = 0; i < 5; ++i)
        tick();
    const auto& learnt = sim->Ecu().data().Block().Map;
    EXPECT_TRUE(std::equal(std::begin(learnt), std::end(learnt), std::begin(block().Map)));
    EXPECT_TRUE(
        std::any_of(std::begin(learnt), std::end(learnt), [](uint16_t c) { return c != 100; }));
    // The index of the first cell the ECU changed gives row changed / 6 and column changed % 6.
    // The grid must show the learnt value there.
    const int changed = int(
        std::find_if(std::begin(learnt), std::end(learnt), [](uint16_t c) { return c != 100; }) -
        std::begin(learnt));
    EXPECT_EQ(calibration->Map->StringGrid_Mapa_wtrysku->model()
                  ->index(changed / 6, changed % 6)
                  .data()
                  .toString(),
              QString::number(learnt[changed]));
}

TEST_F(MapAutocalibrationTest, ValueDialogAndAutocalibrationRenderToPictures)
{
    showMap();
    // Values from 90 to 129, such as 90, 97 and 104 for the first three cells, so the picture
    // shows differing cells.
    for (int i = 0; i < 90; ++i)
        block().Map[i] = uint16_t(90 + (i * 7) % 40);
    calibration->RefreshCalibration();
    calibration->Map->SelectCells(QRect(QPoint(1, 2), QPoint(3, 5)));
    const auto speak = [&](const char* language) {
        Translator::instance().setLanguage(language);
        for (TForm* form :
             std::initializer_list<TForm*>{calibration.get(), value.get(), progress.get()})
            form->TranslateComponents();
    };
    for (const char* language : {"en", "pl"}) {
        speak(language);
        calibration->Map->ShowValueDialog();
        QCoreApplication::processEvents();
        // The dialog over the grid, composed as the user sees it.
        QImage picture = calibration->grab().toImage();
        {
            QPainter painter(&picture);
            // The dialog is a separate window placed in global coordinates, so its grab is painted
            // onto the calibration window's grab at its position mapped into that window.
            painter.drawPixmap(calibration->mapFromGlobal(value->pos()), value->grab());
        }
        QDir().mkpath(OX_SCREENSHOT_DIR);
        ASSERT_TRUE(
            picture.save(QStringLiteral(OX_SCREENSHOT_DIR "/value-dialog-%1.png").arg(language)));
        value->close();
    }
    speak("en");

    engineWithCylinders(4);
    calibration->Button_IdlingClick();
    progress->resize(1024, 768);
    progress->Button_StartClick();
    // Each row is the speed, the autocalibration petrol time, and the injection time for one
    // point.
    const int points[][3] = {{900, 2100, 1800},
                             {1500, 2600, 2600},
                             {2500, 3900, 4300},
                             {3500, 6100, 7000},
                             {4500, 8200, 9900}};
    for (const auto& p : points) {
        block().RPM = p[0];
        block().AUTOCALIBRATION_RPM = p[0];
        block().AUTOCALIBRATION_Petrol_Time = p[1];
        block().Petrol_inj = p[2];
        // The sequence 1, 2, 5, 6, 7 completes one point, so the five rows give five chart points.
        for (uint8_t ph : {1, 2, 5, 6, 7})
            phase(ph);
    }
    // A sixth operating point is taken only to phase 5. It draws a band and places the marker but
    // adds no point, so the chart keeps five.
    block().RPM = 5200;
    block().AUTOCALIBRATION_RPM = 5200;
    block().Petrol_inj = 11500;
    block().AUTOCALIBRATION_k = 1070;
    phase(2);
    QCoreApplication::processEvents(); // the layout settles before the marker is placed
    phase(5);
    // Five points, with the sixth never having reached phase 7.
    EXPECT_EQ(progress->Chart->Points().size(), 5);
    for (const char* language : {"en", "pl"}) {
        speak(language);
        phase(2); // the point's texts as the next tick writes them, the band drawn again
        phase(5);
        render(progress.get(), QStringLiteral("autocalibration-%1").arg(language));
    }
    speak("en");
}

} // namespace
