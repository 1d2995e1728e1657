/*
 * Decides from the platform and environment variables whether Qt will find a display, and gives
 * the message shown when it will not. Windows and macOS always count as having one.
 */
#include "runtime/Display.h"

#include <QByteArray>
#include <QtGlobal>

bool DisplayAvailable()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const bool x11 = !qgetenv("DISPLAY").isEmpty();
    const bool wayland = !qgetenv("WAYLAND_DISPLAY").isEmpty();
    // With no platform named, Qt picks one itself, so either display server will do.
    if (platform.isEmpty())
        return x11 || wayland;
    if (platform.contains("xcb") || platform.contains("wayland"))
        return (platform.contains("xcb") && x11) || (platform.contains("wayland") && wayland);
    return true; // offscreen, minimal, vnc, eglfs, linuxfb: no display server needed
#endif
}

const char* NoDisplayText()
{
    return "no display to show the window on: DISPLAY (or WAYLAND_DISPLAY) is not set.\n"
           "Run it on a desktop, or without a screen with QT_QPA_PLATFORM=offscreen or under "
           "xvfb-run.";
}
