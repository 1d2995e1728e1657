/*
 * Drives the live-view widgets in a real Qt widget tree and checks both what they show and how
 * often they repaint. The fixture sets a Polish default locale, so decimal texts use a comma, and
 * restores the C locale afterwards. Each widget's PaintCount lets a test prove that a refresh with
 * nothing new paints nothing, once settle has delivered the queued paints. The file also saves a
 * screenshot of the strip and counts line-coloured pixels to check where the lambda trace draws.
 */
#include "live/LambdaTrace.h"
#include "model/Controller_data.h"
#include "widgets/AngularMeter.h"
#include "widgets/LedShape.h"
#include "widgets/LineMeter.h"
#include "widgets/LiveStrip.h"
#include "widgets/Look.h"
#include "widgets/SwitchPanel.h"
#include "widgets/ValueLabel.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Runs the event loop twice, so events posted while the first pass runs, such as paints after a
// show, are handled before a test reads its counts.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A block in state 2 whose texts are known under the comma locale: TPS 30 reads 0,59, injections
// 3250 and 4100 read 3,25 and 4,10, and pressure 95 reads 0,95. Lambda1 23 reads 0,45 (23 × 5 /
// 255 ≈ 0,451).
CONTROLLER_BLOCK liveBlock()
{
    CONTROLLER_BLOCK b{};
    b.Ster = 2;
    b.RPM = 850;
    b.TPS = 30;
    b.Petrol_inj = 3250;
    b.Gas_inj = 4100;
    b.Press = 95;
    b.Lambda1 = 23;
    b.Gas_Level = 3;
    return b;
}

class LiveWidgets : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(LiveWidgets, StripShowsTheSixValuesAndRepaintsOnlyWhatChanged)
{
    QWidget window;
    auto* strip = new LiveStrip(&window);
    (new QVBoxLayout(&window))->addWidget(strip);
    window.resize(900, 120);
    window.show();
    CONTROLLER_BLOCK b = liveBlock();
    strip->SetConnected(true);
    strip->Refresh(b);
    settle();

    EXPECT_EQ(strip->VrLabel_RPM->Text(), "850");
    EXPECT_EQ(strip->VrLabel_TPS->Text(), "0,59");
    EXPECT_EQ(strip->VrLabel_Injection_Petrol->Text(), "3,25");
    EXPECT_EQ(strip->VrLabel_Injection_Gas->Text(), "4,10");
    EXPECT_EQ(strip->VrLabel_MAP->Text(), "0,95");
    EXPECT_EQ(strip->VrLabel_Lambda1->Text(), "0,45");
    // In state 2 the gas box is framed, red and 8 wide, while the petrol box keeps the plain width
    // of 2.
    EXPECT_EQ(strip->VrLabel_Injection_Gas->FrameColour(), Look::Red);
    EXPECT_EQ(strip->VrLabel_Injection_Gas->FrameWidth(), 8);
    EXPECT_EQ(strip->VrLabel_Injection_Petrol->FrameWidth(), 2);

    const std::array<ValueLabel*, 6> labels{
        strip->VrLabel_RPM,           strip->VrLabel_TPS, strip->VrLabel_Injection_Petrol,
        strip->VrLabel_Injection_Gas, strip->VrLabel_MAP, strip->VrLabel_Lambda1};
    // The strip's own count comes first, so index 1 of the vector is the engine speed label.
    auto counts = [&] {
        std::vector<int> c{strip->PaintCount()};
        for (ValueLabel* l : labels)
            c.push_back(l->PaintCount());
        return c;
    };
    const std::vector<int> before = counts();
    // A platform that never paints would let the equality checks below pass without testing
    // anything.
    ASSERT_GT(before[1], 0) << "the offscreen window must paint at all";
    strip->SetConnected(true);
    strip->Refresh(b);
    settle();
    EXPECT_EQ(counts(), before) << "an unchanged block paints nothing";

    b.RPM = 900;
    strip->Refresh(b);
    settle();
    std::vector<int> after = counts();
    EXPECT_GT(after[1], before[1]);
    // With the engine speed's count put back, the rest must match: no other label and not the
    // strip itself repainted.
    after[1] = before[1];
    EXPECT_EQ(after, before) << "only the engine speed repaints";
}

TEST_F(LiveWidgets, StripWithoutLiveValuesShowsDashesAndSaysSo)
{
    LiveStrip strip;
    CONTROLLER_BLOCK b = liveBlock();
    strip.SetConnected(true);
    strip.Refresh(b);
    EXPECT_TRUE(strip.NoticeText().isEmpty());

    // The old values stay in the block, but not on the strip; a refresh then changes nothing.
    strip.SetConnected(false);
    strip.Refresh(b);
    for (ValueLabel* value :
         {strip.VrLabel_RPM, strip.VrLabel_TPS, strip.VrLabel_Injection_Petrol,
          strip.VrLabel_Injection_Gas, strip.VrLabel_MAP, strip.VrLabel_Lambda1})
        EXPECT_EQ(value->Text(), "---") << value->objectName().toStdString();
    EXPECT_EQ(strip.NoticeText(), "No connection");

    // Reconnecting shows the unchanged block's values again and clears the notice.
    strip.SetConnected(true);
    strip.Refresh(b);
    EXPECT_EQ(strip.VrLabel_RPM->Text(), "850");
    EXPECT_TRUE(strip.NoticeText().isEmpty());
}

TEST_F(LiveWidgets, StripFramesForAMissingFuelStateDependOnTheWindow)
{
    LiveStrip plain;
    LiveStrip keep;
    keep.SetOtherFuelFrames(OtherFuelFrames::Keep);
    plain.SetConnected(true);
    keep.SetConnected(true);
    CONTROLLER_BLOCK b = liveBlock();
    // Petrol state first, so each strip frames the petrol box, then state 0, which frames neither
    // box.
    b.Ster = 1;
    plain.Refresh(b);
    keep.Refresh(b);
    b.Ster = 0;
    plain.Refresh(b);
    keep.Refresh(b);
    EXPECT_EQ(plain.VrLabel_Injection_Petrol->FrameWidth(), 2);
    EXPECT_EQ(plain.VrLabel_Injection_Petrol->FrameColour(), Look::Black);
    // With Keep, state 0 leaves the last frame as it was: the petrol box stays red and 8 wide, the
    // gas box plain.
    EXPECT_EQ(keep.VrLabel_Injection_Petrol->FrameWidth(), 8);
    EXPECT_EQ(keep.VrLabel_Injection_Petrol->FrameColour(), Look::Red);
    EXPECT_EQ(keep.VrLabel_Injection_Gas->FrameWidth(), 2);
}

TEST_F(LiveWidgets, GaugesRepaintOnlyWhenTheirPictureChanges)
{
    QWidget window;
    auto* dial = new AngularMeter(&window);
    auto* bar = new LineMeter(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(dial);
    layout->addWidget(bar);
    window.resize(300, 600);
    window.show();
    bar->SetScale(0, 5, 1, 0.5, 1);
    dial->SetValue(0.85);
    bar->SetValue(1.2);
    settle();
    const int dialPaints = dial->PaintCount();
    const int barPaints = bar->PaintCount();
    ASSERT_GT(dialPaints, 0);
    dial->SetValue(0.85);
    bar->SetValue(1.2);
    // Adding 0.01 stays in the same lit segment, so the bar does not repaint, though Value returns
    // the new 1.21.
    bar->SetValue(1.2 + 0.01); // within the same lit segment
    settle();
    EXPECT_EQ(dial->PaintCount(), dialPaints);
    EXPECT_EQ(bar->PaintCount(), barPaints);
    EXPECT_DOUBLE_EQ(bar->Value(), 1.21);

    // Beyond the scale the value is kept as given and the picture stays full.
    dial->SetValue(9.5);
    bar->SetValue(7.0);
    settle();
    dial->SetValue(9.9);
    bar->SetValue(8.0);
    // Counts are taken before settling, so a repaint caused by 9.9 or 8.0 would be counted. Both
    // values are past full scale, so the picture is unchanged, while Value still returns them as
    // given.
    const int fullDial = dial->PaintCount();
    const int fullBar = bar->PaintCount();
    settle();
    EXPECT_EQ(dial->PaintCount(), fullDial);
    EXPECT_EQ(bar->PaintCount(), fullBar);
    EXPECT_DOUBLE_EQ(bar->Value(), 8.0);
    EXPECT_DOUBLE_EQ(dial->Value(), 9.9);
}

TEST_F(LiveWidgets, SwitchPanelLightsLevelAndBlinksWithItsOwnCounter)
{
    QWidget window;
    auto* panel = new SwitchPanel(&window);
    auto* other = new SwitchPanel(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(panel);
    layout->addWidget(other);
    window.show();
    CONTROLLER_BLOCK b = liveBlock();
    // State 1 is one in which the gas LED blinks, as the fourth refresh below shows; level 0
    // lights the reserve LED, Shape_cen_poz[0], red.
    b.Ster = 1;
    b.Gas_Level = 0;
    panel->Refresh(b);
    EXPECT_EQ(panel->Shape_cen_poz[0]->Colour(), Look::Red);
    EXPECT_EQ(panel->LitLevelLeds(), 0);
    b.Gas_Level = 9;
    panel->Refresh(b);
    EXPECT_EQ(panel->Shape_cen_poz[0]->Colour(), Look::DarkRed);
    EXPECT_EQ(panel->LitLevelLeds(), 5);
    b.Gas_Level = 4;
    panel->Refresh(b);
    EXPECT_EQ(panel->LitLevelLeds(), 4);
    // Level 4 lights four bars, so the fifth bar, Shape_cen_poz[5], stays dark green.
    EXPECT_EQ(panel->Shape_cen_poz[5]->Colour(), Look::DarkGreen);
    settle();

    // Three refreshes so far: the fourth toggles the gas LED; the other panel has not blinked.
    const int gasPaints = panel->Shape_Gas->PaintCount();
    const int panelPaints = panel->PaintCount();
    EXPECT_EQ(panel->Shape_Gas->Colour(), Look::BrightGreen);
    panel->Refresh(b);
    EXPECT_EQ(panel->Shape_Gas->Colour(), Look::DarkGreen);
    settle();
    // The toggle repaints the gas LED once; the fifth and sixth refreshes keep its colour and
    // paint nothing.
    EXPECT_EQ(panel->Shape_Gas->PaintCount(), gasPaints + 1);
    panel->Refresh(b);
    panel->Refresh(b);
    settle();
    EXPECT_EQ(panel->Shape_Gas->PaintCount(), gasPaints + 1);
    EXPECT_EQ(panel->PaintCount(), panelPaints) << "a blinking LED leaves the picture alone";
    // The other panel was never refreshed, which shows that each panel keeps its own blink
    // counter.
    EXPECT_EQ(other->FuelState().blinkCounter, 0);
    EXPECT_EQ(panel->Shape_Petrol->Colour(), Look::DarkRed);
}

TEST_F(LiveWidgets, ScreenshotOfTheStripBothWays)
{
    QWidget window;
    auto* connected = new LiveStrip(&window);
    auto* disconnected = new LiveStrip(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(connected);
    layout->addWidget(disconnected);
    window.resize(1000, 200);
    CONTROLLER_BLOCK b = liveBlock();
    connected->SetConnected(true);
    connected->Refresh(b);
    b.Ster = 1;
    // The second strip is never set connected, so it shows dashes and the notice.
    disconnected->Refresh(b);
    window.show();
    settle();
    QDir().mkpath(OX_SCREENSHOT_DIR);
    // The path is built by literal concatenation, so OX_SCREENSHOT_DIR must expand to a string
    // literal.
    EXPECT_TRUE(window.grab().save(QStringLiteral(OX_SCREENSHOT_DIR "/live-strip.png")));
}

} // namespace

namespace {

// Counts the pixels drawn in the line's colour: the trace paints nothing else in it.
int linePixels(LambdaTrace& trace)
{
    // grab renders the widget into a pixmap even though it was never shown.
    const QImage image = trace.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == QColor(Look::Aqua);
    return count;
}

// Before the first value the trace is empty, not a flat line at the bottom of the scale; a
// NaN (no value) leaves a gap and the line goes on after it.
TEST(LambdaTraceTest, DrawsNothingWhereNoValueCameYet)
{
    LambdaTrace trace;
    trace.SetRange(0.0, 1.0);
    trace.resize(400, 200);
    EXPECT_EQ(trace.LineRuns(), 0);
    // Every point starts as NaN, so an empty trace has no run of line to draw.
    EXPECT_TRUE(std::isnan(trace.Point(0).y()));
    EXPECT_EQ(linePixels(trace), 0) << "a line drawn before any data";

    for (int i = 0; i < 3; ++i)
        trace.AddPoint(0.5f);
    EXPECT_EQ(trace.LineRuns(), 1);
    // New points enter at the end: after three, the last three hold 0.5 and the one before them is
    // still empty.
    EXPECT_TRUE(std::isnan(trace.Point(LambdaTrace::Points - 4).y()));
    EXPECT_FLOAT_EQ(trace.Point(LambdaTrace::Points - 3).y(), 0.5f);
    const int shortLine = linePixels(trace);
    EXPECT_GT(shortLine, 0);
    EXPECT_LT(shortLine, 60) << "only the three points' worth of line";

    trace.AddPoint(std::numeric_limits<float>::quiet_NaN());
    trace.AddPoint(0.2f);
    trace.AddPoint(0.3f);
    // The NaN breaks the line, so the three 0.5 points and the later 0.2 and 0.3 form two runs.
    EXPECT_EQ(trace.LineRuns(), 2);
}

} // namespace
