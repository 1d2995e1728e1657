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
QString PanelStyleSheet(const QString& objectName);
QString ProgressStyleSheet();

} // namespace Look
