#include "shell/Screens.h"

#include "dialogs/Unit_Debug.h"
#include "dialogs/Unit_Help.h"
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
        {FormId::Help, &make<TForm_Help>},
        {FormId::Debug, &make<TForm_Debug>},
    };
    return entries;
}
