#pragma once

#include "connection/FormRegistry.h"

#include <QList>
#include <functional>

class AppContext;
class TForm;

// The screens and dialogs beyond the shell, in the order they come to life at start-up.
// Adding a window is one line in Screens.cpp; neither the main window nor the start-up
// code changes.
struct ScreenEntry
{
    FormId id;
    std::function<TForm*(AppContext&)> create;
};
const QList<ScreenEntry>& ScreenEntries();
