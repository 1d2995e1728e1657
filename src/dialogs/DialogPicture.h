#pragma once

#include <QString>

class QLabel;
class QWidget;

// Picture label showing one of the dialogs' pictures (":/dialogs/<name>.svg") at a size
// designed for the 1024-pixel-wide reference screen.
QLabel* MakeDialogPicture(const QString& name, int designPixels, QWidget* parent);

// Makes the dialogs' pictures available as ":/dialogs/..." (also for style sheets).
void InitDialogResources();
