/*
 * Loads the dialogs resource bundle once, makes centred pictures from its SVG files at a size
 * scaled for the screen, and works out how tall a message dialog's layout must be at a scaled
 * width, capped to the screen.
 */
#include "dialogs/DialogPicture.h"

#include "widgets/Look.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <algorithm>

static void initDialogResources()
{
    Q_INIT_RESOURCE(dialogs);
}

void InitDialogResources()
{
    // Only the first call registers the resources; every later call returns at once.
    static bool initialised = false;
    if (!initialised) {
        initDialogResources();
        initialised = true;
    }
}

QLabel* MakeDialogPicture(const QString& name, int designPixels, QWidget* parent)
{
    InitDialogResources();
    auto* label = new QLabel(parent);
    int side = Look::ScaledPixels(parent, designPixels);
    QIcon icon(QStringLiteral(":/dialogs/%1.svg").arg(name));
    // The box is four sides wide, so for a side of 48 the picture must fit in 192×48 and a wide
    // picture is not squeezed.
    QPixmap pixmap = icon.pixmap(QSize(side * 4, side));
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

int FitMessageDialog(QWidget* dialog, int designWidth)
{
    QLayout* layout = dialog->layout();
    if (!layout)
        return 0;
    layout->activate();
    int needed = 0;
    // A layout with no height-for-width leaves the result 0, as does a dialog without a layout.
    if (layout->hasHeightForWidth())
        needed = layout->totalHeightForWidth(Look::ScaledPixels(dialog, designWidth));
    // A dialog not yet placed on a screen is measured against the primary screen.
    if (QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen())
        needed = std::min(needed, screen->availableGeometry().height());
    return needed;
}
