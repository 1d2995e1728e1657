#pragma once

#include <QString>

class QLabel;
class QWidget;

// Picture label showing one of the dialogs' pictures (":/dialogs/<name>.svg") at a size
// designed for the 1024-pixel-wide reference screen.
QLabel* MakeDialogPicture(const QString& name, int designPixels, QWidget* parent);

// Makes the dialogs' pictures available as ":/dialogs/..." (also for style sheets).
void InitDialogResources();

// Lays out a message dialog for its new text before it is placed and returns the height a
// wrapped message needs at the dialog's design width (never more than the screen holds);
// the dialog's minimum size hint includes it, so the text and buttons stay inside.
int FitMessageDialog(QWidget* dialog, int designWidth);
