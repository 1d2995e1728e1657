#include "shell/Screens.h"

#include "live/Unit_Diagnostyka.h"
#include "live/Unit_Display.h"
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
        {FormId::Display, &make<TForm_Display>},
        {FormId::Diagnostics, &make<TForm_Diagnostyka>},
    };
    return entries;
}
