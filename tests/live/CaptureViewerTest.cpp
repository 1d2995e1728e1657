/*
 * Drives the capture viewer window through a 600-row drive written by writeDrive. It covers
 * opening event captures from an events folder at their marked row, keyboard zoom, pan, selection
 * and CSV export, removing a channel, and refusing a file that is not a capture. The fixture
 * builds a windowed TForm_CaptureViewer that points at an events subfolder of the message helper's
 * folder, and writes the drive before each test. Two further tests wire an EventRecorder to a
 * simulated connection and check the capture and marks it writes, and check the selection
 * statistics text.
 */
#include "live/CaptureViewer.h"

#include "ShellTestSupport.h"
#include "connection/EcuConnection.h"
#include "live/CaptureFile.h"
#include "live/CapturePlot.h"
#include "live/EventRecorder.h"
#include "runtime/Translator.h"
#include "support/Screenshot.h"
#include "support/SimComPort.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A drive of `rows` rows: petrol, a change-over to gas at row 200, debug values from row 150.
void writeDrive(const QString& path, int rows)
{
    CaptureFile file;
    ASSERT_EQ(file.Open(QFile::encodeName(path).toStdString()), CaptureFile::Status::Ok);
    CONTROLLER_BLOCK b{};
    for (int i = 0; i < rows; ++i) {
        // The change from Ster 1 to 2 at row 200 is the row that the first test's to-gas mark
        // names.
        b.Ster = i < 200 ? 1 : 2;
        b.RPM = uint16_t(850 + 600 * std::sin(i / 40.0) + 600);
        b.TPS = uint8_t(40 + 30 * std::sin(i / 25.0));
        b.Petrol_inj = uint16_t(3000 + 800 * std::sin(i / 30.0));
        b.Gas_inj = i < 200 ? 0 : uint16_t(3600 + 900 * std::sin(i / 30.0));
        b.Press = uint8_t(i < 180 ? 20 + i / 3 : 100 + (i % 7));
        b.Lambda1 = uint8_t(i % 20 < 10 ? 5 : 40);
        b.T_gas = int8_t(20 + i / 20);
        b.T_redukt = int8_t(30 + i / 12);
        b.Battery_Voltage = uint8_t(138 + (i % 5));
        b.ECU_Temp = int8_t(25 + i / 40);
        b.vb[0] = b.Ster;
        b.vi[1] = uint16_t(i * 10);
        // Alternates every 15 rows between values outside the 16-bit range, so this debug column
        // holds both signs of a 32-bit value.
        b.vl[0] = i % 30 < 15 ? -70000 : 70000;
        // Debug columns are switched on before row 150 is written and stay on, so the viewer
        // reports HasDebug even though the first 150 rows lack them.
        file.SetDebugColumns(i >= 150);
        ASSERT_EQ(file.WriteRow(b), CaptureFile::Status::Ok);
    }
}

class CaptureViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Windowed mode is set before the viewer is built and is reset in TearDown, so later tests
        // start from the default.
        TForm::SetWindowed(true);
        viewer = std::make_unique<TForm_CaptureViewer>();
        viewer->resize(1280, 800);
        // EventFiles and the F4 menu look in this folder, and mkpath creates it because the first
        // test copies files into it.
        viewer->SetEventsFolder(shown.folder() + "/events");
        QDir().mkpath(shown.folder() + "/events");
        drive = shown.folder() + "/drive.dat";
        writeDrive(drive, 600);
    }
    void TearDown() override
    {
        // The viewer is destroyed before the language and windowed mode are restored.
        viewer.reset();
        Translator::instance().setLanguage("en");
        TForm::SetWindowed(false);
    }

    ShownMessages shown;
    std::unique_ptr<TForm_CaptureViewer> viewer;
    QString drive;
};

TEST_F(CaptureViewerTest, OpensAnEventCaptureAtItsMarkedRowAndLooksRightInBothLanguages)
{
    const QString events = shown.folder() + "/events/";
    // An event capture is named stamp_event.dat, and the .events file beside it holds lines of row
    // number and event name; the viewer opens at the first listed row, 200.
    QFile::copy(drive, events + "2026-12-14_10-15-30_to-gas.dat");
    QFile marks(events + "2026-12-14_10-15-30_to-gas.dat.events");
    ASSERT_TRUE(marks.open(QIODevice::WriteOnly));
    marks.write("200 to-gas\r\n450 new-error\r\n");
    marks.close();
    QFile::copy(drive, events + "2026-12-13_09-00-00_link-lost.dat");
    QFile::copy(drive, events + "2026-12-14_10-15-30_fall-back-2.dat");
    QFile::copy(drive, events + "not-an-event.dat");

    // Only the three stamped copies are listed, and not-an-event.dat is skipped; the two files
    // with the later stamp come before the earlier one.
    const auto files = TForm_CaptureViewer::EventFiles(shown.folder() + "/events");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_TRUE(files[0].path.endsWith("to-gas.dat")) << "newest first";
    EXPECT_EQ(files[1].event, EventCapture::Event::FallBack);
    EXPECT_EQ(files[2].event, EventCapture::Event::LinkLost);

    // F4 offers the event files as menu items labelled with the stamp written as date and time,
    // and the picker answers index 0, the newest.
    viewer->SetMenuPicker([](const QStringList& items) {
        EXPECT_TRUE(items[0].startsWith("2026-12-14 10:15:30"));
        return 0;
    });
    viewer->show();
    pressKey(viewer.get(), Qt::Key_F4);
    ASSERT_TRUE(viewer->Path().endsWith("to-gas.dat"));
    EXPECT_EQ(viewer->Plot()->CursorRow(), 200u) << "the cursor on the event's row";
    // The cursor row must also be on screen: the first row is at or before 200, and the first row
    // plus rows-per-pixel times plot width lies past it.
    EXPECT_LE(viewer->Plot()->FirstRow(), 200.0);
    EXPECT_GT(viewer->Plot()->FirstRow() +
                  viewer->Plot()->RowsPerPixel() * viewer->Plot()->PlotWidth(),
              200.0);
    EXPECT_TRUE(viewer->Data().HasDebug());

    // In each language, F5 starts a selection and the Down presses extend it, so the screenshot
    // shows a selected span; the later F5 presses close and then clear it.
    for (const char* language : {"en", "pl"}) {
        ASSERT_TRUE(Translator::instance().setLanguage(language));
        viewer->TranslateComponents();
        pressKey(viewer.get(), Qt::Key_Up);
        pressKey(viewer.get(), Qt::Key_F5);
        for (int i = 0; i < 12; ++i)
            pressKey(viewer.get(), Qt::Key_Down);
        SaveScreenshot(viewer.get(), QStringLiteral("capture-viewer-%1").arg(language));
        pressKey(viewer.get(), Qt::Key_F5);
        pressKey(viewer.get(), Qt::Key_F5); // a third press clears the selection
        EXPECT_FALSE(viewer->Plot()->Selection());
    }
    // The info label reports the row count, 600 as written by writeDrive.
    EXPECT_TRUE(viewer->Label_Info->text().contains("600"));
}

TEST_F(CaptureViewerTest, KeysZoomPanAndExportTheSelectionAsCsv)
{
    ASSERT_TRUE(viewer->Open(drive));
    viewer->show();
    CapturePlot* plot = viewer->Plot();
    // The fully zoomed-out scale, with the whole file across the plot width.
    const double whole = plot->RowsPerPixel();
    pressKey(viewer.get(), Qt::Key_Plus);
    pressKey(viewer.get(), Qt::Key_Plus);
    // Each Plus divides rows-per-pixel by 1.5, so two presses give 1.5 × 1.5 = 2.25.
    EXPECT_NEAR(plot->RowsPerPixel(), whole / 2.25, 1e-9);
    pressKey(viewer.get(), Qt::Key_End);
    // End puts the cursor on the last row, 599, and scrolls so that the view ends exactly at row
    // 600.
    EXPECT_EQ(plot->CursorRow(), 599u);
    EXPECT_NEAR(plot->FirstRow() + plot->RowsPerPixel() * plot->PlotWidth(), 600.0, 1e-6);
    const double endFirst = plot->FirstRow();
    pressKey(viewer.get(), Qt::Key_Left);
    EXPECT_LT(plot->FirstRow(), endFirst);
    pressKey(viewer.get(), Qt::Key_Home);
    EXPECT_EQ(plot->FirstRow(), 0.0);
    EXPECT_EQ(plot->CursorRow(), 0u);
    // Three Minus presses would multiply the scale by 3.375, which is beyond the 2.25 reduction
    // made earlier, so the scale is held at the whole-file value.
    pressKey(viewer.get(), Qt::Key_Minus);
    pressKey(viewer.get(), Qt::Key_Minus);
    pressKey(viewer.get(), Qt::Key_Minus);
    EXPECT_NEAR(plot->RowsPerPixel(), whole, 1e-9) << "never further out than the whole file";

    // Rows 10 to 14 selected from the keyboard and exported.
    plot->ShowRow(10, 100);
    // ShowRow brings row 10 into view and F5 anchors the selection there; four cursor steps reach
    // row 14, and the second F5 closes the selection.
    pressKey(viewer.get(), Qt::Key_F5);
    for (int i = 0; i < 4; ++i)
        plot->StepCursor(1);
    pressKey(viewer.get(), Qt::Key_F5);
    const QString csv = shown.folder() + "/out.csv";
    // The picker is asked to save and is offered a name derived from drive.dat; returning csv
    // makes the export write there.
    viewer->SetFilePicker([&](bool save, const QString& proposed) {
        EXPECT_TRUE(save);
        EXPECT_TRUE(proposed.endsWith("drive.csv"));
        return csv;
    });
    pressKey(viewer.get(), Qt::Key_F6);
    QFile out(csv);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(out.readAll()).split("\r\n", Qt::SkipEmptyParts);
    // One header line and five rows. The time column implies 0.15 s per row, so row 10 gives 1.50
    // and row 14 gives 2.10.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith("Time [s],Fuel state,Engine speed [rpm],TPS [V],"));
    EXPECT_TRUE(lines[1].startsWith("1.50,1,"));
    EXPECT_TRUE(lines[5].startsWith("2.10,1,"));

    // Channels: the menu takes one off the plots.
    viewer->SetMenuPicker([](const QStringList& items) {
        EXPECT_EQ(items[0], "Engine speed");
        return 0;
    });
    const size_t before = plot->Channels().size();
    // F3 lists the plotted channels, and answering 0 removes Engine speed, so the first channel
    // left is 2.
    pressKey(viewer.get(), Qt::Key_F3);
    EXPECT_EQ(plot->Channels().size(), before - 1);
    EXPECT_EQ(plot->Channels().front(), 2);
}

TEST_F(CaptureViewerTest, AFileThatIsNoCaptureIsSaidAndTheShownOneStays)
{
    ASSERT_TRUE(viewer->Open(drive));
    const QString other = shown.folder() + "/notes.dat";
    QFile notes(other);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("shopping list\r\n");
    notes.close();
    // Opening a non-capture returns false and shows one message that names the file, while the
    // previous path and its 600 rows stay loaded.
    EXPECT_FALSE(viewer->Open(other));
    ASSERT_EQ(shown.plain.size(), 1);
    EXPECT_TRUE(shown.plain[0].contains("notes.dat"));
    EXPECT_EQ(viewer->Path(), drive);
    EXPECT_EQ(viewer->Data().Rows(), 600u);

    viewer->SetFilePicker(
        [&](bool, const QString&) { return shown.folder() + "/no/such/out.csv"; });
    // Exporting into a folder that does not exist shows a second message, and that message names
    // the target file.
    viewer->Button_ExportClick();
    ASSERT_EQ(shown.plain.size(), 2);
    EXPECT_TRUE(shown.plain[1].contains("out.csv"));
}

// The recorder takes its rows from the connection's poll replies and its link events from
// the connection's signals.
TEST(EventRecorderWiring, PollRepliesAndLinkSignalsReachTheRecorder)
{
    ShownMessages shown;
    EcuConnection ecu(std::make_unique<SimComPort>(SimEcuOptions{}));
    EventRecorder recorder(ecu);
    recorder.Core().SetFolder(QFile::encodeName(shown.folder() + "/events").toStdString());
    // captureWritten carries the finished file's path as its first argument.
    QSignalSpy written(&recorder, &EventRecorder::captureWritten);
    recorder.SetSettings({true, 1, 1});
    // Ster goes from 1 to 2 between two routed replies, and the recorder records that change as a
    // to-gas capture, so it is writing afterwards.
    ecu.Block().Ster = 1;
    ecu.Replies().Route(300);
    ecu.Block().Ster = 2;
    ecu.Replies().Route(300);
    EXPECT_TRUE(recorder.Core().Writing());
    // The disconnected signal adds a link-lost mark to the capture being written.
    emit ecu.disconnected();
    // After a 1100 ms wait, one Tick at the recorder's current time finishes the capture, so
    // written holds exactly one path.
    QThread::msleep(1100);
    recorder.Core().Tick(recorder.NowMs());
    ASSERT_EQ(written.size(), 1);
    const QString path = written[0][0].toString();
    EXPECT_TRUE(path.endsWith("_to-gas.dat"));
    QFile marks(path + ".events");
    ASSERT_TRUE(marks.open(QIODevice::ReadOnly));
    // Both marks fall on row 1 of the capture and are written in the order the events happened.
    EXPECT_EQ(marks.readAll(), "1 to-gas\r\n1 link-lost\r\n");
}

} // namespace

namespace {

// Minimum, maximum and mean of a selection read with the same decimals.
TEST(CapturePlotText, SelectionStatsShareTheirChannelsDecimals)
{
    // The C locale fixes the decimal point in the expected text; the system default is restored at
    // the end.
    QLocale::setDefault(QLocale::c());
    Capture::SelectionStats stats;
    stats.min = 0.124;
    stats.max = 0.876;
    stats.mean = 0.4567;
    stats.count = 3;
    // Two decimals round all three values, 0.124 to 0.12, 0.876 to 0.88 and 0.4567 to 0.46, and
    // default-built stats give a dash.
    EXPECT_EQ(CapturePlot::StatsText(stats, 2), QStringLiteral("min 0.12  max 0.88  mean 0.46"));
    EXPECT_EQ(CapturePlot::StatsText({}, 2), QStringLiteral("-"));
    QLocale::setDefault(QLocale::system());
}

} // namespace
