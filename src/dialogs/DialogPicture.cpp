#include "dialogs/DialogPicture.h"

#include "widgets/Look.h"

#include <QIcon>
#include <QLabel>

static void initDialogResources()
{
    Q_INIT_RESOURCE(dialogs);
}

void InitDialogResources()
{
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
    QPixmap pixmap = icon.pixmap(QSize(side * 4, side));
    label->setPixmap(pixmap);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
