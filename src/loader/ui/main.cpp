// RXFlash: the firmware loader.

#include "loader/ui/Fmrxflash.h"
#include "i18n/SetupIni.h"
#include "widgets/Form.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("RXFlash"));
    // For unattended runs (tests, scripted workshops): the success dialog closes itself.
    if (qEnvironmentVariableIsSet("RXFLASH_AUTOCONFIRM"))
        TForm::SetModalHandler([](TForm& form) { form.close(); });
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    TfmRXFlashForm window(arguments, SetupIniPath());
    window.show();
    return app.exec();
}
