#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// The one place where the windows' colours and text styles are decided.
namespace Look {

inline const QColor Maroon{128, 0, 0};
inline const QColor ButtonFace{0, 0, 0};
inline const QColor Text{255, 255, 255};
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
inline const QColor ProgressEnd{255, 230, 0};
// Lists, tables and their headings, grid lines and scroll bars.
inline const QColor HeaderGround{28, 42, 80};
inline const QColor GridLine{52, 64, 94};
inline const QColor ScrollGround{16, 24, 48};
inline const QColor ScrollHandle{74, 90, 128};
// Hints and headings that stay in the background; the frame of the field being typed in.
inline const QColor SoftText{192, 200, 224};
inline const QColor FocusLine{255, 208, 64};
// A field that cannot be edited now.
inline const QColor DisabledFieldText{138, 138, 154};
inline const QColor DisabledFieldBorder{74, 85, 112};
inline const QColor DisabledFieldGround{20, 26, 44};
// Headings that say petrol (red) or gas (green); an alarm button and its edge.
inline const QColor WarningText{255, 60, 60};
inline const QColor GoodText{0, 230, 0};
inline const QColor AlarmButton{255, 0, 0};
inline const QColor AlarmEdge{90, 0, 0};
// Grounds seen through: a notice over the live window, a panel of values, a panel of counts.
inline const QColor NoticeGround{0, 0, 0, 200};
inline const QColor ValuePanelGround{11, 18, 38, 170};
inline const QColor PanelGlass{255, 255, 255, 10};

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
