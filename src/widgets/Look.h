#pragma once

#include <QColor>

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

// Pixel size of something designed for the 1024 x 768 reference screen, scaled for the
// screen the widget is on (between half and two and a half times the design size).
int ScaledPixels(const QWidget* widget, int designPixels);

// Text roles: ordinary text (white), titles (yellow, large), values (yellow, bold).
void StyleText(QLabel* label, int designPixels = 15);
void StyleTitle(QLabel* label, int designPixels = 26);
void StyleValue(QLabel* label, int designPixels = 15);

} // namespace Look
