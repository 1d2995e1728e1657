/*
 * Pairs each window's FormId with a factory that builds that window from the shared AppContext.
 * The list is built once, on the first call, and the same instance is returned every time after
 * that.
 */
#include "shell/Screens.h"

#include "calibration/Unit_Autocalibration_Progress.h"
#include "calibration/Unit_Kalibracja.h"
#include "calibration/Unit_Value.h"
#include "config/Unit_Konfiguracja.h"
#include "connection/AppContext.h"
#include "dialogs/Unit_Debug.h"
#include "dialogs/Unit_Difference.h"
#include "dialogs/Unit_Help.h"
#include "dialogs/Unit_OpenFolder.h"
#include "dialogs/Unit_Progress.h"
#include "dialogs/Unit_SaveOpenFile.h"
#include "history/Unit_History.h"
#include "live/Unit_Diagnostyka.h"
#include "live/Unit_Display.h"
#include "transfer/Unit_Komunikacja.h"
#include "transfer/Unit_Password.h"
#include "transfer/Unit_Store.h"

namespace {

// One instantiation per window class gives every entry the same function-pointer type, so all the
// windows fit in one list.
template <class Window> TForm* make(AppContext& context)
{
    return new Window(context);
}

} // namespace

// A function-local static is initialised once, even if several threads call at the same time, and
// it lives until the program ends. The returned reference therefore stays valid.
const QList<ScreenEntry>& ScreenEntries()
{
    // One line per window: {FormId::Display, &make<TForm_Display>},
    static const QList<ScreenEntry> entries{
        {FormId::Progress, &make<TForm_Progress>},
        {FormId::Transfer, &make<TForm_Komunikacja>},
        {FormId::Password, &make<TForm_Password>},
        {FormId::Store, &make<TForm_Store>},
        {FormId::SaveOpenFile, &make<TForm_SaveOpenFile>},
        {FormId::OpenFolder, &make<TForm_OpenFolder>},
        {FormId::Help, &make<TForm_Help>},
        {FormId::Debug, &make<TForm_Debug>},
        {FormId::Configuration, &make<TForm_Konfiguracja>},
        {FormId::Calibration, &make<TForm_Kalibracja>},
        {FormId::Display, &make<TForm_Display>},
        {FormId::Diagnostics, &make<TForm_Diagnostyka>},
        {FormId::Value, &make<TForm_Value>},
        {FormId::Autocalibration, &make<TForm_Autocalibration_Progress>},
        {FormId::History, &make<TForm_History>},
        {FormId::Difference, &make<TForm_Difference>},
    };
    return entries;
}
