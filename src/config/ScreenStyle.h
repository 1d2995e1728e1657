#pragma once

#include <QString>

#include <QList>

class QLabel;
class QStackedWidget;
class QWidget;
class ShadowButton;

// The look the configuration and calibration windows share: dark lists and edits with
// light text, framed groups with their title in the frame, scaled fonts.
namespace ScreenStyle {

// Style sheet for a whole window, fonts scaled for its screen.
void Apply(QWidget* window);
// Sets the font size of a control (designed for the 1024-pixel screen).
void SetFontSize(QWidget* widget, int designPixels);
// A label in the windows' ordinary text style.
QLabel* NewLabel(QWidget* parent, const QString& text = {});
// Column headings "Petrol" (red) and "Gas" (green).
void StylePetrolHeading(QLabel* label);
void StyleGasHeading(QLabel* label);
// The two-page window's layout: title, page buttons, the pages, the live strip at the foot.
void LayOutPagedWindow(QWidget* window, QLabel* title, const QList<ShadowButton*>& pageButtons,
                       QStackedWidget* pages, QWidget* strip);

} // namespace ScreenStyle
