#include "dialogs/Unit_Splash.h"

#include "dialogs/DialogPicture.h"
#include "runtime/Translator.h"
#include "widgets/Look.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TForm_Splash::TForm_Splash(QWidget* parent) : TForm(Kind::Dialog, parent)
{
    // Stays until its work is done: Esc and F10 do not close it.
    SetCloseKeys(CloseKeys::None);
    setObjectName(QStringLiteral("Form_Splash"));
    // The splash stays frameless and on top even in a windowed run.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    SetDesignSize(420, 250);
    Logo = MakeDialogPicture(QStringLiteral("logo"), 110, this);
    Label1 = new QLabel(this);
    Label1->setAlignment(Qt::AlignCenter);
    Look::StyleText(Label1, 16);
    Bar = new QProgressBar(this);
    Bar->setRange(0, 100);
    Bar->setValue(0);
    Bar->setTextVisible(false);
    Bar->setFixedHeight(Look::ScaledPixels(this, 14));
    Bar->setStyleSheet(Look::ProgressStyleSheet());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(Logo, 1);
    layout->addWidget(Label1);
    layout->addWidget(Bar);
    TranslateComponents();
}

void TForm_Splash::TranslateComponents()
{
    Label1->setText(Translate(QStringLiteral("Initializing....")));
}
