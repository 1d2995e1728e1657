#pragma once

#include "model/LiveValues.h"

#include <QColor>
#include <QString>
#include <algorithm>
#include <cmath>

class QLabel;
class QWidget;

// The one place where the colours of the windows, pictures and plots and the text styles
// are decided. Each colour is written once; a role that looks the same as another colour
// is that colour by name.
namespace Look {

// Plain colours: the LEDs, gauges' zones and injection boxes of the live views.
inline const QColor Black{0, 0, 0};
inline const QColor White{255, 255, 255};
inline const QColor Red{255, 0, 0};
inline const QColor DarkRed{64, 0, 0};
inline const QColor BrightGreen{0, 255, 0};
inline const QColor DarkGreen{0, 64, 0};
inline const QColor Blue{0, 0, 255};
inline const QColor Silver{192, 192, 192};
inline const QColor Aqua{0, 255, 255};
inline const QColor Yellow{255, 255, 0};
inline const QColor Maroon{128, 0, 0};

inline const QColor ButtonFace = Black;
inline const QColor Text = White;
inline const QColor Title{255, 230, 0};
inline const QColor GradientTop{24, 40, 88};
inline const QColor GradientBottom{2, 4, 16};
// Frames round panels and fields, the dark ground of edit fields and lists.
inline const QColor FrameLine{128, 144, 176};
inline const QColor FieldGround{11, 18, 38};
inline const QColor PanelShade{0, 0, 0, 60};
inline const QColor DialogBorder{150, 150, 170};
inline const QColor ButtonShadow{0, 0, 0, 110};
inline const QColor ButtonBorder{90, 90, 90};
inline const QColor DisabledText{120, 120, 120};
// The progress bar runs from blue to yellow.
inline const QColor ProgressStart{23, 105, 194};
inline const QColor ProgressEnd = Title;
// Lists, tables and their headings, grid lines and scroll bars.
inline const QColor HeaderGround{28, 42, 80};
inline const QColor GridLine{52, 64, 94};
inline const QColor ScrollGround{16, 24, 48};
inline const QColor ScrollHandle{74, 90, 128};
// Hints and headings that stay in the background; the frame of the field being typed in,
// and a line of a list that stands out the same way.
inline const QColor SoftText{192, 200, 224};
inline const QColor FocusLine{255, 208, 64};
// A field that cannot be edited now.
inline const QColor DisabledFieldText{138, 138, 154};
inline const QColor DisabledFieldBorder{74, 85, 112};
inline const QColor DisabledFieldGround{20, 26, 44};
// Headings that say petrol (red) or gas (green); an alarm button and its edge.
inline const QColor WarningText{255, 60, 60};
inline const QColor GoodText{0, 230, 0};
inline const QColor AlarmButton = Red;
inline const QColor AlarmEdge{90, 0, 0};
// Grounds seen through: a notice over the live window, a panel of values, a panel of counts.
inline const QColor NoticeGround{0, 0, 0, 200};
inline const QColor ValuePanelGround{11, 18, 38, 170};
inline const QColor PanelGlass{255, 255, 255, 10};

// Digits of the LED-style value labels.
inline const QColor LedDigits = Title;
inline const QColor LedBackground{8, 10, 16};
// Digits and notice of a view whose values are not live: the old values are not shown.
inline const QColor StaleDigits{105, 105, 110};
inline const QColor NoConnectionText{255, 96, 64};
inline const QColor NoConnectionOnBar{140, 0, 0};
// The link indicator's states; the dial's zone beyond the speed allowed on gas.
inline const QColor LinkGood{40, 200, 60};
inline const QColor LinkPoor{255, 170, 0};
inline const QColor Crimson{200, 30, 30};
inline const QColor LinkNone = Crimson;

// Plots on the live views' dark ground (the lambda trace, the capture viewer, the
// autocalibration chart).
inline const QColor PlotGrid{52, 58, 76};
inline const QColor PlotText{230, 230, 236};
inline const QColor ChartGrid{64, 76, 110};
inline const QColor ChartText{220, 226, 240};
inline const QColor PetrolBand{72, 30, 22};
inline const QColor GasBand{18, 62, 34};
inline const QColor ChangeBand{150, 130, 0};
inline const QColor SelectionShade{255, 255, 255, 40};
inline const QColor ScaleGround{8, 10, 18, 190};
// The capture viewer's traces, one per channel in turn.
inline const QColor TraceColours[] = {
    Aqua,
    Yellow,
    QColor(255, 140, 60),
    QColor(120, 200, 255),
    BrightGreen,
    QColor(255, 110, 200),
    QColor(200, 200, 200),
    QColor(255, 90, 90),
    QColor(160, 140, 255),
    QColor(250, 220, 140),
    QColor(120, 255, 200),
};

// The gauges, the switch panel and the LEDs: bezels, faces, needles and marks.
inline const QColor BezelDark{40, 44, 56};
inline const QColor BezelLight{150, 156, 170};
inline const QColor BezelEdge{30, 32, 40};
inline const QColor DialFace{10, 12, 20};
inline const QColor DialCaption{220, 220, 230};
inline const QColor NeedleHub{60, 64, 76};
inline const QColor Needle{255, 60, 30};
inline const QColor MeterIdle{110, 110, 120};
inline const QColor LampRim{20, 20, 20};
inline const QColor SwitchCap{110, 116, 130};
inline const QColor SwitchCapDown{70, 74, 84};
inline const QColor SwitchCapRim{20, 20, 24};
inline const QColor SwitchFaceTop{72, 76, 88};
inline const QColor SwitchFaceBottom{28, 30, 36};
inline const QColor SwitchLedRim{10, 10, 12};
// The dark windows the LEDs sit in.
inline const QColor SwitchLedWindow{14, 16, 20};

// The element test pictures: metal parts, the working colour, gas, LEDs and their tiles.
inline const QColor MetalLight{205, 210, 220};
inline const QColor MetalDark{105, 112, 128};
inline const QColor Outline{20, 22, 30};
inline const QColor Copper{196, 118, 48};
inline const QColor Working{60, 220, 90};
inline const QColor Glow{255, 214, 40};
inline const QColor GasJet{160, 215, 255, 220};
inline const QColor PictureLedOff{55, 58, 66};
inline const QColor PictureLedRed{235, 45, 40};
inline const QColor TileFill{255, 255, 255, 16};
inline const QColor TileEdge{96, 112, 150};
inline const QColor SwitchBody{40, 44, 54};
inline const QColor SwitchKey{70, 74, 86};
inline const QColor SwitchKeyPressed{90, 96, 110};
inline const QColor RelayBody{36, 42, 56};
inline const QColor GaugeBody{30, 34, 44};
inline const QColor InjectorBody{40, 40, 46};
inline const QColor KeyLockBody{50, 54, 64};
inline const QColor KeyLockOff{80, 84, 96};

// Paper: the printed report's ink and the rules between its map cells, the ground behind
// the wiring diagram; the report's map shades a coefficient from lean (blue) through 100 %
// (white) to rich (red).
inline const QColor PaperInk = Black;
inline const QColor PaperRule = ButtonBorder;
inline const QColor PaperGround = White;
inline const QColor MapLean = QColor::fromRgbF(0.45f, 0.7f, 1.0f);
inline const QColor MapRich = QColor::fromRgbF(1.0f, 0.55f, 0.45f);

// The map page: coefficients shaded on the dark ground from lean (blue) through 100 % (the
// field ground) to rich (red); the selection is framed in white, apart from both; the
// cursor cell in yellow inside it; the time-per-cell layer glows from the ground to amber;
// the operating point's trail.
inline const QColor MapScreenLean{30, 110, 235};
inline const QColor MapScreenRich{225, 50, 30};
// The screen's scale is full 30 points from 100: a map's coefficients seldom stray further.
inline constexpr int MapScreenSpan = 30;
inline const QColor MapSelection = White;
// The cell the selection started from, which fill copies: framed inside the selection's frame.
inline const QColor MapCursor = Title;
inline const QColor DwellHot{255, 170, 0};
inline const QColor TrailPoint = Aqua;

// `from` moved toward `to` by `share` (0 to 1).
inline QColor Mix(const QColor& from, const QColor& to, double share)
{
    const double a = std::clamp(share, 0.0, 1.0);
    auto mix = [a](double f, double t) { return float(f + a * (t - f)); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

// A correction coefficient on a scale centred on 100 %: `centre` there, full `lean` at
// 100 - `span` and below, full `rich` at 100 + `span` and above.
inline QColor MapShade(int value, const QColor& centre, const QColor& lean, const QColor& rich,
                       int span = 50)
{
    const double t = std::clamp((value - 100) / double(span), -1.0, 1.0);
    return Mix(centre, t < 0 ? lean : rich, std::fabs(t));
}
// The difference view's map: a cell's change by its size and sign (shade 1 to 3 up, -1 to -3
// down, 0 unchanged), lower in blues and higher in reds, brighter as the change grows.
inline const QColor DifferenceLower[] = {{26, 54, 100}, {34, 84, 160}, {48, 120, 225}};
inline const QColor DifferenceHigher[] = {{100, 40, 26}, {160, 52, 32}, {225, 66, 44}};
QColor DifferenceGround(int shade);

inline QColor LedColour(Live::LedColour colour)
{
    switch (colour) {
    case Live::LedColour::Red:
        return Red;
    case Live::LedColour::DarkRed:
        return DarkRed;
    case Live::LedColour::BrightGreen:
        return BrightGreen;
    case Live::LedColour::DarkGreen:
        return DarkGreen;
    }
    return Black;
}

// Black or white, whichever reads better on `ground` (the larger contrast ratio of the two by
// relative luminance): black on bright green and yellow, white on maroon and black.
QColor InkOn(const QColor& ground);

// Pixel size of something designed for the 1024 x 768 reference screen, scaled for the
// screen the widget is on (between half and two and a half times the design size).
int ScaledPixels(const QWidget* widget, int designPixels);

// Text roles: ordinary text (white), titles (yellow, large), values (yellow, bold).
void StyleText(QLabel* label, int designPixels = 15);
void StyleTitle(QLabel* label, int designPixels = 26);
void StyleValue(QLabel* label, int designPixels = 15);

// Style sheets built from the colours above: edit fields, drop-down lists and check boxes;
// a framed panel (by object name); a progress bar.
QString FieldStyleSheet();
// A window's own style sheet with the palette's colours named: "@FieldGround" and the other
// names above become the colour, so no window writes a colour of its own.
QString Sheet(QString text);
QString PanelStyleSheet(const QString& objectName);
QString ProgressStyleSheet();

} // namespace Look
