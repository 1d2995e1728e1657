#include "shell/Screens.h"

#include "calibration/Unit_Kalibracja.h"
#include "config/Unit_Konfiguracja.h"
#include "shell/AppContext.h"

namespace {

template <class Window> TForm* make(AppContext& context)
{
    return new Window(context);
}

} // namespace

const QList<ScreenEntry>& ScreenEntries()
{
    // One line per window: {FormId::Display, &make<TForm_Display>},
    static const QList<ScreenEntry> entries{
        {FormId::Configuration, &make<TForm_Konfiguracja>},
        {FormId::Calibration, &make<TForm_Kalibracja>},
    };
    return entries;
}
